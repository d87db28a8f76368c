// What the data program's map step windows (steps 3 to 8) share: the controls
// they all have, the construction of the map frame with its scroll bars, the
// bottom navigation buttons, the zoom frame, the progress track, the menus
// built from tables, the tables that bind buttons and menu items to their
// handlers, the small control makers, the background look-up, load and
// repaint, the warning box, the status-file write and the move to another step.
#pragma once

#include <QAction>
#include <QImage>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/codes.h"
#include "common/district.h"
#include "common/geometry.h"
#include "common/grid.h"
#include "step_frame/entry_marks.h"
#include "step_frame/viewport.h"
#include "store/data_store.h"

class QComboBox;
class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QObject;
class QRadioButton;
class QWidget;

namespace platform {
class DrawingSurface;
class PictureBox;
class Prompter;
struct Services;
}  // namespace platform

namespace varmodata {
class WizardHost;
}

namespace varmodata::step_ui {

// Layout of the map steps: the map frame's outer size (6735 × 6615 twips at
// 96 dots per inch) and the top of the client area below the menu bar.
constexpr int kViewWidth = 449;
constexpr int kViewHeight = 441;
constexpr int kTop = 26;

// Button colours by role.
constexpr common::Rgb kActionColour{255, 192, 192};
constexpr common::Rgb kHelpColour{255, 255, 128};
constexpr common::Rgb kBackColour{192, 255, 255};
constexpr common::Rgb kEndColour{192, 192, 192};
constexpr common::Rgb kZoomColour{192, 192, 255};

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }

// Paints a control's background in `c`.
void Colour(QWidget* w, common::Rgb c);
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption, QRect geometry, common::Rgb colour);
// A label; `name` may be null for a caption no one looks up.
QLabel* Text(QWidget* parent, const char* name, std::string_view text, QRect geometry);
// A frame captioned `caption`.
QGroupBox* Frame(QWidget* parent, const char* name, std::string_view caption, QRect geometry);
// A drop-down list; an editable one takes typed text without adding it to
// the list.
QComboBox* Combo(QWidget* parent, const char* name, QRect geometry, bool editable = true);
// Gives a drop-down list the entries `items` unless it holds them already, so
// that an unchanged list keeps its state.
void SetListItems(QComboBox* box, const QStringList& items);
// The numbers from..to as list entries (none when to < from).
QStringList NumberItems(int from, int to);
// An option button; options of one parent exclude each other.
QRadioButton* Option(QWidget* parent, const QString& name, std::string_view caption, QRect geometry);

// The controls every map step window has under the same names: the map
// (Picture1, the sunken holder around Picture2, the drawn surface; the hidden
// work picture Picture3; the scroll bars HScroll1 and VScroll1), the zoom
// frame's 拡大 (Command4), 縮小 (Command5) and zoom label Label40, and the menu
// bar's tail. Each step window inherits them, so they stay public members of
// the window.
struct MapStepControls {
  QFrame* Picture1 = nullptr;
  platform::PictureBox* Picture2 = nullptr;
  platform::PictureBox* Picture3 = nullptr;
  QScrollBar* HScroll1 = nullptr;
  QScrollBar* VScroll1 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command5 = nullptr;
  QLabel* Label40 = nullptr;
  QAction* Menu_Back = nullptr;
  QAction* Menu_Next = nullptr;
  QAction* Menu_Help = nullptr;
};

// A progress track of steps 5 and 6 at `track` in `frame`: Shape1, white with
// a black border, under Shape2, the blue bar, empty at first.
struct ProgressTrack {
  QLabel* track = nullptr;
  QLabel* bar = nullptr;
};
ProgressTrack BuildProgressTrack(QWidget* frame, QRect track);

// Builds the map into `controls`.
void BuildMapFrame(QWidget* window, MapStepControls& controls);

// A button of the window made by a shared maker: stored into `*button`,
// under the object name `name`.
struct ButtonSlot {
  QPushButton** button = nullptr;
  const char* name = nullptr;
};

// The four buttons below the map: back, save and next, exit, help.
void BuildStepButtons(QWidget* window, ButtonSlot back, ButtonSlot next, ButtonSlot exit, ButtonSlot help);

// The zoom frame "画像拡大・縮小" with Command4, Command5 and Label40 (into
// `controls`). The default layout is that of steps 3, 5 and 6.
struct ZoomLayout {
  QRect frame{488, kTop + 2, 250, 60};
  int buttonTop = 22;
  int buttonHeight = 30;
  QRect label{144, 26, 100, 22};
};
QGroupBox* BuildZoomFrame(QWidget* window, const char* frameName, MapStepControls& controls,
                          const ZoomLayout& layout = {});

// The background picture of the data set's current state, looked for in the
// data-name folder first.
std::optional<std::filesystem::path> FindBackground(const store::DataStore& store);

// Starts decoding the data set's background (FindBackground) on a worker
// thread, for the LoadBackground() of the window's opening that follows.
void PrefetchBackground(const store::DataStore& store);

// What a window says when the picture it was to show is refused: the
// heading step 2 shows over a picture it cannot open, and the reason on a line
// of its own.
std::string PictureRefusal(const std::string& reason);

// Loads the data set's background (FindBackground) into the hidden work
// picture `work`: once read, its path goes to BackgroundPath and `loaded` is
// set; when it cannot be read, `loaded` is cleared and the reason is returned
// (for PictureRefusal); with no picture found, nothing changes. With `decoded`, a loaded picture is also given there as
// its file decoded (DrawingSurface::LoadPicture), else it is emptied.
[[nodiscard]] std::optional<std::string> LoadBackground(store::DataStore& store, platform::PictureBox& work,
                                                        bool& loaded, QImage* decoded = nullptr);

// Shows the view on the map's controls: its zoom in Label40 once the
// background is loaded, its range, steps and position on the scroll bars.
void PresentMapView(MapStepControls& controls, const step_frame::MapViewport& viewport, bool backgroundLoaded);

// Opens the view (zoom 1, offsets 0, bars at 0) on the picture loaded into the
// hidden work picture `work`, shown in the map frame.
void ResetMapView(step_frame::MapViewport& viewport, const platform::PictureBox& work);

// What a map step window does around a move of its view, the hooks of
// MapViewHandlers.
struct MapViewHooks {
  // Reads the typed values before the view moves (none when empty).
  std::function<void()> readControls = {};
  // Sets the visible cell range by the rule once the view moved (none when empty).
  std::function<void(step_frame::CellRangeRule)> updateCells = {};
  // Draws the map again once the view moved: `zoomed` after a zoom step, else after a scroll.
  std::function<void(bool zoomed)> redraw;
  // Shows the window's state.
  std::function<void()> present;
  // After a zoom step the window shows its state before the map is drawn again.
  bool presentBeforeZoomRedraw = false;
  // A scroll, too, does nothing until the background is loaded.
  bool scrollNeedsBackground = false;
};

// The handlers of the zoom buttons (拡大 Command4, 縮小 Command5) and the
// scroll bars of a map step window, which the window's own handlers call: a
// zoom step waits for the background; the view moves, and when it moved the
// visible cell range is set and the map drawn again; then the window shows its
// state. A zoom step down that the viewport refuses moves nothing.
class MapViewHandlers {
 public:
  MapViewHandlers(MapStepControls& controls, step_frame::MapViewport& viewport, const bool& backgroundLoaded,
                  MapViewHooks hooks);
  void ZoomIn();
  void ZoomOut();
  // HScroll1 (horizontal) or VScroll1 changed: the view takes the bar's value.
  void Scroll(bool horizontal);

 private:
  void Moved(step_frame::CellRangeRule rule, bool zoomed);

  MapStepControls& controls_;
  step_frame::MapViewport& viewport_;
  const bool& backgroundLoaded_;
  MapViewHooks hooks_;
};

// Wires the map's scroll bars and zoom buttons to the window's handlers
// HScroll1_Change, VScroll1_Change, Command4_Click and Command5_Click. A bar
// moved by the window itself while it shows its state (`presenting`) runs no
// handler.
template <class Window>
void ConnectMapControls(Window* window, const bool& presenting) {
  QObject::connect(window->HScroll1, &QScrollBar::valueChanged, window, [window, &presenting](int) {
    if (!presenting) window->HScroll1_Change();
  });
  QObject::connect(window->VScroll1, &QScrollBar::valueChanged, window, [window, &presenting](int) {
    if (!presenting) window->VScroll1_Change();
  });
  QObject::connect(window->Command4, &QPushButton::clicked, window, [window] { window->Command4_Click(); });
  QObject::connect(window->Command5, &QPushButton::clicked, window, [window] { window->Command5_Click(); });
}

// Binds each control of `table` to its handler on the window: a button's
// click or a menu item's trigger runs the handler. A menu item runs its
// handler also while the button of the same action is hidden.
template <class Window>
void BindClicks(Window* window, std::initializer_list<std::pair<QPushButton*, void (Window::*)()>> table) {
  for (auto [button, handler] : table) {
    QObject::connect(button, &QPushButton::clicked, window, [window, handler] { (window->*handler)(); });
  }
}
template <class Window>
void BindActions(Window* window, std::initializer_list<std::pair<QAction*, void (Window::*)()>> table) {
  for (auto [action, handler] : table) {
    QObject::connect(action, &QAction::triggered, window, [window, handler] { (window->*handler)(); });
  }
}

// A step window's warning: `text` with the exclamation icon under "注意！".
void Warn(platform::Prompter& prompter, const std::string& text);

// Writes the status file "データ作成状況.csv"; false, after a warning through
// `prompter`, when it cannot be written.
bool WriteStatus(store::DataStore& store, platform::Prompter& prompter);

// Records the move to `step` in the status file: CurrentStep becomes `step`
// and FurthestStep at least `furthest`; false, after a warning, when the file
// cannot be written, and both steps are then as they were.
bool RecordStep(store::DataStore& store, platform::Prompter& prompter, int step, int furthest);

// Leaves `window` for the window of `step`: once the move is recorded
// (RecordStep), the window closes and `host` opens the step; a failed write
// keeps the window open.
void LeaveTo(QWidget* window, store::DataStore& store, const platform::Services& services, WizardHost& host, int step,
             int furthest);

// The window's menu bar, across the top.
QMenuBar* BuildMenuBar(QWidget* window);

// The menu bar's tail after the window's own menus: 前へ戻る (Menu_Back),
// 次へ進む (Menu_Next) and ヘルプ (Menu_Help), set apart by disabled blanks,
// which get the object names given (none when null).
void AddMenuTail(QMenuBar* bar, MapStepControls& controls, const char* firstBlank = nullptr,
                 const char* secondBlank = nullptr);

// One row of a menu table: the item's caption, its shortcut (null for none)
// and object name; the item is stored into `*item`. A row with a null `item`
// is a separator.
struct MenuItem {
  QAction** item = nullptr;
  const char* name = nullptr;
  std::string_view caption;
  const char* shortcut = nullptr;
};
inline constexpr MenuItem kMenuSeparator{};

// Adds the rows of `items` to `menu` in order.
void AddMenuItems(QMenu* menu, std::initializer_list<MenuItem> items);

// Adds the menu `caption` under the object name `name` to `bar`, with the rows of `items`.
QMenu* AddMenu(QMenuBar* bar, const char* name, std::string_view caption, std::initializer_list<MenuItem> items);

// The rows every map step window's menus hold under the object names the
// window gives them: 終了(&E) (Ctrl+E) in "ファイル", and 画像を拡大(&L)
// (Ctrl+L) and 画像を縮小(&M) (Ctrl+M) that open its "編集".
inline MenuItem ExitItem(QAction** item, const char* name) { return {item, name, "終了(&E)", "Ctrl+E"}; }
inline MenuItem ZoomInItem(QAction** item, const char* name) { return {item, name, "画像を拡大(&L)", "Ctrl+L"}; }
inline MenuItem ZoomOutItem(QAction** item, const char* name) { return {item, name, "画像を縮小(&M)", "Ctrl+M"}; }

// The 25 rows of vertex boxes of a polygon under entry in `frame`: row k
// (0-based) at top + 17·k, its number "k + 1" right-aligned in `rowLabel`
// (x and width), the X box Text3_k and the Y box Text4_k of `boxWidth` at
// `xBoxLeft` and `yBoxLeft`, in a small font.
struct VertexBoxLayout {
  int top = 0;
  int rowLabelLeft = 0;
  int rowLabelWidth = 0;
  int xBoxLeft = 0;
  int yBoxLeft = 0;
  int boxWidth = 0;
};
void BuildVertexBoxes(QWidget* frame, const VertexBoxLayout& layout,
                      std::array<QLineEdit*, common::kMaxVertices>& xBoxes,
                      std::array<QLineEdit*, common::kMaxVertices>& yBoxes);

// Stretches the section of the background held by `work` that the view shows
// (from (ScrollX, ScrollY), whole pixels enough to cover the map) over `map`
// by exactly the zoom, so that it lines up with what is drawn at
// (x − ScrollX) × Zoom.
void StretchBackgroundSection(platform::DrawingSurface& map, const step_frame::MapViewport& viewport,
                              const platform::DrawingSurface& work);

// Paints the map afresh from the background: the map keeps what is drawn on
// it from here on, is cleared, is sized to the view's surface when `resize`
// and, once the background is loaded into `work`, gets the section the view
// shows stretched over it (StretchBackgroundSection).
void RepaintBackground(platform::PictureBox& map, const step_frame::MapViewport& viewport,
                       const platform::PictureBox& work, bool backgroundLoaded, bool resize);

// The buildings a map step leaves out when it paints the district: those
// without vertices and those whose first vertex lies outside `window`.
inline auto BuildingOutside(const common::DistrictTables& t, const step_frame::ViewWindow& window) {
  return [&t, window](int k) {
    return t.BuildingVertexCount[k] < 1 || !window.Contains(t.BuildingX[k][1], t.BuildingY[k][1]);
  };
}

// The same rule for blocks: those without vertices and those whose first
// vertex lies outside `window`.
inline auto BlockOutside(const common::DistrictTables& t, const step_frame::ViewWindow& window) {
  return [&t, window](int k) { return t.BlockVertexCount[k] < 1 || !window.Contains(t.BlockX[k][1], t.BlockY[k][1]); };
}

// Draws the outline under entry from its marks (step_frame::EntryMark): each
// line in the surface's current line colour, then an unfilled circle and a
// black-filled one, both outlined in the mark colour.
void DrawEntryMarks(platform::DrawingSurface& surface, const std::vector<step_frame::EntryMark>& marks);

// For a window's event filter: true when `event` is a key press in a text box
// that the numeric key filter refuses in `mode`, so the key is dropped.
bool DropsNumericKey(QObject* watched, QEvent* event, std::string_view mode);

}  // namespace varmodata::step_ui
