// Feeds hand-made staging folders to the recovery of file sets: a journal of
// any text, sealed with this user's key for the folder or not, with or without
// a sealed lock, in a state folder or a data set's folder beside links that
// lead out of it. Whatever the recovery makes of it, nothing outside the set's
// folder may change: no file, folder or link, and nothing through a link.
//
// Input: byte 0 holds flags (1 seal the journal, 2 seal the lock, 4 the set is
// the data set's folder, 8 no journal at all, 16 seal the journal in the
// previous version's form); the rest is the journal's list.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_set.h"
#include "platform/files/set_journal.h"
#include "platform/files/user_key.h"
#include "store/set_rules.h"
#include "tests/support/crafted_sets.h"

namespace fs = std::filesystem;
namespace sj = platform::set_journal;
using test_support::Put;
using test_support::Snapshot;

namespace {

const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("varmo_recovery_fuzz_" + std::to_string(::getpid()));
    fs::create_directories(r / "state");
    // The fuzzer's own key, not the user's.
    ::setenv("XDG_STATE_HOME", (r / "state").c_str(), 1);
    // The previous version's seals are taken whenever their files were
    // written, so that the journals of that form made here are carried out
    // as they would be before that form's end.
    sj::SetEarlierFormsEndForTesting(std::numeric_limits<std::int64_t>::max());
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned flags = data[0];
  const std::string list(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fs::path run = Root() / "run";
  fs::remove_all(run);
  const fs::path dataSet = run / "base" / "Town";
  const fs::path state = dataSet / "初期状態";
  // The files of a state and what lies around it (the data set's own file, a
  // sibling state, files outside the data set), then links out of the set.
  test_support::LaySetSurroundings(state, run, test_support::SetKind::State);
  Put(state / "交差点.csv", "own");
  fs::create_symlink("../../../outside.txt", state / "x.Ndata");
  fs::create_symlink(run / "outside" / "y.txt", state / "y.Sdata");
  fs::create_symlink(run / "outside" / "new.txt", state / "z.Ndata");
  fs::create_symlink("x.Ndata", state / "w.Ndata");
  fs::create_directory_symlink(run / "outside", dataSet / "変更3");
  const bool inDataSet = (flags & 4) != 0;
  const fs::path set = inDataSet ? dataSet : state;
  const fs::path staging = set / ".varmo-set-2147483646-0-1";
  fs::create_directories(staging);
  // What the list names is staged, as a save would leave it.
  std::optional<std::vector<sj::Entry>> entries = sj::ParseEntries(list);
  if (!entries) entries = sj::ParseEntries(list, false);
  if (entries) {
    for (const sj::Entry& e : entries->size() < 64 ? *entries : std::vector<sj::Entry>{}) {
      if (e.kind == 'F') Put(staging / e.staged, "STAGED");
      if (e.kind == 'R') Put(staging / e.staged / "x.csv", "STAGED");
    }
  }
  const sj::Binding binding =
      sj::BindingOf(*sj::IdentityOf(set), *sj::IdentityOf(staging), staging.filename().string());
  const std::string key = platform::UserKey();
  if ((flags & 8) == 0)
    Put(staging / ".journal", (flags & 16) != 0  ? test_support::EarlierSealedJournal(staging, list)
                              : (flags & 1) != 0 ? sj::SealedJournal(key, binding, list)
                                                 : list);
  if ((flags & 2) != 0) Put(staging / ".lock", sj::LockSeal(key, binding));
  const auto before = Snapshot(run, set);
  const auto outsideLinks = Snapshot(run / "outside", {});
  platform::FileSet::Recover(set, inDataSet ? store::DataSetFolderRule() : store::StateFolderRule(),
                             std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  if (Snapshot(run, set) != before || Snapshot(run / "outside", {}) != outsideLinks) std::abort();
  return 0;
}
