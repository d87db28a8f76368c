/*
 * Records each Navigator request in order without calling the factory, so no window is ever built
 * or shown. Shown then picks out the names of the ShowModal and Show requests.
 */
#include "platform/services/navigator.h"

namespace platform {

void ScriptedNavigator::ShowModal(const std::string& name, const WindowFactory&, QWidget* owner) {
  requests_.push_back(Request{Kind::ShowModal, name, owner});
}

void ScriptedNavigator::Show(const std::string& name, const WindowFactory&) {
  requests_.push_back(Request{Kind::Show, name, nullptr});
}

void ScriptedNavigator::Close(QWidget* window) { requests_.push_back(Request{Kind::Close, {}, window}); }

void ScriptedNavigator::Quit() {
  requests_.push_back(Request{Kind::Quit, {}, nullptr});
  // Quit is recorded like any other request and also sets the flag QuitRequested reports; later
  // requests are still recorded.
  quit_ = true;
}

std::vector<std::string> ScriptedNavigator::Shown() const {
  std::vector<std::string> names;
  for (const Request& r : requests_) {
    if (r.kind == Kind::ShowModal || r.kind == Kind::Show) names.push_back(r.name);
  }
  return names;
}

}  // namespace platform
