// Menus and control arrays of both programs found by their names: every menu
// and every menu item with a caption carries its name, and an indexed control
// is named "Name(index)" in both programs alike.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "outlines/ui/outline_step.h"
#include "road_network/ui/network_step.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/ui/overview_window.h"
#include "store/data_store.h"
#include "tests/support/recording_host.h"
#include "tests/support/window_test.h"
#include "trees/ui/tree_step.h"
#include "wizard/ui/background_step.h"
#include "wizard/ui/help_window.h"
#include "wizard/ui/start_screen.h"

namespace {

// The data-program windows share the store and the recording host. Only the simulator's main
// window takes the model, and the overview window takes none of them.
class MenuNamesTest : public test_support::WindowTest {
 protected:
  store::DataStore store;
  simulator::Model model;
  test_support::RecordingHost host;
};

// Every action of the menu bars with a visible caption, and every menu, lacking
// an object name: their captions.
std::vector<std::string> Unnamed(const QWidget& window) {
  // Collects the caption of each item found without a name, so a failing check lists exactly which
  // items lack one.
  std::vector<std::string> unnamed;
  // A std::function holds the lambda so that it can call itself for each submenu's actions.
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    for (const QAction* a : actions) {
      // Separators and actions whose caption is blank after trimming are skipped; only items a
      // user can read must be named.
      if (a->isSeparator() || a->text().trimmed().isEmpty()) continue;
      // For an action that opens a submenu, the name is looked for on its QMenu rather than on the
      // action. A named submenu therefore passes even when its action has no name.
      const QObject* named = a->menu() ? static_cast<const QObject*>(a->menu()) : a;
      if (named->objectName().isEmpty()) unnamed.push_back(a->text().toStdString());
      if (a->menu()) walk(a->menu()->actions());
    }
  };
  // findChildren searches recursively by default, so menu bars anywhere under the window are
  // walked, not just a direct child.
  for (const QMenuBar* bar : window.findChildren<QMenuBar*>()) walk(bar->actions());
  return unnamed;
}

TEST_F(MenuNamesTest, MenusAndControlArraysAreFoundByName) {
  struct Case {
    const char* window;
    std::function<std::unique_ptr<QWidget>()> make;
    std::vector<const char*> menus;  // QMenu or QAction names
    std::vector<const char*> options;
  };
  // Each case pairs a window label with a factory that builds the window from the fixture's
  // members. The expected names include indexed ones such as "Option1(3)" and "Menu_CC(4)", which
  // check the "Name(index)" form used for control arrays in both programs.
  const Case cases[] = {
      {"data program start",
       [&] { return std::make_unique<varmodata::Form1>(store, services_, host); },
       {"Menu_File", "Menu_File_New", "Menu_File_OpenD", "Menu_File_Others(0)", "Menu_File_AutoRun1",
        "Menu_File_AutoRun2", "Menu_File_End", "Menu_Help"},
       {"Option1(0)", "Option1(2)", "Option2(0)", "Option2(3)"}},
      {"step 2",
       [&] { return std::make_unique<varmodata::Form2>(store, services_, host, nullptr); },
       {"Menu_File", "Menu_File_New", "Menu_File_Open", "Menu_File_Save", "Menu_File_End", "Menu_Back", "Menu_Next",
        "Menu_Help"},
       {"Option1(0)", "Option1(3)"}},
      {"step 3",
       [&] { return std::make_unique<varmodata::Form3>(store, services_, host, nullptr); },
       {"Menu_File", "Menu_File_Open", "Menu_File_End", "Menu_Edit", "Menu_Edit_Joint", "Menu_Edit_Delete",
        "Menu_Edit_Clear", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)", "Option1(3)"}},
      {"step 4",
       [&] { return std::make_unique<varmodata::Form4>(store, services_, host); },
       {"Menu_File", "Menu_File_Save", "Menu_File_Exit", "Menu_Edit", "Menu_Image_Large", "Menu_Image_Min",
        "Menu_Edit_Create", "Menu_Edit_Reset", "Menu_Edit_Fix", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)", "Option2(0)"}},
      {"step 5",
       [&] { return std::make_unique<varmodata::Form5>(store, services_, host); },
       {"Menu_File", "Menu_File_Exit", "Menu_Edit", "Menu_Image_Large", "Menu_Image_Min", "Menu_Edit_CutAll",
        "Menu_Edit_Cut", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)", "Option1(1)"}},
      {"step 6",
       [&] { return std::make_unique<varmodata::Form6>(store, services_, host); },
       {"Menu_File", "Menu_File_Exit", "Menu_Edit", "Menu_Image_Large", "Menu_Image_Min", "Menu_Edit_Core1",
        "Menu_Edit_Core2", "Menu_Edit_Transfer", "Menu_Edit_Create", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)"}},
      {"step 7",
       [&] { return std::make_unique<varmodata::Form7>(store, services_, host); },
       {"Menu_File", "Menu_File_Exit", "Menu_Edit", "Menu_Image_Large", "Menu_Image_Minimum", "Menu_Edit_Delete",
        "Menu_Edit_Clear", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)", "Option1(1)"}},
      {"step 8",
       [&] { return std::make_unique<varmodata::Form8>(store, services_, host); },
       {"Menu_File", "Menu_File_Exit", "Menu_Edit", "Menu_Image_Large", "Menu_Image_Minimum", "Menu_View",
        "Menu_View_S", "Menu_View_R", "Menu_View_SZ", "Menu_View_P", "Menu_Back", "Menu_Next", "Menu_Help"},
       {"Option1(0)", "Option1(3)", "Option2(0)"}},
      {"help",
       [&] { return std::make_unique<varmodata::Form9>(store, services_, host, nullptr); },
       {"Menu_Next", "Menu_Close"},
       {}},
      {"simulator",
       [&] { return std::make_unique<varmo::Form1>(model, services_); },
       {"Menu_File",
        "Menu_File_Open",
        "Menu_File_Others(0)",
        "Menu_Edit",
        "Menu_Edit_Reset",
        "Menu_Edit_FConfigSave",
        "Menu_Edit_FConfigRead",
        "Menu_Show",
        "Menu_Show_FTime",
        "Menu_Show_AllArea",
        "Menu_Show_CL_Time",
        "Menu_Show_CL_Total",
        "Menu_Check",
        "Menu_CC(0)",
        "Menu_CC(4)",
        "Menu_Check2",
        "Menu_CC2(1)",
        "Menu_Check3",
        "Menu_CC3(1)",
        "Menu_Check4",
        "Menu_CC4(2)",
        "Menu_SimSpeed(0)",
        "Menu_SimSpeed(2)",
        "Menu_Sim_Repeat"},
       {"Option2(0)", "Option3(1)"}},
      {"simulator overview", [&] { return std::make_unique<varmo::Form2>(); }, {"Menu_Show", "Menu_Show_AreaLine"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window);
    // The window is only constructed, never loaded or shown, so the names must already be set when
    // construction ends.
    const std::unique_ptr<QWidget> window = c.make();
    for (const char* name : c.menus) {
      // The object is found by name anywhere under the window. It passes only if it is a QAction
      // or a QMenu, since a menu may carry its name on either.
      const QObject* found = window->findChild<QObject*>(name);
      EXPECT_TRUE(found && (qobject_cast<const QAction*>(found) || qobject_cast<const QMenu*>(found))) << name;
    }
    // Each option name must resolve to a QRadioButton; a widget of another type with that name
    // fails the check.
    for (const char* name : c.options) EXPECT_NE(window->findChild<QRadioButton*>(name), nullptr) << name;
    // Comparing with an empty vector makes any unnamed captioned item or menu fail the case, with
    // its caption shown in the failure output.
    EXPECT_EQ(Unnamed(*window), std::vector<std::string>{});
  }
}

}  // namespace
