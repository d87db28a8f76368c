// The new-state-name dialog (Form6).
#include "data_change/ui/new_state_dialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "data_change/new_state_name.h"
#include "data_change/ui/data_change_window.h"
#include "platform/texts/qt_text.h"

namespace varmo {

using platform::ToQString;

Form6::Form6(Form5& owner, const simulator::Model& model, const platform::Services& services)
    : QDialog(&owner), owner_(owner), services_(services) {
  setObjectName("Form6");
  setWindowTitle(ToQString("データ保存フォルダ名設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(420, 150);
  Label2 = new QLabel(ToQString("※データを保存するフォルダの名前を入力して下さい。"), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(16, 12, 390, 20);
  Text1 = new QLineEdit(this);
  Text1->setObjectName("Text1");
  Text1->setGeometry(16, 38, 388, 26);
  Label1 = new QLabel(ToQString("(\\ / : * ? < > |  の文字は使えません)"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(16, 70, 390, 20);
  Command1 = new QPushButton(ToQString("決定"), this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(100, 104, 100, 32);
  Command2 = new QPushButton(ToQString("キャンセル"), this);
  Command2->setObjectName("Command2");
  Command2->setGeometry(220, 104, 100, 32);
  connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  Text1->setText(ToQString(data_change::ProposeStateName(model.BaseFolder, model.DataName)));
  Text1_Change();
}

void Form6::Text1_Change() { Command1->setEnabled(data_change::StateNameAccepted(Text1->text().toStdString())); }

void Form6::Command1_Click() {
  const std::string name = Text1->text().toStdString();
  if (!data_change::StateNameAccepted(name)) return;
  // The dialog is disabled while the name is checked (a second press must not
  // start another rebuild), so that a refused or cancelled name can be typed
  // again; once the writing begins it is hidden and the data-change window
  // shows the progress.
  setEnabled(false);
  busy_ = true;
  bool writing = false;
  const data_change::RebuildOutcome outcome = owner_.ChangeData(name, [this, &writing] {
    writing = true;
    hide();
  });
  busy_ = false;
  setEnabled(true);
  switch (outcome) {
    case data_change::RebuildOutcome::Done:
      owner_.FinishApplied();
      services_.navigator.Close(this);
      return;
    case data_change::RebuildOutcome::Cancelled:
      // Another name, please: the box is emptied, which disables "決定".
      Text1->clear();
      break;
    case data_change::RebuildOutcome::Failed:
      // The write failed after the dialog went: back to the edits, which stay.
      if (writing) services_.navigator.Close(this);
      break;
    case data_change::RebuildOutcome::Refused:
    case data_change::RebuildOutcome::Asked:  // answered in ChangeData
      break;
  }
}

void Form6::Command2_Click() {
  if (!busy_) services_.navigator.Close(this);
}

void Form6::reject() {
  if (!busy_) QDialog::reject();
}

void Form6::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace varmo
