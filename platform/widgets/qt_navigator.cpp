/*
 * Shows the programs' windows. ShowModal builds a window through its factory, names it and makes
 * it application-modal, then runs a nested event loop that ends when a HideWatcher sees the window
 * hidden or the window is destroyed, so the call returns only once the window has gone. Show hands
 * a window over to Qt, which deletes it on close. Quit sets the flag that makes both show calls do
 * nothing from then on.
 */
#include "platform/widgets/qt_navigator.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/texts/qt_text.h"

namespace platform {

namespace {

// Ends a modal loop when its window is hidden (closed). A minimised window
// stays visible, so it does not end the loop.
class HideWatcher : public QObject {
 public:
  HideWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning false lets the window still handle its own Hide event.
    if (watched == window_ && event->type() == QEvent::Hide && !window_->isVisible()) loop_->quit();
    return false;
  }

 private:
  QWidget* window_;
  QEventLoop* loop_;
};

void Name(QWidget& window, const std::string& name) {
  // A name the factory already gave the window is kept.
  if (window.objectName().isEmpty()) window.setObjectName(ToQString(name));
}

}  // namespace

void QtNavigator::ShowModal(const std::string& name, const WindowFactory& make, QWidget* owner) {
  if (quitting_ || !make) return;
  std::unique_ptr<QWidget> window = make();
  if (!window) return;
  Name(*window, name);
  // Qt::Window is added to the flags so that the reparented window stays a top-level window over
  // its owner rather than becoming a child drawn inside it.
  if (owner != nullptr) window->setParent(owner, window->windowFlags() | Qt::Window);
  window->setWindowModality(Qt::ApplicationModal);
  // The window may delete itself (or go with its owner) while it runs.
  QPointer<QWidget> alive(window.get());
  {
    QEventLoop loop;
    HideWatcher watcher(window.get(), &loop);
    window->installEventFilter(&watcher);
    QObject::connect(window.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    // The loop runs only if show() left the window alive and visible; otherwise no hide or
    // destruction would come to end it.
    if (alive && window->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (alive) window->removeEventFilter(&watcher);
  }
  // A window deleted while it ran must not be deleted again, so the pointer is given up; a live
  // window is deleted here as `window` goes out of scope.
  if (!alive) (void)window.release();
}

void QtNavigator::Show(const std::string& name, const WindowFactory& make) {
  if (quitting_ || !make) return;
  std::unique_ptr<QWidget> window = make();
  if (!window) return;
  Name(*window, name);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // From here Qt owns the window: WA_DeleteOnClose deletes it when it closes.
  window.release()->show();
}

void QtNavigator::Close(QWidget* window) {
  if (window != nullptr) window->close();
}

void QtNavigator::Quit() {
  quitting_ = true;
  QCoreApplication::exit(0);
}

}  // namespace platform
