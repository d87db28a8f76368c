// The overview window (Form2): the whole map at a reduced size with a red
// frame around the part the main window's viewport shows; a click moves the view.
#pragma once

#include <QAction>
#include <QFrame>
#include <QMainWindow>
#include <functional>
#include <string>

#include "platform/widgets/picture_box.h"

namespace varmo {

class Form2 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form2(QWidget* parent = nullptr);

  // The fit of the map into the window; the main window copies the map and places the frame.
  std::function<void()> SetPic;
  // The close box: the main window sets its overview button back.
  std::function<void()> Closed;
  std::function<void(const platform::MouseArgs&)> PictureMouseDown;

  void Menu_Show_AreaLine_Click();

  platform::PictureBox* Picture2;
  QFrame* Shape2;
  QAction* Menu_Show_AreaLine;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace varmo
