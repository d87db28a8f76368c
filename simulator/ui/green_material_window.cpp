// The green-area material window.
#include "simulator/ui/green_material_window.h"

#include <QCloseEvent>
#include <QLabel>

#include "simulator/fire/trees_shielding.h"

namespace varmo {

namespace {

// Puts the text box in the value column at x 150, right-aligned, on the same row y as its caption.
QLineEdit* MakeText(QWidget* parent, const char* name, const char* text, int y) {
  auto* t = new QLineEdit(QString::fromUtf8(text), parent);
  t->setObjectName(name);
  t->setGeometry(150, y, 80, 24);
  t->setAlignment(Qt::AlignRight);
  return t;
}

void MakeLabel(QWidget* parent, const char* caption, int y) {
  auto* l = new QLabel(QString::fromUtf8(caption), parent);
  l->setGeometry(14, y, 130, 24);
}

}  // namespace

// The window is application-modal, has a fixed size and offers only a title and a close box. The
// starting shares 0.5, 0.5 and 0 add up to 1.
Form4::Form4(simulator::Model& model, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent), model_(model), prompter_(prompter) {
  setObjectName("Form4");
  setWindowTitle(QString::fromUtf8("緑地データ設定"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(270, 190);
  Frame1 = new QGroupBox(QString::fromUtf8("仮想材質 (A + B + C = 1)"), this);
  Frame1->setObjectName("Frame1");
  Frame1->setGeometry(10, 8, 250, 124);
  MakeLabel(Frame1, "裸木造率(A)", 24);
  MakeLabel(Frame1, "防火木造率(B)", 56);
  MakeLabel(Frame1, "耐火造率(C)", 88);
  Text1 = MakeText(Frame1, "Text1", "0.5", 24);
  Text2 = MakeText(Frame1, "Text2", "0.5", 56);
  Text3 = MakeText(Frame1, "Text3", "0", 88);
  Command1 = new QPushButton(QString::fromUtf8("決定"), this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(85, 144, 100, 32);
  Command1->setAutoDefault(false);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Form4::Command1_Click() {
  const simulator::GreenMaterialCheck check = simulator::CheckGreenMaterial(
      Text1->text().toStdString(), Text2->text().toStdString(), Text3->text().toStdString());
  // A refused entry keeps the window open with the texts as typed, so the user can correct them.
  if (check.result != simulator::GreenMaterialCheck::Accepted) {
    prompter_.MsgBox(check.warning, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意！");
    return;
  }
  // The shares are written into the model before the window hides and before Confirmed runs, so
  // the callback already sees the new tables.
  simulator::ApplyGreenMaterial(model_, check.a, check.b, check.c);
  hide();
  if (Confirmed) Confirmed();
}

void Form4::closeEvent(QCloseEvent* event) {
  // The close box is refused: the shares are confirmed with "決定".
  if (isVisible())
    event->ignore();
  else
    event->accept();
}

}  // namespace varmo
