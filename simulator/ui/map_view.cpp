// The map of the simulator's main window.
#include "simulator/ui/map_view.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "common/vb.h"
#include "common/version.h"
#include "platform/files/files.h"
#include "simulator/fire/results.h"
#include "simulator/ui/evacuation_view.h"
#include "simulator/ui/main_panels.h"
#include "simulator/ui/overview_window.h"
#include "simulator/view/evacuation_drawing.h"
#include "simulator/view/main_layout.h"
#include "simulator/view/map_clicks.h"
#include "simulator/view/snapshots.h"
#include "simulator/view/surface_canvas.h"
#include "simulator/view/token_stamp.h"

namespace varmo {

namespace {

namespace fs = std::filesystem;
using simulator::kTrue;

// Turns a std::string into a QString with fromStdString, which reads the bytes as UTF-8, so the
// Japanese texts below reach Qt unchanged.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The version text as a std::string, so the overview window's title can be built by joining
// strings.
std::string Version() { return std::string(common::kVersionText); }

// Holds back a surface's change notices while a whole layer is drawn, and
// gives one notice at the end: the box repaints once instead of once per shape.
class OneNotice {
 public:
  // Moves the surface's Changed callback into this object and clears it on the surface, so the
  // drawing calls made while this object lives find no callback to call.
  explicit OneNotice(platform::DrawingSurface& surface) : surface_(surface), changed_(std::move(surface.Changed)) {
    surface_.Changed = nullptr;
  }
  // Puts the callback back and calls it once. Stack unwinding runs this too, so an exception part
  // way through a layer still gives the notice. If one OneNotice is nested in another, the inner
  // one finds no callback: it puts back nothing, calls nothing, and the outer one gives the single
  // notice.
  ~OneNotice() {
    surface_.Changed = std::move(changed_);
    if (surface_.Changed) surface_.Changed();
  }
  // Copying is deleted so that only one object puts back and calls the held callback.
  OneNotice(const OneNotice&) = delete;
  OneNotice& operator=(const OneNotice&) = delete;

 private:
  platform::DrawingSurface& surface_;
  // The surface's callback held back while this object lives; it may be empty, and then no notice
  // is given at the end.
  std::function<void()> changed_;
};

// How far past the part of the map shown the tokens are stamped, so that
// scrolling a little needs no new stamping.
constexpr int kTokenMargin = 256;

}  // namespace

// Builds the map's controls as children of the window. Picture1 sits inside the grey viewport
// Picture2, so moving Picture1 to negative coordinates scrolls the map. Picture3 and Frame10 also
// sit in Picture2 and lie over the map. Until Bind is called, model_ is null and the scroll bars
// and mouse events are not connected.
MapView::MapView(QWidget* parent) : QObject(parent), parent_(parent) {
  Picture2 = new QWidget(parent);
  Picture2->setObjectName("Picture2");
  Picture2->setAutoFillBackground(true);
  QPalette p = Picture2->palette();
  p.setColor(QPalette::Window, QColor(128, 128, 128));
  Picture2->setPalette(p);
  // Picture1 is a child of the viewport, so the viewport clips it to the part of the map that is
  // shown.
  Picture1 = new platform::PictureBox(Picture2);
  Picture1->setObjectName("Picture1");
  // The scroll bars are children of the window, not of the viewport. Layout here sets their ranges
  // but does not place them.
  HScroll1 = new QScrollBar(Qt::Horizontal, parent);
  HScroll1->setObjectName("HScroll1");
  HScroll1->resize(100, 17);
  VScroll1 = new QScrollBar(Qt::Vertical, parent);
  VScroll1->setObjectName("VScroll1");
  VScroll1->resize(17, 100);
  for (QScrollBar* s : {HScroll1, VScroll1}) {
    s->setSingleStep(20);
    s->setPageStep(200);
    // The range stays 0 to 0 until Layout computes it from the picture's size.
    s->setRange(0, 0);
  }
  // The inline overview, hidden until ShowInlineOverview or PresentInlineOverview(true) shows it.
  Picture3 = new platform::PictureBox(Picture2);
  Picture3->setObjectName("Picture3");
  Picture3->SetBorder(true);
  Picture3->hide();
  // The frame on the inline overview that marks the shown part of the map. PlaceOverviewFrames and
  // the scroll handlers set its geometry.
  Shape2 = MakeViewFrame(Picture3, "Shape2");
  // The countdown box. Layout centres it in the viewport, and Present shows it, enables it and
  // raises it from the panel state.
  Frame10 = new QGroupBox("次へ", Picture2);
  Frame10->setObjectName("Frame10");
  Frame10->resize(300, 110);
  // The countdown lies over the map: opaque, with a border, so the map does not show through.
  Frame10->setAutoFillBackground(true);
  Frame10->setStyleSheet(
      "QGroupBox#Frame10 { background: rgb(240,240,240); border: 1px solid rgb(96,96,96); margin-top: 0px;"
      " padding-top: 16px; }"
      "QGroupBox#Frame10::title { subcontrol-origin: padding; left: 8px; top: 2px; }");
  Label24 = new QLabel(Frame10);
  Label24->setObjectName("Label24");
  Label24->setGeometry(10, 20, 280, 50);
  Label24->setWordWrap(true);
  Command12 = new QPushButton("リピートを停止", Frame10);
  Command12->setObjectName("Command12");
  Command12->setGeometry(100, 74, 100, 26);
  // Hidden until Present finds panel.Frame10.Visible set.
  Frame10->hide();
  // Scrolling moves the map in the viewport; the viewport's size follows the window.
  Picture1->installEventFilter(this);
  Picture2->installEventFilter(this);
}

// Defined here, where Form2 is a complete type, so that the unique_ptr members can destroy it.
MapView::~MapView() = default;

// Keeps the model, prompter, engine, evacuation view and heat-distance panel by pointer, so they
// must outlive this view. It also makes the scroll-bar connections and the mouse and paint
// callbacks. Call it once: a second call would connect the scroll bars again and run their
// handlers twice.
void MapView::Bind(simulator::Model& model, platform::Prompter& prompter, simulator::FireEngine& engine,
                   EvacuationView& evacuation, HeatDistancePanel& heatDistances, Hooks hooks) {
  model_ = &model;
  prompter_ = &prompter;
  engine_ = &engine;
  evacuation_ = &evacuation;
  heatDistances_ = &heatDistances;
  hooks_ = std::move(hooks);
  // Any setValue, including the ones in Layout and OverviewClick, runs these handlers whenever the
  // value really changes.
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
  Picture1->MouseDown = [this](const platform::MouseArgs& a) { Picture1_MouseDown(a); };
  Picture1->MouseMove = [this](const platform::MouseArgs& a) { Picture1_MouseMove(a); };
  Picture1->MouseUp = [this](const platform::MouseArgs& a) { Picture1_MouseUp(a); };
  // Each repaint draws the paint layer over the stored image; the stored image itself is drawn
  // only by DrawPicture.
  Picture1->Paint = [this] { PaintMap(); };
  Picture3->MouseDown = [this](const platform::MouseArgs& a) { Picture3_MouseDown(a); };
  // The inline overview always paints as InlineOverview. The overview window's box gets its Paint
  // callback in CopyMapToOverview instead.
  Picture3->Paint = [this] { PaintOverview(*Picture3, simulator::MapPicture::InlineOverview); };
}

// The viewport and both scroll bars are shown and hidden together. isHidden tests only the box's
// own flag, so Frame10 is raised above Picture1 and Picture3 even before the window itself is
// visible.
void MapView::Present(const simulator::PanelState& panel) {
  for (QWidget* w : {Picture2, static_cast<QWidget*>(HScroll1), static_cast<QWidget*>(VScroll1)})
    w->setVisible(panel.Viewport.Visible);
  Frame10->setVisible(panel.Frame10.Visible);
  Frame10->setEnabled(panel.Frame10.Enabled);
  if (!Frame10->isHidden()) Frame10->raise();
  Label24->setText(Q(panel.Label24));
}

// ---------------------------------------------------------------------------
// Loading and layout

void MapView::ForgetStoredImage() {
  // Drops the record of which building looks the stored image holds and the run-start image. A
  // later DrawPicture then does not build on an image that no longer matches the map.
  storedView_ = {};
  runStart_.Forget();
}

// Loads model_->BackgroundPath into the stored image, with automatic redraw on. A failed load
// throws to the caller; SwitchBackground is the caller here that catches it.
void MapView::LoadBackground() {
  storedView_ = {};
  runStart_.Forget();
  Picture1->Surface().SetAutoRedraw(true);
  Picture1->Surface().LoadPicture(model_->BackgroundPath);
}

// Clears the selection, moves the map back to the top left, and sizes the inline overview from the
// picture's and the viewport's sizes. The overview's size is kept at least 1×1, even when the fit
// gives 0. The scale goes into the model so that PlaceOverviewFrames can use it. With keepOverview
// false, both overviews are hidden and the shown flag is cleared.
void MapView::ResetAfterLoad(bool keepOverview) {
  selection_ = simulator::MapSelection{};
  Picture1->move(0, 0);
  const simulator::OverviewFit fit = simulator::InlineOverviewFit(Picture1->PictureWidth(), Picture1->PictureHeight(),
                                                                  Picture2->width(), Picture2->height());
  model_->OverviewScale = fit.scale;
  Picture3->Surface().SetAutoRedraw(true);
  Picture3->Surface().SetPictureSize(std::max(fit.w, 1), std::max(fit.h, 1));
  Picture3->Surface().Cls();
  if (!keepOverview) {
    overviewShown_ = false;
    PresentInlineOverview(false);
    HideOverviewWindow();
  }
}

// The model's BackgroundPath changes only after the new picture has loaded. On failure the old
// path is still there, and the old picture is loaded again from it.
void MapView::SwitchBackground(const fs::path& path) {
  try {
    storedView_ = {};
    runStart_.Forget();
    Picture1->Surface().SetAutoRedraw(true);
    Picture1->Surface().LoadPicture(path);
    model_->BackgroundPath = path;
  } catch (const std::exception& e) {
    prompter_->MsgBox(std::string("画像を読み込めません！\r\n") + platform::ExceptionText(e), platform::MsgButtons::OK,
                      platform::MsgIcon::Exclamation, "注意！");
    try {
      Picture1->Surface().LoadPicture(model_->BackgroundPath);
    } catch (const std::exception&) {
      // The picture shown before is gone as well: the map keeps what it shows.
    }
  }
}

// The scroll bars' maxima come from the picture size minus the viewport size, as computed by
// ScrollMaximum. The Frame10 box is centred: a 800×600 view with the 300×110 box puts it at (250,
// 245).
void MapView::Layout(const QRect& view) {
  Picture2->setGeometry(view);
  // The scroll bars start over at the top left corner.
  const int hMax = simulator::ScrollMaximum(Picture1->PictureWidth(), view.width());
  const int vMax = simulator::ScrollMaximum(Picture1->PictureHeight(), view.height());
  HScroll1->setRange(0, hMax);
  VScroll1->setRange(0, vMax);
  HScroll1->setPageStep(200);
  VScroll1->setPageStep(200);
  // setValue(0) signals nothing when the value is already 0. So Picture1 is also moved to the
  // origin explicitly, and the overview frames are placed again.
  HScroll1->setValue(0);
  VScroll1->setValue(0);
  Picture1->move(0, 0);
  PlaceOverviewFrames();
  Frame10->move((view.width() - Frame10->width()) / 2, (view.height() - Frame10->height()) / 2);
}

// ---------------------------------------------------------------------------
// View switches: what the map shows

void MapView::ToggleMeshView() {
  // Turning the mesh view on also turns the ignition-time display off. Turning the mesh view off
  // leaves the ignition-time display as it is. The controls are presented before the map is
  // redrawn.
  if (model_->MeshView != kTrue) {
    model_->MeshView = kTrue;
    model_->ShowIgnitionTime = false;
  } else {
    model_->MeshView = simulator::kFalse;
  }
  if (hooks_.present) hooks_.present();
  DrawPicture();
}

void MapView::ToggleIgnitionTime() {
  model_->ShowIgnitionTime = !model_->ShowIgnitionTime;
  if (hooks_.present) hooks_.present();
  DrawPicture();
}

void MapView::ToggleHeatDistances(int item) {
  // The two heat-distance displays exclude each other. Item 0 is the per-minute display; any other
  // item is the maximum display. For example, with per-minute on, item 1 turns maximum on and
  // per-minute off; item 1 again turns both off.
  bool& mine = item == 0 ? model_->ShowHeatPerMinute : model_->ShowHeatMaximum;
  bool& other = item == 0 ? model_->ShowHeatMaximum : model_->ShowHeatPerMinute;
  if (mine) {
    mine = false;
  } else {
    mine = true;
    other = false;
  }
  if (hooks_.present) hooks_.present();
  DrawPicture();
}

void MapView::ChooseBackground(int index) {
  // Index 1 picks the aerial photo, and any other index picks the map picture. With no path or no
  // data shown, only Present runs, so the option buttons are set again from the model.
  const fs::path& path = index == 1 ? model_->AerialPhotoPath : model_->MapPicturePath;
  if (path.empty() || !DataShown()) {
    if (hooks_.present) hooks_.present();
    return;
  }
  SwitchBackground(path);
  if (hooks_.present) hooks_.present();
  DrawPicture();
}

// ---------------------------------------------------------------------------
// Overviews

void MapView::PresentInlineOverview(bool shown) {
  // Raised so that it lies above Picture1 in the viewport.
  Picture3->setVisible(shown);
  if (shown) Picture3->raise();
}

// overviewShown_ records whether an overview is shown at all. InWindow decides whether the
// overview is shown inline or in the separate window, both for showing it and for hiding it.
void MapView::ToggleOverview() {
  if (overviewShown_) {
    if (InWindow())
      HideOverviewWindow();
    else
      PresentInlineOverview(false);
    overviewShown_ = false;
  } else {
    if (InWindow())
      ShowOverviewWindow();
    else
      ShowInlineOverview();
    overviewShown_ = true;
  }
}

// If nothing is shown, shows the overview where InWindow now points. If the inline overview is
// visible, moves it into the window. Otherwise moves it from the window back inline. In the last
// two cases the shown flag stays true.
void MapView::OverviewPlaceSwitched() {
  if (!overviewShown_) {
    if (InWindow())
      ShowOverviewWindow();
    else
      ShowInlineOverview();
    overviewShown_ = true;
  } else if (Picture3->isVisible()) {
    PresentInlineOverview(false);
    ShowOverviewWindow();
  } else {
    HideOverviewWindow();
    ShowInlineOverview();
  }
}

// Only hides the window. form2_ is kept, so it is reused the next time the overview is shown.
void MapView::HideOverviewWindow() {
  if (form2_) form2_->hide();
}

// Does nothing when there is no window or it is already hidden. The shown flag is cleared only
// when the window is the current place of the overview.
void MapView::CloseOverviewWindow() {
  if (!form2_ || !form2_->isVisible()) return;
  form2_->hide();
  if (InWindow()) overviewShown_ = false;
}

void MapView::ShowInlineOverview() {
  PresentInlineOverview(true);
  CopyMapToOverview(*Picture3, simulator::MapPicture::InlineOverview);
  PlaceOverviewFrames();
}

// Form2 is made on first use as a child of the top window and then kept. Each call sets the
// picture again and then centres the window through the hook.
void MapView::ShowOverviewWindow() {
  if (!form2_) {
    form2_ = std::make_unique<Form2>(parent_->window());
    form2_->SetPic = [this] { SetPic(); };
    form2_->Closed = [this] { OverviewClosed(); };
    form2_->PictureMouseDown = [this](const platform::MouseArgs& a) { OverviewWindow_MouseDown(a); };
  }
  SetPic();
  if (hooks_.centerOverview) hooks_.centerOverview();
}

// The overview window closing by itself clears the shown flag, also hides the inline copy, and
// presents the controls.
void MapView::OverviewClosed() {
  overviewShown_ = false;
  PresentInlineOverview(false);
  if (hooks_.present) hooks_.present();
}

// ---------------------------------------------------------------------------
// Drawing

void MapView::DrawPicture(bool changesOnly) {
  // Does nothing while redrawing is disabled or no data is shown. It tries three ways in order:
  // only the changed pieces, then the kept run-start image, then a full redraw. Automatic redraw
  // stays on while drawing, so the shapes go into the stored image. It is turned off before
  // Refresh, so the paint layer is drawn over that image and not into it.
  if (model_->RedrawEnabled != kTrue || !DataShown()) return;
  platform::PictureBox* p = Picture1;
  try {
    p->Surface().SetAutoRedraw(true);
    bool drawn = false;
    if (changesOnly) {
      // A displayed minute of a run: only the pieces of the map that hold a
      // building whose fire state changed are drawn again, each from the
      // background up with every shape that reaches into it, and put into
      // the stored image.
      // The fire engine names the buildings it changed since the last
      // displayed minute; only their looks need computing.
      const bool known = engine_->TakeChangedBuildings(changedBuildings_);
      // No value here means a partial redraw cannot be done, and the code falls through to the
      // other two ways. An empty list redraws nothing but still counts as a partial redraw.
      if (const auto areas = simulator::ChangedBuildingAreas(*model_, p->PictureWidth(), p->PictureHeight(),
                                                             storedView_, known ? &changedBuildings_ : nullptr)) {
        if (!areas->empty()) RedrawPieces(*areas);
        drawn = true;
        ++partialRedraws_;
      }
    }
    // The stored image is that of a full redraw: drawn whole, or over the
    // fire settings' kept image at the run's start.
    bool whole = false;
    // Drawing over the kept run-start image counts as a whole image, so the building view is
    // remembered afterwards.
    if (!drawn && runStart_.DrawOver(*model_, p->Surface())) drawn = whole = true;
    if (!drawn) {
      storedView_ = {};
      whole = true;
      const OneNotice notice(p->Surface());
      p->Surface().Cls();
      // One painter for the thousands of shapes of a full redraw.
      const platform::DrawingSurface::Batch batch(p->Surface());
      simulator::StampingCanvas canvas(p->Surface());
      simulator::DrawStoredLayer(*model_, selection_, canvas);
      // In the fire settings the network and the evacuees belong to the stored image.
      if (model_->SimState == simulator::SimStage::FireSettings) {
        // The image is kept after the stored layer and before the road and the tokens, so the kept
        // image holds neither of them.
        runStart_.Keep(*model_, p->Surface());
        simulator::DrawRoad(*model_, canvas, simulator::MapPicture::Map, 0, 0);
        simulator::DrawToken(*model_, canvas, simulator::MapPicture::Map, p->Surface().FontSize());
      } else {
        runStart_.Forget();
      }
    }
    // The building looks and boxes are remembered only from a whole image. Later partial redraws
    // use them to find which pieces changed and to draw those pieces.
    if (whole) simulator::RememberBuildingView(*model_, p->PictureWidth(), p->PictureHeight(), storedView_);
    // Each overview that is visible is copied again from the new image.
    if (Picture3->isVisible()) CopyMapToOverview(*Picture3, simulator::MapPicture::InlineOverview);
    if (form2_ && form2_->isVisible()) CopyMapToOverview(*form2_->Picture2, simulator::MapPicture::OverviewWindow);
    p->Surface().SetAutoRedraw(false);
    p->Refresh();
  } catch (const std::exception& e) {
    // A picture too large for a second layer: the map stays as it was drawn so far.
    storedView_ = {};
    runStart_.Forget();
    p->Surface().SetAutoRedraw(false);
    prompter_->MsgBox(std::string("地図を描画できません！\r\n") + platform::ExceptionText(e), platform::MsgButtons::OK,
                      platform::MsgIcon::Exclamation, "注意！");
  }
}

// The stored piece surface is made again only when the map's size changes. A null QImage, which is
// how a failed allocation shows, throws kPictureTooLarge to DrawPicture's catch.
void MapView::RedrawPieces(const std::vector<QRect>& areas) {
  platform::DrawingSurface& surface = Picture1->Surface();
  // The piece is drawn at its own place on a picture of the map's size kept
  // for this, so every shape falls on the same pixels as in a full redraw.
  if (!pieceSurface_ || pieceSurface_->PictureWidth() != surface.PictureWidth() ||
      pieceSurface_->PictureHeight() != surface.PictureHeight()) {
    pieceSurface_.reset();
    QImage image(surface.PictureWidth(), surface.PictureHeight(), QImage::Format_RGB32);
    if (image.isNull()) throw std::runtime_error(platform::kPictureTooLarge);
    auto fresh = std::make_unique<platform::DrawingSurface>();
    fresh->SetImage(std::move(image));
    pieceSurface_ = std::move(fresh);
  }
  platform::DrawingSurface& piece = *pieceSurface_;
  piece.SetFontSize(surface.FontSize());
  piece.SetAutoRedraw(true);
  // Each piece as a clear picture has it: the background colour under the
  // background picture.
  const common::Rgb back = surface.BackColor();
  for (const QRect& area : areas) {
    // Each area starts as the background colour with the background picture drawn at an offset of
    // minus the area's corner. For an area at (100, 50), the picture's pixel (100, 50) lands at
    // (0, 0) of the clear image.
    QImage clear(area.size(), QImage::Format_RGB32);
    if (clear.isNull()) throw std::runtime_error(platform::kPictureTooLarge);
    clear.fill(QColor(back.r, back.g, back.b));
    if (!surface.Picture().isNull()) {
      QPainter painter(&clear);
      painter.drawImage(-area.left(), -area.top(), surface.Picture());
    }
    piece.StretchFrom(clear, clear.rect(), area, platform::StretchMode::Halftone);
  }
  // One pass over the shapes draws all pieces.
  {
    // All areas are drawn in one pass over the stored layer. PieceCanvas limits the drawing to the
    // areas and uses the remembered building boxes and looks.
    const platform::DrawingSurface::Batch batch(piece);
    simulator::StampingCanvas canvas(piece);
    simulator::PieceCanvas pieceCanvas(canvas, areas);
    pieceCanvas.UseBuildingBoxes(&storedView_.Boxes);
    simulator::DrawStoredLayer(*model_, selection_, pieceCanvas, &storedView_.Looks);
  }
  const OneNotice notice(surface);
  // Copies each redrawn area back to the same place on the map. With the single notice, the box
  // repaints once.
  for (const QRect& area : areas) surface.StretchFrom(piece.Image(), area, area, platform::StretchMode::Halftone);
}

// Picture1's position is minus the scroll offset. At (-1000, -100), with an 800×600 viewport and a
// 1500×900 picture, the shown area is (1000, 100) with a size of 500×600 after clipping to the
// picture.
QRect MapView::ShownArea() const {
  return QRect(-Picture1->x(), -Picture1->y(), Picture2->width(), Picture2->height())
      .intersected(QRect(0, 0, Picture1->PictureWidth(), Picture1->PictureHeight()));
}

void MapView::FollowView() {
  // Not while redrawing is held back (the overview's click moves the map
  // across in two steps): the paint layer would be drawn without the map's marks.
  if (tokensStamped_.isNull() || Picture1->Surface().AutoRedraw() || model_ == nullptr ||
      model_->RedrawEnabled != kTrue)
    return;
  const QRect shown = ShownArea();
  // Repaints only once the shown area leaves the area stamped with tokens.
  if (!shown.isEmpty() && !tokensStamped_.contains(shown)) Picture1->Refresh();
}

bool MapView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Scrolling moves Picture1, and the window resizes Picture2. The event is always passed on,
  // never consumed.
  if ((watched == Picture1 || watched == Picture2) && (type == QEvent::Move || type == QEvent::Resize)) FollowView();
  return QObject::eventFilter(watched, event);
}

void MapView::PaintMap() {
  const QRect picture(0, 0, Picture1->PictureWidth(), Picture1->PictureHeight());
  const QRect shown = ShownArea();
  // Spreads the shown area by 256 pixels on each side. For a 1500×900 picture with (200, 100, 800,
  // 600) shown, this gives (0, 0, 1256, 900) after clipping. If it covers the whole picture, or
  // nothing is shown, the stamped area is null and the tokens are stamped everywhere.
  const QRect around = shown.adjusted(-kTokenMargin, -kTokenMargin, kTokenMargin, kTokenMargin).intersected(picture);
  tokensStamped_ = shown.isEmpty() || around == picture ? QRect() : around;
  try {
    const OneNotice notice(Picture1->Surface());
    const platform::DrawingSurface::Batch batch(Picture1->Surface());
    simulator::StampingCanvas canvas(Picture1->Surface(), tokensStamped_.isNull() ? nullptr : &tokensStamped_);
    // The outline uses the building boxes remembered at the last whole redraw.
    selection_.OutlineBoxes = &storedView_.Boxes;
    simulator::DrawMapPaintLayer(*model_, selection_, canvas);
    evacuation_->PaintMap(canvas, Picture1->Surface().FontSize());
  } catch (const std::exception&) {
    // No room for the paint layer: the stored image alone is shown.
  }
  // The distances of the marked cell under the cursor follow the map's repaints.
  heatDistances_->Present(simulator::HeatDistanceStateOf(*model_, selection_, DataShown()));
}

void MapView::PaintOverview(platform::PictureBox& overview, simulator::MapPicture kind) {
  try {
    simulator::StampingCanvas canvas(overview.Surface());
    simulator::DrawOverviewPaintLayer(*model_, canvas, kind);
    evacuation_->PaintOverview(canvas, kind, overview.Surface().FontSize());
  } catch (const std::exception&) {
    // No room for the paint layer: the copy alone is shown.
  }
}

// Clears the target and stretches the whole stored map image into its size. Automatic redraw is
// then turned off, so the paint layer goes over the copy and not into it. For the overview window
// the Paint callback is set again; it captures the target by reference.
void MapView::CopyMapToOverview(platform::PictureBox& target, simulator::MapPicture kind) {
  target.Surface().SetAutoRedraw(true);
  target.Surface().Cls();
  const QImage& source = Picture1->Surface().Image();
  target.Surface().StretchFrom(source, source.rect(), QRect(0, 0, target.PictureWidth(), target.PictureHeight()),
                               platform::StretchMode::Halftone);
  target.Surface().SetAutoRedraw(false);
  if (kind == simulator::MapPicture::OverviewWindow)
    target.Paint = [this, &target] { PaintOverview(target, simulator::MapPicture::OverviewWindow); };
  target.Refresh();
}

// Repaints only the paint layers over the stored images; nothing is drawn into the stored images.
void MapView::RepaintPictures() {
  Picture1->Refresh();
  if (Picture3->isVisible()) Picture3->Refresh();
  if (form2_ && form2_->isVisible()) form2_->Picture2->Refresh();
}

// Before the window manager adds a frame, frameGeometry equals the window's size, so an allowance
// for the decoration is added. The fit and its scale then follow from that outer size.
void MapView::SetPic() {
  if (!form2_) return;
  form2_->setWindowTitle(
      Q("全体図　　火災延焼シミュレーションVarmo Ver" + Version() + " ( " + model_->DataName + " )"));
  QSize outer = form2_->frameGeometry().size();
  if (outer == form2_->size()) outer += QSize(kDecorationWidth, kDecorationHeight);
  const simulator::OverviewFit fit =
      simulator::OverviewWindowFit(outer.width(), outer.height(), Picture1->PictureWidth(), Picture1->PictureHeight());
  model_->OverviewWindowScale = fit.scale;
  platform::PictureBox* p = form2_->Picture2;
  p->Surface().SetAutoRedraw(true);
  p->Surface().SetPictureSize(std::max(fit.w, 1), std::max(fit.h, 1));
  p->Surface().Cls();
  const QImage& source = Picture1->Surface().Image();
  p->Surface().StretchFrom(source, source.rect(), QRect(0, 0, p->PictureWidth(), p->PictureHeight()),
                           platform::StretchMode::Halftone);
  // Drawing stays on the stored image: the window shows the copy alone until the next redraw.
  p->Refresh();
  PlaceOverviewFrames();
}

void MapView::OverviewClick(double x, double y, platform::PictureBox& picture, QFrame& frame, double windowScale) {
  // With redrawing disabled, FollowView does nothing while the horizontal value moves, so the map
  // is not repainted between the two steps. Redrawing is enabled again before the vertical step.
  model_->RedrawEnabled = simulator::kFalse;
  const auto h = simulator::OverviewClick(x, frame.width(), picture.PictureWidth(), Picture1->PictureWidth(),
                                          HScroll1->maximum(), windowScale);
  HScroll1->setValue(h.scrollValue);
  model_->RedrawEnabled = kTrue;
  const auto v = simulator::OverviewClick(y, frame.height(), picture.PictureHeight(), Picture1->PictureHeight(),
                                          VScroll1->maximum(), windowScale);
  VScroll1->setValue(v.scrollValue);
  const int b = picture.BorderWidth();
  frame.move(h.frameStart + b, v.frameStart + b);
  // PlaceOverviewFrames sets both frames again from the new scroll values, and then a single
  // FollowView checks the final place.
  PlaceOverviewFrames();
  FollowView();
}

void MapView::Picture3_MouseDown(const platform::MouseArgs& args) {
  // The inline overview passes a window scale of 0.
  OverviewClick(args.x, args.y, *Picture3, *Shape2, 0);
}

void MapView::OverviewWindow_MouseDown(const platform::MouseArgs& args) {
  if (!form2_) return;
  OverviewClick(args.x, args.y, *form2_->Picture2, *form2_->Shape2, model_->OverviewWindowScale);
}

long MapView::SavePictureJpeg(const platform::PictureBox* picture, const fs::path& file, int quality) {
  // Returns 13 when there is no picture or its image is empty, 1 when writing fails, and 0 on
  // success. A quality above 100 is lowered to 100.
  if (!picture || picture->Surface().Image().isNull()) return 13;
  if (quality > 100) quality = 100;
  try {
    picture->Surface().SaveJpeg(file, quality);
  } catch (const std::exception&) {
    return 1;
  }
  return 0;
}

long MapView::SaveSnapshot(std::int32_t minute) {
  std::error_code ec;
  // Errors from making the folder are ignored. A folder that is missing shows up as a failed save
  // instead.
  fs::create_directories(simulator::ResultFiles::OutputFolder(*model_), ec);
  platform::PictureBox* p = Picture1;
  p->Surface().SetAutoRedraw(true);
  simulator::StampingCanvas canvas(p->Surface());
  // The heat distances are drawn into the stored image only for the saved file. The DrawPicture
  // that follows draws the map again without them.
  simulator::DrawCalL(*model_, canvas, simulator::MapPicture::Map);
  p->Surface().SetAutoRedraw(false);
  const fs::path file = simulator::SnapshotPath(*model_, simulator::SnapshotFileName(minute));
  const long status = SavePictureJpeg(p, file, simulator::kMinuteSnapshotQuality);
  DrawPicture();
  ReportSnapshotFailure(status, file);
  return status;
}

void MapView::ReportSnapshotFailure(long status, const fs::path& file) {
  // Once per run: the run goes on, and the same folder would fail at every minute.
  if (status == 0 || snapshotFailureShown_) return;
  snapshotFailureShown_ = true;
  prompter_->MsgBox(
      "画像を保存できません！\r\n" + platform::PathText(file) + "\r\nシミュレーションは画像を保存せずに続けます。",
      platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
}

long MapView::SaveEndSnapshot() {
  std::error_code ec;
  fs::create_directories(simulator::ResultFiles::OutputFolder(*model_), ec);
  // The end picture shows the largest distances reached.
  const bool perMinute = model_->ShowHeatPerMinute;
  const bool maximum = model_->ShowHeatMaximum;
  model_->ShowHeatPerMinute = false;
  model_->ShowHeatMaximum = true;
  DrawPicture();
  platform::PictureBox* p = Picture1;
  p->Surface().SetAutoRedraw(true);
  simulator::StampingCanvas canvas(p->Surface());
  // The burning meshes or buildings are drawn to match the current view.
  if (model_->MeshView == kTrue)
    simulator::DrawBurningMeshes(*model_, canvas);
  else
    simulator::DrawBurningBuildings(*model_, canvas);
  simulator::DrawCalL(*model_, canvas, simulator::MapPicture::Map);
  p->Surface().SetAutoRedraw(false);
  const fs::path file = simulator::SnapshotPath(*model_, std::string(simulator::kEndSnapshotFileName));
  const long status = SavePictureJpeg(p, file, simulator::kEndSnapshotQuality);
  model_->ShowHeatPerMinute = perMinute;
  model_->ShowHeatMaximum = maximum;
  if (hooks_.present) hooks_.present();
  DrawPicture();
  ReportSnapshotFailure(status, file);
  return status;
}

void MapView::PlaceOverviewFrames() {
  const int W = Picture1->PictureWidth();
  const int H = Picture1->PictureHeight();
  const int VW = Picture2->width();
  const int VH = Picture2->height();
  const auto inlineFrame = simulator::OverviewFrame(Picture3->PictureWidth(), Picture3->PictureHeight(), VW, VH, W, H,
                                                    HScroll1->value(), VScroll1->value(), model_->OverviewScale);
  // The inline frame is offset by Picture3's border. The window's frame is placed without a border
  // offset.
  const int b = Picture3->BorderWidth();
  Shape2->setGeometry(inlineFrame.x + b, inlineFrame.y + b, inlineFrame.w, inlineFrame.h);
  if (form2_) {
    platform::PictureBox* p = form2_->Picture2;
    const auto r = simulator::OverviewFrame(p->PictureWidth(), p->PictureHeight(), VW, VH, W, H, HScroll1->value(),
                                            VScroll1->value(), model_->OverviewWindowScale);
    form2_->Shape2->setGeometry(r.x, r.y, r.w, r.h);
  }
}

void MapView::Picture1_MouseDown(const platform::MouseArgs& args) {
  if (!DataShown()) return;
  // No colour, for example for a point off the picture, ignores the click. The evacuation view
  // gets the click first. After that, only a click that changed the selection repaints and
  // presents.
  const auto colour = Picture1->Surface().Point(args.x, args.y);
  if (!colour) return;
  if (evacuation_->MouseDown(args, *colour)) return;
  const auto outcome = simulator::MapClick(*model_, selection_, *colour, args.x, args.y);
  if (outcome != simulator::MapClickOutcome::Changed) return;
  RepaintPictures();
  if (hooks_.present) hooks_.present();
}

void MapView::Picture1_MouseMove(const platform::MouseArgs& args) {
  // Route points being dragged.
  if (model_->SimState == simulator::SimStage::DraggingStart ||
      model_->SimState == simulator::SimStage::DraggingArrival) {
    evacuation_->MouseMove(args);
    return;
  }
  // Before the run has gone on for any minute, the cursor is not followed.
  if (model_->ElapsedMinutes == 0) return;
  // Rounded half to even: 10.5 gives 10, and 11.5 gives 12. The repaint then draws the heat
  // distances for the cell under the cursor.
  selection_.CursorX = static_cast<std::int32_t>(common::RoundHalfEven(args.x));
  selection_.CursorY = static_cast<std::int32_t>(common::RoundHalfEven(args.y));
  Picture1->Refresh();
}

void MapView::Picture1_MouseUp(const platform::MouseArgs& args) {
  if (DataShown()) evacuation_->MouseUp(args);
}

void MapView::HScroll1_Change() {
  const int value = HScroll1->value();
  Picture1->move(-value, Picture1->y());
  // The divisor is kept at least 1. The frame moves in proportion with integer division: a value
  // of 400 on a 2000-pixel map with a 300-pixel overview gives 60, plus the border inline.
  const int W = std::max(Picture1->PictureWidth(), 1);
  if (InWindow()) {
    if (form2_) form2_->Shape2->move(value * form2_->Picture2->PictureWidth() / W, form2_->Shape2->y());
  } else {
    Shape2->move(value * Picture3->PictureWidth() / W + Picture3->BorderWidth(), Shape2->y());
  }
}

void MapView::VScroll1_Change() {
  const int value = VScroll1->value();
  Picture1->move(Picture1->x(), -value);
  // As for the horizontal bar: with an H of at least 1, the frame's y is the value times the
  // overview's height divided by H, plus the border inline.
  const int H = std::max(Picture1->PictureHeight(), 1);
  if (InWindow()) {
    if (form2_) form2_->Shape2->move(form2_->Shape2->x(), value * form2_->Picture2->PictureHeight() / H);
  } else {
    Shape2->move(Shape2->x(), value * Picture3->PictureHeight() / H + Picture3->BorderWidth());
  }
}

}  // namespace varmo
