// Construction shared by the data program's map step windows.
#include "step_frame/ui/step_ui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/vb.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/services/navigator.h"
#include "platform/services/prompter.h"
#include "platform/services/services.h"
#include "platform/widgets/key_filter_widget.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/host.h"
#include "store/data_files.h"

namespace varmodata::step_ui {

// Setting a style sheet replaces any style sheet the widget had before.
void Colour(QWidget* w, common::Rgb c) {
  w->setStyleSheet(QString("background-color: rgb(%1,%2,%3);").arg(c.r).arg(c.g).arg(c.b));
}

// The button is owned by `parent`, as Qt parents delete their children, and is named so it can be
// found by object name.
QPushButton* Button(QWidget* parent, const char* name, std::string_view caption, QRect geometry, common::Rgb colour) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  b->setGeometry(geometry);
  Colour(b, colour);
  return b;
}

QLabel* Text(QWidget* parent, const char* name, std::string_view text, QRect geometry) {
  auto* l = new QLabel(Q(text), parent);
  // A null name leaves the label unnamed; BuildVertexBoxes relies on this for its row numbers.
  if (name != nullptr) l->setObjectName(name);
  l->setGeometry(geometry);
  return l;
}

QGroupBox* Frame(QWidget* parent, const char* name, std::string_view caption, QRect geometry) {
  auto* frame = new QGroupBox(Q(caption), parent);
  frame->setObjectName(name);
  frame->setGeometry(geometry);
  return frame;
}

QComboBox* Combo(QWidget* parent, const char* name, QRect geometry, bool editable) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(editable);
  // NoInsert keeps typed text from being added to the list as a new item when Enter is pressed.
  if (editable) box->setInsertPolicy(QComboBox::NoInsert);
  box->setGeometry(geometry);
  return box;
}

// Compares the texts first, so an unchanged list keeps the current selection; clear() would reset
// the current index and emit change signals.
void SetListItems(QComboBox* box, const QStringList& items) {
  QStringList now;
  for (int k = 0; k < box->count(); ++k) now << box->itemText(k);
  if (now == items) return;
  box->clear();
  box->addItems(items);
}

// Inclusive at both ends: (1, 3) gives "1", "2", "3", and from > to gives an empty list.
QStringList NumberItems(int from, int to) {
  QStringList items;
  for (int k = from; k <= to; ++k) items << QString::number(k);
  return items;
}

QRadioButton* Option(QWidget* parent, const QString& name, std::string_view caption, QRect geometry) {
  auto* option = new QRadioButton(Q(caption), parent);
  option->setObjectName(name);
  option->setGeometry(geometry);
  return option;
}

// The bar starts at the track's left edge with zero width and the track's height; it is created
// after the track, so it stacks above it.
ProgressTrack BuildProgressTrack(QWidget* frame, QRect track) {
  ProgressTrack progress;
  progress.track = Text(frame, "Shape1", "", track);
  progress.track->setStyleSheet("background-color: white; border: 1px solid black;");
  progress.bar = Text(frame, "Shape2", "", QRect(track.x(), track.y(), 0, track.height()));
  Colour(progress.bar, common::Rgb{0, 0, 255});
  return progress;
}

namespace {

// Turns the mouse wheel over the map into a move of its scroll bars, as the
// wheel over a bar itself does: the vertical bar, or the horizontal one for a
// sideways wheel or with Shift held. The bars' handlers then repaint the map.
class WheelScrollsMap : public QObject {
 public:
  WheelScrollsMap(QObject* parent, QScrollBar* horizontal, QScrollBar* vertical)
      : QObject(parent), horizontal_(horizontal), vertical_(vertical) {}

 protected:
  // Every wheel event on a watched widget is consumed, even when no bar moves, so the map's
  // widgets never scroll by themselves.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    const QPoint delta = wheel->angleDelta();
    // A purely horizontal delta, or Shift held, picks the horizontal bar; for example, a delta of
    // (0, 120) with Shift moves it by 120.
    const bool sideways = (delta.y() == 0 && delta.x() != 0) || (wheel->modifiers() & Qt::ShiftModifier);
    QScrollBar* bar = sideways ? horizontal_ : vertical_;
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    // A disabled or hidden bar gets nothing, but the event is still consumed below.
    if (amount != 0 && bar->isEnabled() && !bar->isHidden()) {
      // Without modifiers: Shift or Ctrl would make the bar move by pages.
      QWheelEvent moved(bar->rect().center(), bar->mapToGlobal(bar->rect().center()), QPoint(),
                        sideways ? QPoint(amount, 0) : QPoint(0, amount), wheel->buttons(), Qt::NoModifier,
                        wheel->phase(), wheel->inverted());
      // Sent synchronously to the bar's centre, so the bar applies its own wheel stepping exactly
      // as for a wheel turned over it.
      QApplication::sendEvent(bar, &moved);
    }
    return true;
  }

 private:
  QScrollBar* horizontal_;
  QScrollBar* vertical_;
};

}  // namespace

// Builds the map area: a sunken frame holding the visible picture, a hidden work picture, and two
// 17-pixel scroll bars along the frame's bottom and right edges, with the wheel routed to those
// bars.
void BuildMapFrame(QWidget* window, MapStepControls& controls) {
  auto*& holder = controls.Picture1;
  holder = new QFrame(window);
  holder->setObjectName("Picture1");
  holder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  holder->setLineWidth(platform::PictureBox::kBorderWidth);
  holder->setGeometry(8, kTop + 6, kViewWidth, kViewHeight);
  auto*& picture = controls.Picture2;
  picture = new platform::PictureBox(holder);
  picture->setObjectName("Picture2");
  picture->move(platform::PictureBox::kBorderWidth, platform::PictureBox::kBorderWidth);
  picture->Surface().SetPictureSize(kViewWidth, kViewHeight);
  picture->lower();  // the frame's border stays visible over the surface
  auto*& work = controls.Picture3;
  work = new platform::PictureBox(window);
  work->setObjectName("Picture3");
  work->SetBorder(true);  // W_img, H_img: the picture plus the holder's frame
  work->hide();
  controls.HScroll1 = new QScrollBar(Qt::Horizontal, window);
  controls.HScroll1->setObjectName("HScroll1");
  controls.HScroll1->setGeometry(8, kTop + 6 + kViewHeight, kViewWidth, 17);
  controls.VScroll1 = new QScrollBar(Qt::Vertical, window);
  controls.VScroll1->setObjectName("VScroll1");
  controls.VScroll1->setGeometry(8 + kViewWidth, kTop + 6, 17, kViewHeight);
  // Repaint when the thumb is released, not while it is dragged.
  for (QScrollBar* s : {controls.HScroll1, controls.VScroll1}) s->setTracking(false);
  // Over the picture and over the holder's border.
  auto* wheel = new WheelScrollsMap(holder, controls.HScroll1, controls.VScroll1);
  // The filter is parented to the holder, so it is deleted together with the map frame.
  holder->installEventFilter(wheel);
  picture->installEventFilter(wheel);
}

// Each button is created through its slot's pointer, so the caller's fields receive it; `by` lies
// 26 pixels below the frame, which is 9 below the horizontal bar.
void BuildStepButtons(QWidget* window, ButtonSlot back, ButtonSlot next, ButtonSlot exit, ButtonSlot help) {
  const int by = kTop + 6 + kViewHeight + 26;
  *back.button = Button(window, back.name, "前へ戻る", QRect(8, by, 100, 40), kBackColour);
  *next.button = Button(window, next.name, "　保存して　次へ", QRect(116, by, 130, 40), kActionColour);
  *exit.button = Button(window, exit.name, "終了", QRect(254, by, 80, 40), kEndColour);
  *help.button = Button(window, help.name, "プログラム概要の表示", QRect(342, by, 132, 40), kHelpColour);
}

// The enlarge and reduce buttons sit side by side at x 8 and 74, each 60 wide, and the label
// starts at its unzoomed text.
QGroupBox* BuildZoomFrame(QWidget* window, const char* frameName, MapStepControls& controls, const ZoomLayout& layout) {
  auto* frame = new QGroupBox(Q("画像拡大・縮小"), window);
  frame->setObjectName(frameName);
  frame->setGeometry(layout.frame);
  controls.Command4 =
      Button(frame, "Command4", "拡大", QRect(8, layout.buttonTop, 60, layout.buttonHeight), kZoomColour);
  controls.Command5 =
      Button(frame, "Command5", "縮小", QRect(74, layout.buttonTop, 60, layout.buttonHeight), kZoomColour);
  controls.Label40 = Text(frame, "Label40", "元サイズ ×1", layout.label);
  return frame;
}

// An empty result means no picture was found under the store's folders, data name and image type.
std::optional<std::filesystem::path> FindBackground(const store::DataStore& store) {
  return store::FindPicture(store.BaseFolder, store.DataName, store.StateFolder, store::kBackgroundStem,
                            store.ImageType, store::PictureOrder::DataNameFolderFirst);
}

void PrefetchBackground(const store::DataStore& store) {
  if (const auto picture = FindBackground(store)) platform::PrefetchPicture(*picture);
}

std::string PictureRefusal(const std::string& reason) { return "画像ファイルを読み込めません！\r\n" + reason; }

// Returns no text both when no picture exists and when it loads; only a failed load returns the
// reason, and `loaded` is left unchanged when no picture is found.
std::optional<std::string> LoadBackground(store::DataStore& store, platform::PictureBox& work, bool& loaded,
                                          QImage* decoded) {
  // Cleared first, so a caller never keeps a stale image after a miss or a failure.
  if (decoded != nullptr) *decoded = QImage();
  const auto picture = FindBackground(store);
  if (!picture) return std::nullopt;
  try {
    QImage asDecoded = work.Surface().LoadPicture(*picture);
    if (decoded != nullptr) *decoded = std::move(asDecoded);
    // BackgroundPath and `loaded` change only after LoadPicture has succeeded.
    store.BackgroundPath = *picture;
    loaded = true;
    return std::nullopt;
  } catch (const platform::FileError& e) {
    loaded = false;
    return platform::ExceptionText(e);
  }
}

// The zoom label changes only while a background is loaded; both bars always take the viewport's
// state.
void PresentMapView(MapStepControls& controls, const step_frame::MapViewport& viewport, bool backgroundLoaded) {
  if (backgroundLoaded) controls.Label40->setText(Q(viewport.ZoomLabel()));
  for (auto [bar, state] :
       {std::pair{controls.HScroll1, viewport.HScroll()}, std::pair{controls.VScroll1, viewport.VScroll()}}) {
    bar->setRange(state.Min, state.Max);
    bar->setSingleStep(state.SmallChange);
    bar->setPageStep(state.LargeChange);
    // The value is set last, after the range and the steps, so it is clamped against the new range
    // rather than the old one.
    bar->setValue(state.Value);
  }
}

void ResetMapView(step_frame::MapViewport& viewport, const platform::PictureBox& work) {
  viewport.ResetView({static_cast<double>(kViewWidth), static_cast<double>(kViewHeight),
                      static_cast<double>(work.OuterWidth()), static_cast<double>(work.OuterHeight())});
}

MapViewHandlers::MapViewHandlers(MapStepControls& controls, step_frame::MapViewport& viewport,
                                 const bool& backgroundLoaded, MapViewHooks hooks)
    : controls_(controls), viewport_(viewport), backgroundLoaded_(backgroundLoaded), hooks_(std::move(hooks)) {}

// The optional cell update runs before the redraw, so the redraw follows the cells set for `rule`.
void MapViewHandlers::Moved(step_frame::CellRangeRule rule, bool zoomed) {
  if (hooks_.updateCells) hooks_.updateCells(rule);
  hooks_.redraw(zoomed);
}

// Does nothing without a background; any controls are read before zooming, and
// presentBeforeZoomRedraw picks whether present runs before or after the redraw.
void MapViewHandlers::ZoomIn() {
  if (!backgroundLoaded_) return;
  if (hooks_.readControls) hooks_.readControls();
  viewport_.ZoomIn();
  if (hooks_.presentBeforeZoomRedraw) {
    hooks_.present();
    Moved(step_frame::CellRangeRule::AfterZoom, true);
    return;
  }
  Moved(step_frame::CellRangeRule::AfterZoom, true);
  hooks_.present();
}

// Same as ZoomIn, except that the redraw runs only when viewport_.ZoomOut() returns true; present
// runs either way.
void MapViewHandlers::ZoomOut() {
  if (!backgroundLoaded_) return;
  if (hooks_.readControls) hooks_.readControls();
  const bool stands = viewport_.ZoomOut();
  if (hooks_.presentBeforeZoomRedraw) {
    hooks_.present();
    if (stands) Moved(step_frame::CellRangeRule::AfterZoom, true);
    return;
  }
  if (stands) Moved(step_frame::CellRangeRule::AfterZoom, true);
  hooks_.present();
}

// Only a value that actually moves the viewport triggers a redraw, unzoomed and under AfterScroll;
// present runs in every case that is not skipped for lack of a background.
void MapViewHandlers::Scroll(bool horizontal) {
  if (hooks_.scrollNeedsBackground && !backgroundLoaded_) return;
  if (hooks_.readControls) hooks_.readControls();
  const bool moved = horizontal ? viewport_.SetHorizontalValue(controls_.HScroll1->value())
                                : viewport_.SetVerticalValue(controls_.VScroll1->value());
  if (moved) Moved(step_frame::CellRangeRule::AfterScroll, false);
  hooks_.present();
}

void Warn(platform::Prompter& prompter, const std::string& text) {
  prompter.MsgBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
}

namespace {

void WarnStatusNotWritten(platform::Prompter& prompter, const store::DataFileError& e) {
  Warn(prompter, std::string("データ作成状況.csvファイルが書き込めません！\r\n") + platform::ExceptionText(e));
}

}  // namespace

// A DataFileError becomes a warning and a false return; any other exception passes through.
bool WriteStatus(store::DataStore& store, platform::Prompter& prompter) {
  try {
    store::WriteDataFile(store, common::DataFileCode::File_Status);
    return true;
  } catch (const store::DataFileError& e) {
    WarnStatusNotWritten(prompter, e);
    return false;
  }
}

// The furthest value passed on is the larger of the stored and the given one, so it never drops:
// stored 5 with furthest 3 stays 5.
bool RecordStep(store::DataStore& store, platform::Prompter& prompter, int step, int furthest) {
  try {
    store::RecordSteps(store, static_cast<std::int16_t>(step),
                       std::max(store.FurthestStep, static_cast<std::int16_t>(furthest)));
    return true;
  } catch (const store::DataFileError& e) {
    WarnStatusNotWritten(prompter, e);
    return false;
  }
}

// A failed record leaves this window open and opens no step; otherwise the window is closed before
// OpenStep is called.
void LeaveTo(QWidget* window, store::DataStore& store, const platform::Services& services, WizardHost& host, int step,
             int furthest) {
  if (!RecordStep(store, services.prompter, step, furthest)) return;
  services.navigator.Close(window);
  host.OpenStep(step);
}

// A bare bar, 1010 by 24 pixels, across the window's top; menus and AddMenuTail fill it.
QMenuBar* BuildMenuBar(QWidget* window) {
  auto* bar = new QMenuBar(window);
  bar->setGeometry(0, 0, 1010, 24);
  return bar;
}

// Appends top-level actions directly on the bar, not menus, in this order: a disabled blank
// spacer, Back, Next, a second spacer, Help; a null spacer name leaves that spacer unnamed.
void AddMenuTail(QMenuBar* bar, MapStepControls& controls, const char* firstBlank, const char* secondBlank) {
  const auto blank = [bar](const char* name) {
    QAction* item = bar->addAction(Q(" "));
    item->setEnabled(false);
    if (name != nullptr) item->setObjectName(name);
  };
  blank(firstBlank);
  controls.Menu_Back = bar->addAction(Q("前へ戻る"));
  controls.Menu_Next = bar->addAction(Q("次へ進む"));
  blank(secondBlank);
  controls.Menu_Help = bar->addAction(Q("ヘルプ"));
  controls.Menu_Back->setObjectName("Menu_Back");
  controls.Menu_Next->setObjectName("Menu_Next");
  controls.Menu_Help->setObjectName("Menu_Help");
}

// A row with a null item pointer becomes a separator and its other fields are ignored; any other
// row makes an action, stores it through the pointer and gets a shortcut only when one is given.
void AddMenuItems(QMenu* menu, std::initializer_list<MenuItem> items) {
  for (const MenuItem& row : items) {
    if (row.item == nullptr) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(Q(row.caption));
    action->setObjectName(row.name);
    if (row.shortcut != nullptr) action->setShortcut(QKeySequence(row.shortcut));
    *row.item = action;
  }
}

QMenu* AddMenu(QMenuBar* bar, const char* name, std::string_view caption, std::initializer_list<MenuItem> items) {
  QMenu* menu = bar->addMenu(Q(caption));
  menu->setObjectName(name);
  AddMenuItems(menu, items);
  return menu;
}

// Rows are 17 pixels apart from layout.top, with a right-aligned number from 1 and boxes named
// Text3(k) and Text4(k) with k from 0; for example, k=2 sits at top+34 and shows "3".
void BuildVertexBoxes(QWidget* frame, const VertexBoxLayout& layout,
                      std::array<QLineEdit*, common::kMaxVertices>& xBoxes,
                      std::array<QLineEdit*, common::kMaxVertices>& yBoxes) {
  QFont small = frame->font();
  small.setPointSizeF(8);
  for (int k = 0; k < common::kMaxVertices; ++k) {
    const int y = layout.top + 17 * k;
    auto* row = Text(frame, nullptr, std::to_string(k + 1), QRect(layout.rowLabelLeft, y, layout.rowLabelWidth, 17));
    row->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->setFont(small);
    const auto i = static_cast<std::size_t>(k);
    xBoxes[i] = new QLineEdit(frame);
    xBoxes[i]->setObjectName(QString("Text3(%1)").arg(k));
    xBoxes[i]->setGeometry(layout.xBoxLeft, y, layout.boxWidth, 17);
    yBoxes[i] = new QLineEdit(frame);
    yBoxes[i]->setObjectName(QString("Text4(%1)").arg(k));
    yBoxes[i]->setGeometry(layout.yBoxLeft, y, layout.boxWidth, 17);
    for (QLineEdit* e : {xBoxes[i], yBoxes[i]}) {
      e->setAlignment(Qt::AlignRight);
      e->setFont(small);
      e->setTextMargins(0, 0, 0, 0);
    }
  }
}

// Copies the viewport's part of the work picture, scaled by the zoom; the 1e-6 keeps a size a hair
// over whole from rounding up (400.0000001 gives 400, 400.3 gives 401), and the target size rounds
// half to even (401 at zoom 1.5 gives 601.5, then 602).
void StretchBackgroundSection(platform::DrawingSurface& map, const step_frame::MapViewport& viewport,
                              const platform::DrawingSurface& work) {
  const step_frame::RectD src = viewport.BackgroundSource();
  const double z = viewport.Zoom();
  const int w = static_cast<int>(std::ceil(src.width - 1e-6));
  const int h = static_cast<int>(std::ceil(src.height - 1e-6));
  // The source starts at the scroll position; only its width and height come from
  // BackgroundSource.
  const QRect from(viewport.ScrollX(), viewport.ScrollY(), w, h);
  const QRect to(0, 0, static_cast<int>(common::RoundHalfEven(w * z)), static_cast<int>(common::RoundHalfEven(h * z)));
  map.StretchFrom(work.Picture(), from, to, platform::StretchMode::Plain);
}

void RepaintBackground(platform::PictureBox& map, const step_frame::MapViewport& viewport,
                       const platform::PictureBox& work, bool backgroundLoaded, bool resize) {
  auto& surface = map.Surface();
  // AutoRedraw is turned on first, so Cls and the stretch act on the stored picture rather than
  // the overlay.
  surface.SetAutoRedraw(true);
  surface.Cls();
  if (resize) surface.SetPictureSize(viewport.SurfaceWidth(), viewport.SurfaceHeight());
  // Without a background the map is left cleared.
  if (backgroundLoaded) StretchBackgroundSection(surface, viewport, work.Surface());
}

// Each mark's line is drawn first, so its circles go over it: an unfilled outer ring, then a
// black-filled inner dot, both outlined in the mark colour.
void DrawEntryMarks(platform::DrawingSurface& surface, const std::vector<step_frame::EntryMark>& marks) {
  for (const auto& mark : marks) {
    if (mark.lineTo) surface.Line(mark.at.x, mark.at.y, mark.lineTo->x, mark.lineTo->y);
    surface.SetFillStyle(platform::FillStyle::Transparent);
    surface.Circle(mark.at.x, mark.at.y, step_frame::kMarkOuterRadius, step_frame::kMarkColour);
    // The fill style is reset for every mark because the outer ring needs Transparent; after the
    // loop it stays Solid black.
    surface.SetFillStyle(platform::FillStyle::Solid);
    surface.SetFillColor(common::Rgb{0, 0, 0});
    surface.Circle(mark.at.x, mark.at.y, step_frame::kMarkInnerRadius, step_frame::kMarkColour);
  }
}

// Only key presses on a QLineEdit reach DropNumericKey with `mode`; every other event or object
// returns false, so it is delivered normally.
bool DropsNumericKey(QObject* watched, QEvent* event, std::string_view mode) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* box = qobject_cast<QLineEdit*>(watched);
  return box != nullptr && platform::DropNumericKey(*box, static_cast<const QKeyEvent&>(*event), mode);
}

}  // namespace varmodata::step_ui
