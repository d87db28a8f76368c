// The help window (Form9): one printed page per step, chosen by CurrentStep
// when the window opens.
#pragma once

#include <QDialog>
#include <optional>

#include "platform/services/services.h"
#include "step_frame/host.h"
#include "store/data_store.h"
#include "wizard/help_pages.h"

class QPushButton;
class QAction;

namespace platform {
class PictureBox;
}

namespace varmodata {

class HelpCanvas;

class Form9 : public QDialog {
  Q_OBJECT

 public:
  Form9(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner);

  // Prints the page of CurrentStep (none for a number outside 0 to 9).
  void Form_Load();

  void Command1_Click();  // "概要を閉じる"
  void Command2_Click();  // "次へ"
  void Command3_Click();  // "前へ戻る"

  int Page() const { return page_; }
  const std::optional<wizard::HelpPage>& PrintedPage() const { return printed_; }

  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  platform::PictureBox* Picture1;
  QAction* Menu_Next;
  QAction* Menu_Close;

 private:
  void Present();
  void DrawSketch();

  store::DataStore& store_;
  const platform::Services& services_;
  WizardHost& host_;
  HelpCanvas* canvas_;
  int page_ = -1;
  std::optional<wizard::HelpPage> printed_;
};

}  // namespace varmodata
