// The overview window of the simulator.
#include "simulator/ui/overview_window.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "simulator/ui/main_panels.h"

namespace varmo {

// Builds the window with a "表示" menu whose checkable item starts checked and shows or hides the
// view frame Shape2. Mouse presses on the picture at (10,10) go to PictureMouseDown, and only when
// that is set.
Form2::Form2(QWidget* parent) : QMainWindow(parent, Qt::Window) {
  setObjectName("Form2");
  auto* central = new QWidget(this);
  setCentralWidget(central);
  QMenu* menu = menuBar()->addMenu("表示");
  menu->setObjectName("Menu_Show");
  Menu_Show_AreaLine = menu->addAction("表示範囲枠線を表示");
  Menu_Show_AreaLine->setObjectName("Menu_Show_AreaLine");
  Menu_Show_AreaLine->setCheckable(true);
  Menu_Show_AreaLine->setChecked(true);
  connect(Menu_Show_AreaLine, &QAction::triggered, this, [this] { Menu_Show_AreaLine_Click(); });
  Picture2 = new platform::PictureBox(central);
  Picture2->setObjectName("Picture2");
  Picture2->move(10, 10);
  Picture2->MouseDown = [this](const platform::MouseArgs& a) {
    if (PictureMouseDown) PictureMouseDown(a);
  };
  Shape2 = MakeViewFrame(Picture2, "Shape2");
  resize(520, 440);
}

void Form2::Menu_Show_AreaLine_Click() {
  // The action toggles its own check when triggered by the user; from code, toggle here.
  if (sender() != Menu_Show_AreaLine) Menu_Show_AreaLine->setChecked(!Menu_Show_AreaLine->isChecked());
  // The frame always follows the check, whether the user or code triggered the item.
  Shape2->setVisible(Menu_Show_AreaLine->isChecked());
}

void Form2::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A resize refits the map only while the window is visible and not minimized, and only when
  // SetPic is set.
  if (!isMinimized() && isVisible() && SetPic) SetPic();
}

void Form2::closeEvent(QCloseEvent* event) {
  // Closed is told before the close is accepted, so the main window can set its overview button
  // back. The close is never refused.
  if (Closed) Closed();
  event->accept();
}

}  // namespace varmo
