// The green-area material window (Form4, "緑地データ設定"): the three material
// shares of the cells protected by green-area polygons. Shown modally over the
// main window when trees are chosen; "決定" checks the shares and writes them
// into the model's cell tables, then hides the window so that a later showing
// keeps the texts last confirmed. The close box is refused.
#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "platform/services/prompter.h"
#include "simulator/scenario/model.h"

namespace varmo {

class Form4 : public QDialog {
  Q_OBJECT

 public:
  Form4(simulator::Model& model, platform::Prompter& prompter, QWidget* parent = nullptr);

  // "決定": refuses shares that are not numbers, that do not add up to 1 or
  // that hold no wood; otherwise applies them and hides the window.
  void Command1_Click();
  // Called after accepted shares were written into the model.
  std::function<void()> Confirmed;

  QGroupBox* Frame1;
  QLineEdit *Text1, *Text2, *Text3;
  QPushButton* Command1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}  // Escape does not close the window either

 private:
  simulator::Model& model_;
  platform::Prompter& prompter_;
};

}  // namespace varmo
