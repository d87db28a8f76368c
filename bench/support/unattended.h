// The prompter and file dialogs of a benchmark run with nobody at the screen:
// every question is answered OK, every input box and file dialog cancelled.
// Free of any window class, so the wizard's and the simulator's benchmarks
// can both use it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/services/dialogs.h"
#include "platform/services/prompter.h"

namespace bench_support {

class OkPrompter : public platform::Prompter {
 public:
  platform::MsgResult MsgBox(const std::string&, platform::MsgButtons, platform::MsgIcon, const std::string&) override {
    return platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

class NoDialogs : public platform::FileDialogs {
 public:
  std::optional<std::filesystem::path> OpenFile(const platform::OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> PickFolder(const std::string&, const std::filesystem::path&) override {
    return std::nullopt;
  }
};

}  // namespace bench_support
