// A key that cannot be used (empty, of the wrong size, readable by others, a
// link, a folder, another user's, its folder writable by others): every save
// that seals its records fails with a message that names the key and no data
// file, and changes nothing; every opening of a state with an interrupted
// save of the user's own refuses with a message that names the key, changes
// nothing and reads nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cores/manual_cores.h"
#include "data_change/change_editor.h"
#include "data_change/rebuild.h"
#include "mesh_division/finish.h"
#include "mesh_division/step5.h"
#include "mesh_properties/step4_opening.h"
#include "outlines/building_file.h"
#include "outlines/finaliser.h"
#include "petri/net_commands.h"
#include "petri/net_files.h"
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/files/user_key.h"
#include "road_network/network_edit.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/set_rules.h"
#include "tests/support/crafted_sets.h"
#include "tests/support/store_fixture.h"
#include "trees/tree_records.h"
#include "wizard/data_sets.h"

namespace {

namespace fs = std::filesystem;

// Pairs a fault's name, used in the trace, with the action that applies it; the action gets both
// the key's folder and the key path, so a fault on the folder and a fault on the key share one
// signature.
struct Spoil {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& key)> spoil;
};

// The faults, each done to a key that was made and used.
std::vector<Spoil> Spoils() {
  // Each action works on a key that Case's constructor has already created, so rename, remove and
  // chmod always find an existing file to change.
  std::vector<Spoil> spoils = {
      {"key empty", [](const fs::path&, const fs::path& key) { platform::AtomicWriteFile(key, ""); }},
      {"key of 31 bytes",
       [](const fs::path&, const fs::path& key) { platform::AtomicWriteFile(key, std::string(31, 'k')); }},
      {"key readable by others", [](const fs::path&, const fs::path& key) { ::chmod(key.c_str(), 0644); }},
      {"key a link",
       [](const fs::path& folder, const fs::path& key) {
         // Moving the real key aside and linking to it keeps the key's bytes intact, so being a
         // link is the only fault.
         fs::rename(key, folder / "elsewhere");
         fs::create_symlink(folder / "elsewhere", key);
       }},
      {"key a folder",
       [](const fs::path&, const fs::path& key) {
         // The file is removed first because create_directory cannot replace an existing file at
         // the same path.
         fs::remove(key);
         fs::create_directory(key);
       }},
      {"folder writable by others", [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0777); }},
  };
  // Only root may hand a file to uid 1, so this fault is added only when the effective uid is 0:
  // an ordinary run tries six faults and a root run seven. The (void)! discards chown's result.
  if (::geteuid() == 0)
    spoils.push_back(
        {"key another user's", [](const fs::path&, const fs::path& key) { (void)!::chown(key.c_str(), 1, 1); }});
  return spoils;
}

// The state's folder and the key, under a root of their own.
struct Case {
  // All of home, base and other live under this temporary root, and whole-root snapshots cover
  // everything a save or opening could touch.
  store_fixture::TempDir root;
  // Optional so that it can be emplaced in the constructor body, after root exists, since its path
  // is taken from root.
  std::optional<test_support::ScopedStateHome> home;
  store::DataStore s;
  // A simulator model that mirrors s; the data-change rebuild and reset cases start from it.
  simulator::Model loaded;
  fs::path key;

  // The home is set before the data set is written and before the key is made.
  Case() {
    home.emplace(root.Path() / "home");
    s = store_fixture::SmallDataSet(root.Path() / "base");
    s.ImageType = ".png";
    s.BackgroundPath = s.StateFolder / "背景.png";
    store_fixture::WriteAll(s);
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // Writes a real 8 x 6 picture at the background path, so the state has a readable .png.
    picture.save(QString::fromStdString(s.BackgroundPath.string()));
    // Another data set's building file, for step 3 to take over.
    fs::create_directories(root.Path() / "other");
    // The copy is made before any fault, so the take-over case always has a valid building file to
    // pick.
    fs::copy_file(s.StateFolder / "建物＿形態.csv", root.Path() / "other" / "建物＿形態.csv");
    // This assignment copies only the DistrictTables part of s; the path and name fields outside
    // that part are copied one by one below.
    static_cast<common::DistrictTables&>(loaded) = s;
    loaded.StatusFilePath = s.StatusFilePath;
    loaded.StateFolder = s.StateFolder;
    loaded.BaseFolder = s.BaseFolder;
    loaded.DataName = s.DataName;
    loaded.StateName = s.StateName;
    (void)platform::UserKey();
    key = platform::UserStateFolder() / "file-set.key";
  }
  // The key's parent is passed as the folder, so "folder writable by others" changes the folder
  // that holds the key.
  void SpoilKey(const Spoil& spoil) { spoil.spoil(key.parent_path(), key); }
};

// The paths that differ between two snapshots, for a short failure message.
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  // Changed or added paths are listed after a space and removed ones after " -"; identical
  // snapshots give "". Example: before {a:1}, after {a:2, b:3} gives " a b".
  std::string changed;
  for (const auto& [path, bytes] : after)
    if (!before.contains(path) || before.at(path) != bytes) changed += " " + path;
  for (const auto& [path, bytes] : before)
    if (!after.contains(path)) changed += " -" + path;
  return changed;
}

// What a message must say of a key fault: the key, and no data file.
void ExpectNamesTheKeyAlone(const std::string& text, const fs::path& key) {
  // The key must appear as PathText renders it. Any data-file extension anywhere in the text
  // counts as naming a data file.
  EXPECT_NE(text.find(platform::PathText(key)), std::string::npos) << text;
  for (const char* dataFile : {".csv", ".Sdata", ".Ndata", ".bmp", ".png"})
    EXPECT_EQ(text.find(dataFile), std::string::npos) << text;
}

// Every fault is tried against every save, each pair on a fresh Case so that no fault or partial
// write carries over.
TEST(UnusableKey, EverySaveNamesTheKeyAndNoDataFileAndChangesNothing) {
  // Each save returns the message the user is shown, empty when it saved.
  using Save = std::function<std::string(Case&)>;
  // Turns a DataFileError into the message the user sees; a save that returns normally gives "",
  // meaning it saved, and any other exception escapes and fails the test.
  auto dataFileError = [](const std::function<void()>& save) {
    try {
      save();
    } catch (const store::DataFileError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::vector<std::pair<const char*, Save>> saves = {
      {"step 3: the outlines finalised",
       [&](Case& c) { return dataFileError([&] { (void)outlines::FinaliseOutlines(c.s, std::nullopt); }); }},
      {"step 3: a building deleted",
       [&](Case& c) {
         return dataFileError([&] { outlines::WriteBuildingFileAs(c.s.StateFolder, "建物＿形態.csv", c.s); });
       }},
      {"step 3: another data set's file taken over",
       [&](Case& c) {
         const fs::path other = c.root.Path() / "other" / "建物＿形態.csv";
         return dataFileError([&] { (void)outlines::TakeOverBuildingFile(c.s.StateFolder, other); });
       }},
      {"step 5: the division",
       [&](Case& c) {
         return dataFileError([&] { (void)mesh_division::FinishDivision(c.s, c.s.PixelsPerMetre, c.s.StateFolder); });
       }},
      {"step 8: the network",
       [&](Case& c) { return dataFileError([&] { (void)road_network::SaveRoadNetwork(c.s); }); }},
      {"step 8: the evacuees", [&](Case& c) { return dataFileError([&] { road_network::SaveEvacuees(c.s); }); }},
      {"step 8: the Petri net",
       [](Case& c) {
         // The Petri-net save reports through notices rather than an exception, so the notice
         // texts are joined and returned only when saved is false.
         const petri::SaveOutcome saved = petri::SaveNet(c.s, nullptr);
         std::string text;
         for (const common::Notice& n : saved.said.Notices) text += n.Text;
         return saved.saved ? std::string() : text;
       }},
      {"the data change's rebuild",
       [](Case& c) {
         const data_change::ChangeEditor editor(c.loaded);
         // The rebuild reports through notices as well; they count as the message only when the
         // outcome is Failed.
         const data_change::RebuildResult r = data_change::ChangeData(c.loaded, editor.Tables(), "変更1", {});
         std::string text;
         for (const common::Notice& n : r.said.Notices) text += n.Text;
         return r.outcome == data_change::RebuildOutcome::Failed ? text : std::string();
       }},
  };
  for (const Spoil& spoil : Spoils()) {
    for (const auto& [name, save] : saves) {
      SCOPED_TRACE(std::string(name) + ", " + spoil.name);
      Case c;
      c.SpoilKey(spoil);
      // The snapshot is taken after the fault, so only the save's own changes are compared.
      const auto before = test_support::Snapshot(c.root.Path());
      const std::string said = save(c);
      // An ASSERT inside these loops returns from the whole test, so the first save that succeeds
      // ends the run at that pair.
      ASSERT_FALSE(said.empty()) << "saved";
      ExpectNamesTheKeyAlone(said, c.key);
      EXPECT_EQ(Changes(before, test_support::Snapshot(c.root.Path())), "");
    }
  }
}

// The step-8 network save killed after its commit point, the first file in
// place: its staging folder holds what the other files get.
void LeaveAPendingSave(Case& c) {
  // Every intersection's X moves by 1, so the network save has different content to write.
  store::DataStore changed = c.s;
  // Intersections are numbered from 1 to IntersectionCount.
  for (std::int32_t n = 1; n <= changed.IntersectionCount; ++n) changed.Intersections[n].X += 1;
  // Static, so the search runs once per test run: later calls start at the step already found and
  // usually need a single attempt.
  static int committed = -1;  // the first step past the commit point, found once
  // For each k, the state is rewritten, the save is killed after k steps, and the state folder is
  // searched for a .journal. A journal marks the kill as past the commit point; otherwise the
  // attempt is recovered and k grows. The loop ends only when some k leaves a journal.
  for (int k = std::max(committed, 0);; ++k) {
    // Rewriting each round restores the unchanged files before the next attempt.
    store_fixture::WriteAll(c.s);
    platform::FileSet::StopAfterStepsForTesting(k);
    try {
      (void)road_network::SaveRoadNetwork(changed);
    } catch (const platform::SimulatedKill&) {
    }
    // -1 turns the stop off again, so saves later in the test run to the end.
    platform::FileSet::StopAfterStepsForTesting(-1);
    for (const auto& e : fs::directory_iterator(c.s.StateFolder))
      if (fs::exists(e.path() / ".journal")) committed = k;
    if (committed == k) return;
    (void)platform::FileSet::Recover(c.s.StateFolder, store::StateFolderRule(),
                                     std::chrono::steady_clock::now() + std::chrono::seconds(1));
  }
}

// The state now holds an interrupted save of the user's own, plus a fault; every opening must
// refuse, name the key, read nothing and write nothing.
TEST(UnusableKey, EveryOpeningBesideAnInterruptedSaveNamesTheKeyAndReadsNothing) {
  // Each opening of the state returns the refusal it gives (empty when it
  // read the state) and whether it read anything.
  struct Result {
    std::string refusal;
    bool read = false;
  };
  using Open = std::function<Result(Case&)>;
  // Only the paths and the data name are set, so a BuildingCount still at 0 afterwards shows that
  // nothing was read.
  auto fresh = [](const Case& c) {
    store::DataStore s;
    s.StatusFilePath = c.s.StatusFilePath;
    s.StateFolder = c.s.StateFolder;
    s.BaseFolder = c.s.BaseFolder;
    s.DataName = c.s.DataName;
    return s;
  };
  auto notices = [](const std::vector<common::Notice>& said) {
    std::string text;
    for (const common::Notice& n : said) text += n.Text;
    return text;
  };
  const std::vector<std::pair<const char*, Open>> openings = {
      {"the data program's opening",
       [](Case& c) {
         store::DataStore s;
         // This opening starts from the status file path alone, with an empty store.
         const std::optional<std::string> refusal = wizard::OpenDataSet(s, c.s.StatusFilePath).problem;
         return Result{refusal.value_or(""), s.BuildingCount > 0};
       }},
      {"step 4",
       [&](Case& c) {
         store::DataStore s = fresh(c);
         // Step 4 reports its refusal through busy rather than problem.
         const mesh_properties::Step4Opening o = mesh_properties::OpenStep4(s, [] { return true; });
         return Result{o.busy.value_or(""), s.BuildingCount > 0};
       }},
      {"step 5",
       [&](Case& c) {
         store::DataStore s = fresh(c);
         return Result{mesh_division::OpenStep5(s).problem.value_or(""), s.BuildingCount > 0};
       }},
      {"step 6",
       [&](Case& c) {
         store::DataStore s = fresh(c);
         return Result{cores::OpenStep6(s).problem.value_or(""), s.BuildingCount > 0};
       }},
      {"step 7",
       [&](Case& c) {
         store::DataStore s = fresh(c);
         return Result{trees::OpenStep7(s).problem.value_or(""), s.BuildingCount > 0};
       }},
      {"step 8",
       [&](Case& c) {
         store::DataStore s = fresh(c);
         const road_network::OpenResult o = road_network::OpenNetwork(s);
         // Step 8 also counts as having read if any intersection was loaded.
         return Result{o.problem.value_or(""), s.BuildingCount > 0 || s.IntersectionCount > 0};
       }},
      {"the Petri-net read",
       [](Case& c) {
         store::PetriNet net;
         try {
           // Refusal arrives as a DataFileError; places loaded before the throw count as read, and
           // returning without a throw counts as having opened and read.
           petri::ReadNetFiles(net, c.s.StateFolder / c.s.DataName);
         } catch (const store::DataFileError& e) {
           return Result{e.what(), net.PlaceCount > 0};
         }
         return Result{"", true};
       }},
      {"the simulator's load",
       [&](Case& c) {
         simulator::Model model;
         const simulator::LoadResult r = simulator::LoadDataFolder(model, c.s.StatusFilePath);
         // Notices count as the refusal only when the load did not succeed.
         return Result{r.Succeeded() ? "" : notices(r.Notices), model.BuildingCount > 0};
       }},
      {"the data change's reset from the state",
       [](Case& c) {
         // A model with no buildings, so any change in EditBuildingCount after ResetFrom shows the
         // state was read.
         simulator::Model empty = c.loaded;
         empty.SizeBuildings(0);
         data_change::ChangeEditor editor(empty);
         const std::int32_t before = editor.Tables().EditBuildingCount;
         const auto reset = editor.ResetFrom(c.s.StateFolder, c.s.BackgroundPath, c.s.ImageType);
         return Result{reset.refusal.value_or(""), editor.Tables().EditBuildingCount != before};
       }},
  };
  for (const Spoil& spoil : Spoils()) {
    for (const auto& [name, open] : openings) {
      SCOPED_TRACE(std::string(name) + ", " + spoil.name);
      Case c;
      // The pending save is made while the key is still good; the fault comes after, so it is the
      // only thing wrong at opening.
      LeaveAPendingSave(c);
      c.SpoilKey(spoil);
      const auto before = test_support::Snapshot(c.root.Path());
      const Result r = open(c);
      // Checked before the ASSERT below, so a read is reported even when the refusal is missing.
      EXPECT_FALSE(r.read);
      ASSERT_FALSE(r.refusal.empty()) << "opened";
      EXPECT_NE(r.refusal.find(platform::PathText(c.key)), std::string::npos) << r.refusal;
      // The state folder is named as a folder, never as a file.
      EXPECT_EQ(r.refusal.find("ファイル「" + platform::PathText(c.s.StateFolder) + "」"), std::string::npos)
          << r.refusal;
      EXPECT_EQ(Changes(before, test_support::Snapshot(c.root.Path())), "");
    }
  }
}

}  // namespace
