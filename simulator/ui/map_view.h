// The map of the simulator's main window: the viewport Picture2 clipping the
// map picture Picture1, the two scroll bars, the inline overview Picture3 with
// its frame, the overview window, and the repeat countdown Frame10 lying on the
// viewport. It draws the map's stored image (whole, or only the pieces that
// changed during a run) and its paint layer, copies it into the overviews,
// routes the mouse on the map and the overviews, and saves the map snapshots.
#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pictures/drawing_surface.h"
#include "platform/services/prompter.h"
#include "platform/widgets/picture_box.h"
#include "simulator/fire/fire_engine.h"
#include "simulator/scenario/model.h"
#include "simulator/view/map_render.h"
#include "simulator/view/panel_state.h"
#include "simulator/view/run_start_base.h"

namespace varmo {

class EvacuationView;
class Form2;
class HeatDistancePanel;

// Window decorations added to the client size when the window system reports none.
inline constexpr int kDecorationWidth = 8;
inline constexpr int kDecorationHeight = 38;

class MapView : public QObject {
 public:
  // What the map asks of the window it lies in.
  struct Hooks {
    std::function<bool()> dataShown;         // the data display is on
    std::function<bool()> overviewInWindow;  // "全体図を別窓で表示" is checked
    std::function<void()> present;           // a click changed what the frames show
    std::function<void()> centerOverview;    // places the overview window and shows it
  };

  // The controls are made on `parent`; the map is not a widget itself.
  explicit MapView(QWidget* parent);
  ~MapView() override;
  void Bind(simulator::Model& model, platform::Prompter& prompter, simulator::FireEngine& engine,
            EvacuationView& evacuation, HeatDistancePanel& heatDistances, Hooks hooks);

  // The viewport and the countdown as the panel says.
  void Present(const simulator::PanelState& panel);

  // ---- loading and layout ----
  // The stored image no longer shows the model's outlines (a load begins).
  void ForgetStoredImage();
  // Loads the state's background picture; throws when it cannot be read.
  void LoadBackground();
  // After a load: no cell selected, the map at the top left, the inline
  // overview fitted to it; overviews shown stay only for a repeated run.
  void ResetAfterLoad(bool keepOverview);
  // The viewport at `view`: the scroll bars over the map start at the top left.
  void Layout(const QRect& view);
  void PlaceOverviewFrames();

  // ---- drawing ----
  // Redraws the map's stored image and copies it into the overviews; with
  // `changesOnly`, draws over the stored image only what changed since its
  // last drawing when that gives the same picture.
  void DrawPicture(bool changesOnly = false);
  // Draws pieces of the map's stored image again from their background up.
  void RedrawPieces(const std::vector<QRect>& areas);
  // Copies the map's stored image into an overview picture and repaints it.
  void CopyMapToOverview(platform::PictureBox& target, simulator::MapPicture kind);
  // Repaints the map and the overviews shown over their stored images.
  void RepaintPictures();

  // ---- view switches: each presents the window and redraws the map ----
  // Mesh view (the ignition-time display goes off) or building view.
  void ToggleMeshView();
  void ToggleIgnitionTime();
  // The heat-influence distances per minute (0) or their maxima (1); one at a time.
  void ToggleHeatDistances(int item);
  // The map picture (0) or the aerial photo (1) as the background.
  void ChooseBackground(int index);

  // ---- overviews ----
  bool OverviewShown() const { return overviewShown_; }
  // The overview button: shows the overview (in its window or inline), or hides it.
  void ToggleOverview();
  // The menu item "全体図を別窓で表示" was switched: a shown overview moves.
  void OverviewPlaceSwitched();
  void HideOverviewWindow();
  // Other conditions were read: the overview window goes, to show them when
  // it is opened again.
  void CloseOverviewWindow();
  // Fits the map into the overview window, copies it and places the frame.
  void SetPic();
  Form2* OverviewWindow() const { return form2_.get(); }

  // ---- mouse and scrolling ----
  void Picture1_MouseDown(const platform::MouseArgs& args);
  void Picture1_MouseMove(const platform::MouseArgs& args);
  void Picture1_MouseUp(const platform::MouseArgs& args);
  void Picture3_MouseDown(const platform::MouseArgs& args);
  void OverviewWindow_MouseDown(const platform::MouseArgs& args);
  void HScroll1_Change();
  void VScroll1_Change();

  // ---- snapshots ----
  // Snapshot of the map of a displayed minute, and of the end of a run (with
  // the heat-influence lines): written into the state's "Output" folder.
  // Returns 0 on success, 13 without a map picture, else a failure code; the
  // first failure of a run is told to the user, the run goes on.
  long SaveSnapshot(std::int32_t minute);
  long SaveEndSnapshot();
  long SavePictureJpeg(const platform::PictureBox* picture, const std::filesystem::path& file, int quality);
  // A new run tells its first snapshot failure again.
  void NewRun() { snapshotFailureShown_ = false; }

  const simulator::MapSelection& Selection() const { return selection_; }
  std::int64_t PartialRedraws() const { return partialRedraws_; }

  // ---- controls ----
  QWidget* Picture2 = nullptr;
  platform::PictureBox* Picture1 = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  platform::PictureBox* Picture3 = nullptr;
  QFrame* Shape2 = nullptr;
  QGroupBox* Frame10 = nullptr;
  QLabel* Label24 = nullptr;
  QPushButton* Command12 = nullptr;

 private:
  bool DataShown() const { return hooks_.dataShown && hooks_.dataShown(); }
  bool InWindow() const { return hooks_.overviewInWindow && hooks_.overviewInWindow(); }
  // Shows or hides the inline overview, which lies over the map.
  void PresentInlineOverview(bool shown);
  // Shows another background picture; one that cannot be read is told and
  // the former one is shown again.
  void SwitchBackground(const std::filesystem::path& path);
  void ShowOverviewWindow();
  void ShowInlineOverview();
  void OverviewClosed();
  void OverviewClick(double x, double y, platform::PictureBox& picture, QFrame& frame, double windowScale);
  void PaintMap();
  // The part of the map shown in the viewport.
  QRect ShownArea() const;
  // Restamps the tokens when the map shows more than the area they were
  // stamped for: after scrolling, and when the viewport grows.
  void FollowView();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void PaintOverview(platform::PictureBox& overview, simulator::MapPicture kind);
  void ReportSnapshotFailure(long status, const std::filesystem::path& file);

  QWidget* parent_;
  simulator::Model* model_ = nullptr;
  platform::Prompter* prompter_ = nullptr;
  simulator::FireEngine* engine_ = nullptr;
  EvacuationView* evacuation_ = nullptr;
  HeatDistancePanel* heatDistances_ = nullptr;
  Hooks hooks_;
  simulator::MapSelection selection_;
  std::int64_t partialRedraws_ = 0;
  simulator::StoredBuildingView storedView_;                // what the map's stored image shows
  std::unique_ptr<platform::DrawingSurface> pieceSurface_;  // where pieces of the map are drawn again
  std::vector<std::int32_t> changedBuildings_;              // room for the engine's changed buildings
  // The area of the map's paint layer that holds every token; null when all
  // of them are on it. The tokens of a run are stamped only around the part
  // of the map shown: thousands of them spread over a large picture cost
  // far more to stamp and clear than the few in view.
  QRect tokensStamped_;
  simulator::RunStartBase runStart_;  // the fire settings' buildings, which a run's start draws over
  std::unique_ptr<Form2> form2_;
  bool overviewShown_ = false;         // the overview button reads "全体図を消す"
  bool snapshotFailureShown_ = false;  // a snapshot of this run could not be saved and the user was told
};

}  // namespace varmo
