// The fixture of the simulator's main-window tests, driven offscreen. Prompts
// and dialogs are scripted; any prompt the test did not expect fails it. The
// small district: buildings 1 "A", 2 "B", 3 "L" as 16-pixel squares in cells
// (1,1), (2,1), (3,2) of a 3 × 2 mesh of 20-pixel cells on a 60 × 40 picture.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/dialogs.h"
#include "platform/services/prompter.h"
#include "platform/texts/text.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/overview_window.h"
#include "simulator/view/map_render.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;
using common::Rgb;

constexpr const char* kGreeting = "出火点を指定(建物表示をクリック)して";

// A scripted prompter that can also act while a box is up (as a user could).
class ActingPrompter : public platform::ScriptedPrompter {
 public:
  std::function<void(const std::string& title)> whileAsked;
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    if (whileAsked) whileAsked(title);
    return platform::ScriptedPrompter::MsgBox(text, buttons, icon, title);
  }
};

[[maybe_unused]] void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class Form1Test : public test_support::WindowTest {
 protected:
  // A state folder under program/Data.
  fs::path MakeState(const std::string& dataName, const std::string& state,
                     const std::function<void(sim_fixture::StateFolderBuilder&)>& edit = {}) {
    sim_fixture::StateFolderBuilder b(temp_ / "Data", dataName, state);
    b.WriteNetwork = false;
    if (edit) edit(b);
    return b.Write();
  }
  void Open(const std::string& commandLine = "") { Open(services_, commandLine); }
  void Open(const platform::Services& services, const std::string& commandLine = "") {
    form = std::make_unique<varmo::Form1>(model, services);
    form->Startup(commandLine);
  }
  Rgb Pixel(int x, int y) const { return form->Map->Picture1->Surface().Point(x, y).value_or(Rgb{1, 2, 3}); }
  void ClickMap(int x, int y) { test_support::ClickAt(*form->Map->Picture1, x, y); }
  std::vector<std::string> Items(QComboBox* c) const {
    std::vector<std::string> items;
    for (int k = 0; k < c->count(); ++k) items.push_back(c->itemText(k).toStdString());
    return items;
  }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

}  // namespace
