// The new-state-name dialog (Form6): names the folder the edited state is
// saved in and starts the rebuild of the data-change window.
#pragma once

#include <QDialog>

#include "platform/services/services.h"
#include "simulator/scenario/model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace varmo {

class Form5;

class Form6 : public QDialog {
  Q_OBJECT

 public:
  // Proposes "変更" with the first free number in the data set's folder.
  Form6(Form5& owner, const simulator::Model& model, const platform::Services& services);

  void Text1_Change();
  void Command1_Click();  // 決定
  void Command2_Click();  // キャンセル

  QLineEdit* Text1 = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr;
  QPushButton *Command1 = nullptr, *Command2 = nullptr;

 protected:
  // Neither the close box nor Escape closes the dialog while the rebuild runs.
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  bool busy_ = false;
  Form5& owner_;
  platform::Services services_;
};

}  // namespace varmo
