// Step 5 of the data program: the mesh division window.
#pragma once

#include <QDialog>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "mesh_division/finish.h"
#include "platform/services/services.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/host.h"
#include "step_frame/ui/step_ui.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace varmodata {

// What the step-5 window shows; Present() sets the controls from it.
struct Form5View {
  bool backgroundLoaded = false;
  bool blocksShown = false;  // after a division: blocks drawn, save and next offered
  int option = -1;           // the chosen division: 0 all buildings, 1 changed ones
  bool changedEnabled = true;
  bool progressShown = false;
  std::string progressState;  // Label5
  std::string progressCount;  // Label8
  double progressDone = 0;    // share of the bar, 0..1
  std::string report;         // buildings cut by the clip or not at all
};

// Which of a long loop's progress calls reach the screen. Showing one costs a
// pass over the window's controls and an event-loop turn, far more than one
// step of the loop, so a call is shown only when `interval` has passed since
// the last one shown (or since the loop began), and the last call (done ==
// count) always: the user sees the same progress at a fraction of the cost.
class ProgressPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{30};

  explicit ProgressPacer(Clock::time_point start, std::chrono::milliseconds interval = kInterval)
      : last_(start), interval_(interval) {}

  // True when the call for `done` of `count` at `now` is to be shown.
  bool Due(std::int32_t done, std::int32_t count, Clock::time_point now) {
    if (done < count && now - last_ < interval_) return false;
    last_ = now;
    return true;
  }

 private:
  Clock::time_point last_;
  std::chrono::milliseconds interval_;
};

// The lines of the division report: the buildings cut by the exact clip and
// those that got no blocks, with the reason. Empty when there are none.
std::string DivisionReportText(const mesh_division::DivisionRunReport& report);

class Form5 : public QDialog, public step_ui::MapStepControls {
  Q_OBJECT

 public:
  Form5(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner = nullptr);
  ~Form5() override;

  void Form_Load();

  // --- handlers (public: tests and the automatic creation press them) ---
  void Option1_Click(int index);
  void Command1_Click();  // save and next
  void Command2_Click();  // end
  void Command3_Click();  // back
  void Command4_Click();  // zoom in
  void Command5_Click();  // zoom out
  void Command6_Click();  // divide every building
  void Command7_Click();  // divide the buildings changed since the initial state
  void Command9_Click();  // help
  void HScroll1_Change();
  void VScroll1_Change();

  // The map layers, drawn in this order over the background.
  void DrawPolygonsByClass(bool blocks);
  void DrawBuildingOutlines();
  void DrawMeshGrid();

  const Form5View& View() const { return view_; }
  const step_frame::MapViewport& Viewport() const { return viewport_; }

  // --- controls, named as the window names them (the map, the zoom buttons
  // and the menu tail come from MapStepControls) ---
  QGroupBox* Frame2 = nullptr;
  std::array<QRadioButton*, 2> Option1{};
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Shape1 = nullptr;
  QLabel* Shape2 = nullptr;
  QGroupBox* FrameReport = nullptr;
  QPlainTextEdit* TextReport = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command9 = nullptr;
  QAction* Menu_File_Exit = nullptr;
  QAction* Menu_Image_Large = nullptr;
  QAction* Menu_Image_Min = nullptr;
  QAction* Menu_Edit_CutAll = nullptr;
  QAction* Menu_Edit_Cut = nullptr;

 private:
  void BuildControls();
  void Present();
  // Draws the map afresh (`resize`: at the view's size first); `pictureOnly`: the
  // background section alone, without the district.
  void Repaint(bool resize, bool pictureOnly = false);
  void Warn(const std::string& text);
  std::int32_t CellSide() const;
  // After a scroll bar moved: the visible cells and the map follow when the
  // view `moved`.
  // After a division that failed: the files kept their old set; the blocks
  // are read from them again.
  void ReloadBlocks();
  // Ends a division that did not complete: the blocks read again from the
  // files when `reloadBlocks` (a failed write), the progress hidden, then the
  // warning `text`.
  void DivisionFailed(const std::string& text, bool reloadBlocks);
  // Runs a division: a refusal or a failure ends it with its message (after a
  // failed write the blocks are read back from the files), else the progress
  // frame closes.
  template <class Divide>
  void RunDivision(Divide&& divide);

  store::DataStore& store_;
  platform::Services services_;
  WizardHost& host_;
  step_frame::MapViewport viewport_;
  step_ui::MapViewHandlers mapView_;  // the zoom buttons and scroll bars
  Form5View view_;
  bool presenting_ = false;
};

}  // namespace varmodata
