/*
 * Connects the evacuee settings frame to the evacuee editor. List and button signals become editor
 * calls, and Present copies first the window's panel state and then the editor's panel into the
 * widgets. In placement, the map's mouse events go to the editor. Editor results that need the
 * user are settled through the prompter with Settle. Any change is reported through the `changed`
 * callback so that the owner repaints. The presenting_ flag marks Present's own updates, so the
 * start-minute and speed handlers do not write them back into the editor's panel.
 */
#include "simulator/ui/evacuation_view.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include "simulator/scenario/conditions.h"
#include "simulator/ui/prompts.h"
#include "simulator/view/evacuation_drawing.h"

namespace varmo {

namespace {

// Decodes the bytes as UTF-8 and takes the length from size().
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Leaves the box untouched when it already holds exactly these texts in this order, so its current
// item survives a repeated Present. Any difference rebuilds the whole list, which moves the
// selection.
void SetItems(QComboBox* box, const std::vector<std::string>& items) {
  bool same = box->count() == static_cast<int>(items.size());
  for (int k = 0; same && k < box->count(); ++k) same = box->itemText(k) == Q(items[static_cast<std::size_t>(k)]);
  if (same) return;
  box->clear();
  for (const std::string& s : items) box->addItem(Q(s));
}

// Looks the child up by object name, such as "Label20(0)". A name that is not found changes
// nothing.
void ShowChild(QWidget& frame, const char* name, bool visible) {
  if (QWidget* w = frame.findChild<QWidget*>(name)) w->setVisible(visible);
}

}  // namespace

EvacuationView::EvacuationView(simulator::Model& model, platform::Prompter& prompter, EvacuationPanel& frame,
                               std::function<void()> changed)
    : model_(model), prompter_(prompter), frame_(frame), editor_(model), changed_(std::move(changed)) {
  // activated fires only on a choice by the user. The editor takes the list index, not the text.
  QObject::connect(frame_.Combo7, &QComboBox::activated, &frame_, [this](int index) {
    editor_.ChooseNumber(index);
    Changed();
  });
  QObject::connect(frame_.Combo10, &QComboBox::activated, &frame_, [this](int index) {
    editor_.ChooseRouteEntry(index);
    Changed();
  });
  QObject::connect(frame_.Combo9, &QComboBox::activated, &frame_, [this] {
    // The start minute is read from the item text. The list runs 1, 2, … LastMinute, so index k
    // holds k + 1.
    if (!presenting_) editor_.Panel().StartMinute = frame_.Combo9->currentText().toInt();
  });
  QObject::connect(frame_.Combo8, &QComboBox::activated, &frame_, [this] {
    if (!presenting_) editor_.Panel().Speed = frame_.Combo8->currentText().toStdString();
  });
  QObject::connect(frame_.Command9, &QPushButton::clicked, &frame_, [this] {
    Settle(prompter_, editor_, {editor_.Delete()});
    Changed();
  });
  QObject::connect(frame_.Command10, &QPushButton::clicked, &frame_, [this] {
    Settle(prompter_, editor_, {editor_.Save()});
    Changed();
  });
}

void EvacuationView::ResetAfterLoad() { editor_.ResetAfterLoad(); }

bool EvacuationView::ChooseSimulationType(std::int16_t type) {
  return Settle(prompter_, editor_, editor_.ChooseSimulationType(type)) == simulator::EvacueeEvent::Changed;
}

void EvacuationView::Changed() {
  if (changed_) changed_();
}

void EvacuationView::Present(const simulator::PanelState& panel) {
  // Set before any widget change and cleared only at the end, so the handlers above stay silent
  // for the whole method.
  presenting_ = true;
  frame_.setVisible(panel.Frame8.Visible);
  frame_.setEnabled(panel.Frame8.Enabled);
  {
    // The blockers stop the setters below from emitting signals until this block ends.
    const QSignalBlocker b7(frame_.Combo7), b8(frame_.Combo8), b9(frame_.Combo9);
    std::vector<std::string> numbers;
    // The list goes one past the evacuee count: with 3 evacuees it is "1" to "4".
    for (std::int32_t k = 1; k <= model_.EvacueeCount() + 1; ++k) numbers.push_back(std::to_string(k));
    SetItems(frame_.Combo7, numbers);
    std::vector<std::string> starts;
    for (std::int32_t m = 1; m <= simulator::LastMinute(model_); ++m) starts.push_back(std::to_string(m));
    SetItems(frame_.Combo9, starts);
    // EvacuationStartBox is selected only when its minute is in the list; otherwise the previous
    // selection stays.
    const int start = frame_.Combo9->findText(QString::number(model_.EvacuationStartBox));
    if (start >= 0) frame_.Combo9->setCurrentIndex(start);
    // "2" is chosen only when the speed box shows nothing, so a speed already shown is kept.
    if (frame_.Combo8->currentIndex() < 0 || frame_.Combo8->currentText().isEmpty()) {
      const int speed = frame_.Combo8->findText("2");
      if (speed >= 0) frame_.Combo8->setCurrentIndex(speed);
    }
    frame_.Combo7->setEnabled(panel.Combo7.Enabled);
    for (QWidget* w : {static_cast<QWidget*>(frame_.Combo9), static_cast<QWidget*>(frame_.Combo8),
                       static_cast<QWidget*>(frame_.Combo10)})
      w->setVisible(panel.EvacueeDetails.Visible);
    frame_.Command9->setVisible(panel.Command9.Visible);
    frame_.Command10->setVisible(panel.Command10.Visible);
  }
  // This second pass uses the editor's panel after SyncNumbers. Its number list, selection and
  // button visibility replace what the first block set.
  editor_.SyncNumbers();
  const simulator::EvacueePanel& p = editor_.Panel();
  const QSignalBlocker b7(frame_.Combo7), b8(frame_.Combo8), b9(frame_.Combo9), b10(frame_.Combo10);
  SetItems(frame_.Combo7, p.Numbers);
  frame_.Combo7->setCurrentIndex(p.NumberIndex);
  frame_.Combo7->setEnabled(p.NumbersEnabled);
  frame_.Label19->setText(Q(p.BuildingText));
  // A start minute that is not in the list gives index -1, which leaves the box with no current
  // item.
  frame_.Combo9->setCurrentIndex(frame_.Combo9->findText(QString::number(p.StartMinute)));
  frame_.Combo8->setCurrentIndex(frame_.Combo8->findText(Q(p.Speed)));
  // The building number stays with the frame ("未設定" between evacuees);
  // the start minute and the speed show only while an evacuee is set.
  frame_.Label19->setVisible(true);
  ShowChild(frame_, "Label14", true);
  for (const char* name : {"Combo9", "Label20(0)", "Label20(1)", "Combo8", "Label15(0)", "Label15(1)"})
    ShowChild(frame_, name, p.SettingsVisible);
  SetItems(frame_.Combo10, p.Route);
  frame_.Combo10->setCurrentIndex(p.RouteIndex);
  // The route text is written only into an editable box.
  if (frame_.Combo10->isEditable()) frame_.Combo10->setEditText(Q(p.RouteText));
  frame_.Combo10->setVisible(p.RouteVisible);
  ShowChild(frame_, "Label16", p.RouteVisible);
  frame_.Command9->setVisible(p.RouteVisible);
  frame_.Command10->setVisible(p.SaveVisible);
  presenting_ = false;
}

bool EvacuationView::MouseDown(const platform::MouseArgs& args, common::Rgb colour) {
  // Outside placement the click is not handled here, and the window goes on to its fire-start
  // clicks.
  if (!simulator::Placing(model_.SimState)) return false;
  const simulator::EvacueeEvent event = Settle(prompter_, editor_, editor_.MouseDown(colour, args.x, args.y));
  if (event == simulator::EvacueeEvent::NotMine) return false;
  if (event == simulator::EvacueeEvent::Changed) Changed();
  return true;
}

void EvacuationView::MouseMove(const platform::MouseArgs& args) {
  if (editor_.MouseMove(args.x, args.y) == simulator::EvacueeEvent::Changed) Changed();
}

void EvacuationView::MouseUp(const platform::MouseArgs& args) {
  if (editor_.MouseUp(args.x, args.y) == simulator::EvacueeEvent::Changed) Changed();
}

void EvacuationView::PaintMap(simulator::MapCanvas& canvas, double fontPoints) const {
  PaintOverview(canvas, simulator::MapPicture::Map, fontPoints);
}

void EvacuationView::PaintOverview(simulator::MapCanvas& canvas, simulator::MapPicture picture,
                                   double fontPoints) const {
  if (simulator::Placing(model_.SimState))
    simulator::DrawRoad(model_, canvas, picture, editor_.Current() != nullptr ? editor_.Panel().NumberIndex + 1 : 0,
                        editor_.Panel().RouteIndex);
  // Tokens are drawn in every stage except the fire settings.
  if (model_.SimState != simulator::SimStage::FireSettings) simulator::DrawToken(model_, canvas, picture, fontPoints);
}

}  // namespace varmo
