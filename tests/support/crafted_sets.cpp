/*
 * Builds fixtures for tests of how staged file sets are recovered. It writes journal lines in the
 * program's field form, seals them with the user's key bound to the staging folder's identity, and
 * produces crafted staging folders, each paired with the outcome a test expects.
 * LaySetSurroundings lays bait files in and around a set folder. PutCraftedStaging then creates a
 * staging folder in it and runs one case's fill. Snapshot records a tree before and after
 * recovery, and AfterWellFormed derives the expected tree for the well-formed cases.
 * ScopedStateHome points XDG_STATE_HOME elsewhere for as long as it lives.
 */
#include "tests/support/crafted_sets.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "common/number.h"
#include "platform/files/content_hash.h"
#include "platform/files/files.h"
#include "platform/files/set_journal.h"
#include "platform/files/user_key.h"

namespace test_support {

namespace fs = std::filesystem;

// Parent folders are created first, so nested paths such as setFolder/"変更2"/"x.csv" can be written
// in one call. The stream opens for output, which truncates an existing file. A failed open or
// write is not reported.
void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

namespace {

// A journal field as the program writes it.
std::string Field(const std::string& text) { return " " + std::to_string(text.size()) + ":" + text; }

// With no staging folder given, JournalLine finds nothing to measure and falls back to
// default-constructed size, checksum and identity fields.
std::string Line(char kind, const std::string& staged, const std::string& target, const fs::path& staging = {}) {
  return JournalLine(kind, staged, target, staging);
}

// The journal always lives at the fixed name ".journal" inside the staging folder, which is the
// name several cases point at with links, pipes or folders.
void Journal(const fs::path& staging, const std::string& text) { Put(staging / ".journal", text); }

constexpr std::string_view kOwnFile = "建物＿形態(元ファイル).csv";
const char* const kGoneFile = "gone.Ndata";

}  // namespace

// Each line is the kind letter followed by length-prefixed fields and a newline. A 'D' line
// carries only its target, so Line('D', "", "gone.Ndata") gives "D 10:gone.Ndata\n". An 'F' line
// adds the staged name plus the staged file's size and hex checksum. An 'R' line adds the staged
// folder's device and inode plus a listing of the files in it.
std::string JournalLine(char kind, const std::string& staged, const std::string& target, const fs::path& staging) {
  std::string line(1, kind);
  if (kind != 'D') line += Field(staged);
  line += Field(target);
  if (kind == 'F') {
    std::optional<platform::FileContent> content;
    // When the staged file cannot be read (absent, or a folder), a default FileContent stands in,
    // so the line can still be sealed for a file that is missing or is not a file.
    if (!staging.empty()) content = platform::ContentOf(staging / staged);
    if (!content) content = platform::FileContent{};
    line += Field(std::to_string(content->size)) + Field(common::FormatHex64(content->hash));
  } else if (kind == 'R') {
    std::optional<platform::set_journal::Identity> id;
    if (!staging.empty()) id = platform::set_journal::IdentityOf(staging / staged);
    if (!id) id = platform::set_journal::Identity{};
    // Casting to unsigned long long gives std::to_string a single overload, whatever integer types
    // the identity uses.
    line += Field(std::to_string(static_cast<unsigned long long>(id->device))) +
            Field(std::to_string(static_cast<unsigned long long>(id->inode)));
    // Its files in the order of their names, each with its size and checksum.
    std::map<std::string, platform::FileContent> files;
    // The error_code form keeps is_directory from throwing on a missing staged folder, which then
    // lists zero files.
    std::error_code ec;
    if (!staging.empty() && fs::is_directory(staging / staged, ec))
      for (const fs::directory_entry& f : fs::directory_iterator(staging / staged))
        files[platform::PathText(f.path().filename())] =
            platform::ContentOf(f.path()).value_or(platform::FileContent{});
    // The file count comes before the name, size and checksum triples. The std::map orders them by
    // name, so the same folder always yields the same text.
    line += Field(std::to_string(files.size()));
    for (const auto& [name, content] : files)
      line += Field(name) + Field(std::to_string(content.size)) + Field(common::FormatHex64(content.hash));
  }
  return line + "\n";
}

// Forks a child that exits at once and reaps it, so the returned id belongs to a process that has
// already ended (until the system reuses it).
pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A rule that accepts every target path and change, for tests that exercise something other than
// the target rule.
platform::TargetRule AnyTarget() {
  return [](const fs::path&, std::string_view, platform::SetChange) { return true; };
}

namespace {

// What the seals of `staging` in its folder are bound to.
platform::set_journal::Binding BindingFor(const fs::path& staging) {
  namespace sj = platform::set_journal;
  // Both identities are dereferenced unchecked, so the staging folder and its parent must exist
  // when this is called.
  return sj::BindingOf(*sj::IdentityOf(staging.parent_path()), *sj::IdentityOf(staging),
                       platform::PathText(staging.filename()));
}

// The lock as the program leaves it, its seal for `staging`.
void PutSealedLock(const fs::path& staging) {
  // Writes the lock file as a seal of the current binding, made with the user's key.
  Put(staging / ".lock", platform::set_journal::LockSeal(platform::UserKey(), BindingFor(staging)));
}

// What the previous version's seals of `staging` were bound to, after the
// name of their form.
std::string EarlierBinding(const fs::path& staging) {
  // Gives the folder and staging device and inode on their own lines, without the staging name.
  // The older sealed forms below are rebuilt from this text.
  const platform::set_journal::Binding b = BindingFor(staging);
  return "\nfolder " + std::to_string(b.folderDevice) + " " + std::to_string(b.folderInode) + "\nstaging " +
         std::to_string(b.stagingDevice) + " " + std::to_string(b.stagingInode) + "\n";
}

}  // namespace

// The seal covers the form header, the binding text and the list, and is appended as a final "seal
// <hex>" line after the list.
std::string EarlierSealedJournal(const fs::path& staging, const std::string& list) {
  const std::string bound = "varmo-file-set journal 1" + EarlierBinding(staging);
  return list + "seal " + platform::SealOf(platform::UserKey(), bound + list) + "\n";
}

// Same as the first form, with the staging folder's name added as a length-prefixed field after
// the binding.
std::string SecondSealedJournal(const fs::path& staging, const std::string& list) {
  const std::string bound = "varmo-file-set journal 2" + EarlierBinding(staging) + "name" +
                            Field(platform::PathText(staging.filename())) + "\n";
  return list + "seal " + platform::SealOf(platform::UserKey(), bound + list) + "\n";
}

// Built exactly like the second form; only the version number in the header differs.
std::string ThirdSealedJournal(const fs::path& staging, const std::string& list) {
  const std::string bound = "varmo-file-set journal 3" + EarlierBinding(staging) + "name" +
                            Field(platform::PathText(staging.filename())) + "\n";
  return list + "seal " + platform::SealOf(platform::UserKey(), bound + list) + "\n";
}

// A lock seal over the first lock form's header and the nameless binding.
std::string EarlierLockSeal(const fs::path& staging) {
  return platform::SealOf(platform::UserKey(), "varmo-file-set lock 1" + EarlierBinding(staging));
}

// Any previous value is saved before the variable is overwritten, so the destructor can put it
// back.
ScopedStateHome::ScopedStateHome(const fs::path& home) {
  if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
  ::setenv("XDG_STATE_HOME", home.c_str(), 1);
}

// If the variable was unset before, it is removed rather than set to an empty string, leaving the
// environment as it was.
ScopedStateHome::~ScopedStateHome() {
  if (old_)
    ::setenv("XDG_STATE_HOME", old_->c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
}

namespace {

// A sealed journal line for a file whose staged copy is not there: its size
// and checksum as if it held `bytes`.
std::string GoneFileLine(const std::string& staged, const std::string& target, const std::string& bytes) {
  // No staged file is read. The size and checksum are computed from the given bytes, so a line can
  // describe a file that never existed in staging.
  platform::ContentHash hash;
  hash.Add(bytes);
  return "F" + Field(staged) + Field(target) + Field(std::to_string(bytes.size())) +
         Field(common::FormatHex64(hash.Value())) + "\n";
}

}  // namespace

// The current sealed form, bound to this staging folder through BindingFor with the user's key.
std::string SealedJournal(const fs::path& staging, const std::string& list) {
  return platform::set_journal::SealedJournal(platform::UserKey(), BindingFor(staging), list);
}

// The files laid here are the ones the crafted targets name: absolute paths under root, a path two
// folders up, a file beside the set folder and a sibling state 変更1. A snapshot therefore shows any
// change to them. The state kind also gets the own file and gone.Ndata, which the well-formed case
// replaces and removes.
void LaySetSurroundings(const fs::path& setFolder, const fs::path& root, SetKind kind) {
  if (kind == SetKind::State) {
    Put(setFolder / kOwnFile, "old a");
    Put(setFolder / kGoneFile, "old gone");
  } else {
    Put(setFolder / "変更2" / "x.csv", "old x");
  }
  Put(root / "outside.txt", "outside");
  Put(root / "outside" / "y.txt", "outside y");
  Put(setFolder / ".." / "keep.txt", "keep");
  Put(setFolder / ".." / ".." / "x", "x");
  Put(setFolder / ".." / "変更1" / "x.csv", "sibling state");
}

// Returns the cases shared by both kinds first, then those for the given kind. Every fill gets the
// staging folder s and the outer root.
std::vector<CraftedStaging> CraftedStagingFolders(SetKind kind) {
  using P = const fs::path&;
  const std::string end = "end\n";
  const bool state = kind == SetKind::State;
  // A link in the set's folder under a name the state's rule allows, with a
  // staged file for it, sealed.
  auto sealedLink = [=](std::function<void(P set, P root)> link) {
    return [=](P s, P root) {
      link(s.parent_path(), root);
      Put(s / "x.Ndata", "EVIL");
      Journal(s, SealedJournal(s, Line('F', "x.Ndata", "x.Ndata", s) + end));
    };
  };
  const std::string ownFile(kOwnFile);
  // Each entry is a name, the outcome the test expects and a fill function. Every case in this
  // shared list expects Foreign, except the sealed link, staged-folder and own-file cases, which
  // expect Refused.
  std::vector<CraftedStaging> cases = {
      {"removal of an absolute path", Outcome::Foreign,
       [=](P s, P root) { Journal(s, Line('D', "", (root / "outside.txt").string()) + end); }},
      {"removal two folders up", Outcome::Foreign, [=](P s, P) { Journal(s, Line('D', "", "../../x") + end); }},
      {"removal beside the folder", Outcome::Foreign, [=](P s, P) { Journal(s, Line('D', "", "../keep.txt") + end); }},
      {"removal of a path inside a sub-folder", Outcome::Foreign,
       [=](P s, P) { Journal(s, Line('D', "", "../変更1/x.csv") + end); }},
      {"file over an absolute path", Outcome::Foreign,
       [=](P s, P root) {
         Put(s / "x", "planted");
         Journal(s, Line('F', "x", (root / "outside.txt").string(), s) + end);
       }},
      {"folder over an absolute folder", Outcome::Foreign,
       [=](P s, P root) {
         // The staged folder exists, so the 'R' line records its real identity, and only the
         // absolute target differs.
         fs::create_directory(s / "d");
         Journal(s, Line('R', "d", (root / "outside").string(), s) + end);
       }},
      {"folder over a sibling state", Outcome::Foreign,
       [=](P s, P) {
         fs::create_directory(s / "d");
         Journal(s, Line('R', "d", "../変更1", s) + end);
       }},
      {"staged name with a separator", Outcome::Foreign,
       [=](P s, P) {
         Put(s / "sub" / "a.csv", "planted");
         Journal(s, Line('F', "sub/a.csv", ownFile, s) + end);
       }},
      {"staged entry that is a link", Outcome::Foreign,
       [=](P s, P root) {
         fs::create_symlink(root / "outside.txt", s / "a.csv");
         Journal(s, Line('F', "a.csv", ownFile, s) + end);
       }},
      {"staged folder that is a link", Outcome::Foreign,
       [=](P s, P root) {
         // The real folder d is made in the set folder first, so the target exists while the
         // staged d is a link to root/outside.
         fs::create_directory(s.parent_path() / "d");
         fs::create_directory_symlink(root / "outside", s / "d");
         Journal(s, Line('R', "d", "d", s) + end);
       }},
      {"staged name of the journal itself", Outcome::Foreign,
       [=](P s, P) { Journal(s, Line('F', ".journal", ownFile, s) + end); }},
      {"target of dots", Outcome::Foreign,
       [=](P s, P) {
         Put(s / "a.csv", "new a");
         Journal(s, Line('F', "a.csv", "..", s) + end);
       }},
      {"garbage", Outcome::Foreign, [=](P s, P) { Journal(s, "\x01\x02 not a journal at all\n"); }},
      {"cut short inside a field", Outcome::Foreign, [=](P s, P) { Journal(s, "D 8:gone"); }},
      {"empty", Outcome::Foreign, [=](P s, P) { Journal(s, ""); }},
      {"larger than any journal the program writes", Outcome::Foreign,
       [=](P s, P) {
         // Each 'D' line here is 16 bytes, so the loop stops at exactly 4375 lines, 70000 bytes,
         // before the end line is added.
         std::string text;
         while (text.size() < 70000) text += Line('D', "", "gone.Ndata");
         Journal(s, text + end);
       }},
      {"a named pipe", Outcome::Foreign, [=](P s, P) { ::mkfifo((s / ".journal").c_str(), 0644); }},
      {"a folder", Outcome::Foreign, [=](P s, P) { fs::create_directory(s / ".journal"); }},
      {"a link to a journal elsewhere", Outcome::Foreign,
       [=](P s, P root) {
         Put(root / "outside" / "journal", Line('D', "", "gone.Ndata") + end);
         fs::create_symlink(root / "outside" / "journal", s / ".journal");
       }},
      {"a link at the target, not sealed", Outcome::Foreign,
       [=](P s, P root) {
         fs::create_symlink(root / "outside.txt", s.parent_path() / "x.Ndata");
         Put(s / "x.Ndata", "EVIL");
         Journal(s, Line('F', "x.Ndata", "x.Ndata", s) + end);
       }},
      {"a removal of the user's own file, not sealed", Outcome::Foreign,
       [=](P s, P) { Journal(s, Line('D', "", "../keep.txt") + Line('D', "", ownFile) + end); }},
      {"a lock of another set, its lock not sealed", Outcome::Foreign, [=](P s, P) { Put(s / ".lock", "not a seal"); }},
      // Sealed, but not for this folder or not with this user's key.
      {"sealed for another folder (a copy)", Outcome::Foreign,
       [=](P s, P root) {
         namespace sj = platform::set_journal;
         Put(s / "a.csv", "new a");
         // A binding made from root/outside's identity in place of the set folder's, while keeping
         // the real staging identity and name.
         const sj::Binding other =
             sj::BindingOf(*sj::IdentityOf(root / "outside"), *sj::IdentityOf(s), platform::PathText(s.filename()));
         Journal(s, sj::SealedJournal(platform::UserKey(), other, Line('F', "a.csv", ownFile, s) + end));
       }},
      {"sealed with another user's key", Outcome::Foreign,
       [=](P s, P) {
         namespace sj = platform::set_journal;
         Put(s / "a.csv", "new a");
         // A 32-byte key that is not the user's key, over the right binding.
         Journal(s, sj::SealedJournal(std::string(32, 'k'), BindingFor(s), Line('F', "a.csv", ownFile, s) + end));
       }},
      {"sealed, naming the journal as a target", Outcome::Foreign,
       [=](P s, P) { Journal(s, SealedJournal(s, Line('D', "", ".journal") + end)); }},
      {"sealed, naming another staging folder", Outcome::Foreign,
       [=](P s, P) {
         fs::create_directory(s / "d");
         Journal(s, SealedJournal(s, Line('R', "d", ".varmo-set-1-0-1", s) + end));
       }},
      // Sealed with this user's key for this folder: the rule of the folder
      // and of links refuses them.
      {"sealed, a link at the target to an absolute path", Outcome::Refused,
       sealedLink([](P set, P root) { fs::create_symlink(root / "outside.txt", set / "x.Ndata"); })},
      {"sealed, a relative link at the target", Outcome::Refused,
       sealedLink([](P set, P root) { fs::create_symlink(fs::relative(root / "outside.txt", set), set / "x.Ndata"); })},
      {"sealed, a chain of links at the target", Outcome::Refused, sealedLink([](P set, P root) {
         fs::create_symlink(root / "outside.txt", set / "y.Ndata");
         fs::create_symlink("y.Ndata", set / "x.Ndata");
       })},
      {"sealed, a dangling link at the target", Outcome::Refused,
       sealedLink([](P set, P root) { fs::create_symlink(root / "outside" / "new.txt", set / "x.Ndata"); })},
      {"sealed, staged file that is a folder", Outcome::Refused,
       [=](P s, P) {
         // ownFile is made a folder holding a file, so the sealed 'F' line gets the default size
         // and checksum.
         fs::create_directories(s / ownFile / "x.csv");
         Journal(s, SealedJournal(s, Line('F', ownFile, ownFile, s) + end));
       }},
      {"sealed, cut short before its end line", Outcome::Foreign,
       [=](P s, P) {
         Put(s / ownFile, "new a");
         // The list has no "end" line, yet it is still sealed.
         Journal(s, SealedJournal(s, Line('F', ownFile, ownFile, s) + Line('D', "", kGoneFile)));
       }},
      {"sealed, a user's own file", Outcome::Refused,
       [=](P s, P) {
         Put(s.parent_path() / "mine.txt", "mine");
         Journal(s, SealedJournal(s, Line('D', "", "mine.txt") + end));
       }},
      {"sealed for a staging folder of another name", Outcome::Foreign,
       [=](P s, P) {
         namespace sj = platform::set_journal;
         sj::Binding other = BindingFor(s);
         // Only the staging name in the binding is changed; the device and inode fields still
         // match.
         other.stagingName = ".varmo-set-1-0-1";
         Journal(s, sj::SealedJournal(platform::UserKey(), other, Line('D', "", kGoneFile) + end));
       }},
  };
  // Cases that only a state set has, all aimed at the own file and gone.Ndata.
  if (state) {
    cases.push_back({"sealed, a folder in a state folder", Outcome::Refused, [=](P s, P) {
                       fs::create_directory(s / "d");
                       Journal(s, SealedJournal(s, Line('R', "d", "変更3", s) + end));
                     }});
    // What a staged file held is sealed with it: one that is gone counts as
    // moved only when its target holds it.
    cases.push_back({"sealed, a staged file gone, its target old", Outcome::Refused,
                     [=](P s, P) { Journal(s, SealedJournal(s, GoneFileLine(ownFile, ownFile, "new a") + end)); }});
    cases.push_back({"sealed, a staged file cut short", Outcome::Refused, [=](P s, P) {
                       Put(s / ownFile, "new a");
                       // The line seals the size and checksum of "new a". The file is then
                       // rewritten as "new", so the staged file is shorter than the seal says.
                       const std::string line = Line('F', ownFile, ownFile, s);
                       Put(s / ownFile, "new");
                       Journal(s, SealedJournal(s, line + end));
                     }});
    // A staged file of the size sealed whose bytes are not those sealed (one
    // digit changed): only its checksum tells.
    cases.push_back({"sealed, a staged file of the same size with other bytes", Outcome::Refused, [=](P s, P) {
                       // "new a 1" and "new a 7" are both 7 bytes long, so only the checksum can
                       // tell them apart.
                       Put(s / ownFile, "new a 1");
                       const std::string line = Line('F', ownFile, ownFile, s);
                       Put(s / ownFile, "new a 7");
                       Journal(s, SealedJournal(s, line + Line('D', "", kGoneFile) + end));
                     }});
    cases.push_back(
        {"sealed, a staged file gone to its target", Outcome::Finished, [=](P s, P) {
           // The target already holds the sealed bytes and no staged copy exists, so this counts
           // as a move that was already done.
           Put(s.parent_path() / ownFile, "new a");
           Journal(s, SealedJournal(s, GoneFileLine(ownFile, ownFile, "new a") + Line('D', "", kGoneFile) + end));
         }});
    // The previous version's journal, written after that form's end (see
    // EarlierSealedJournal).
    cases.push_back({"sealed in the earlier form, after its end", Outcome::Foreign, [=](P s, P) {
                       Put(s / ownFile, "new a");
                       // The 'F' line is built by hand with only the staged and target fields,
                       // without size and checksum.
                       Journal(s, EarlierSealedJournal(s, "F" + Field(ownFile) + Field(ownFile) + "\n" +
                                                              Line('D', "", kGoneFile) + end));
                     }});
    // The only state case with a sealed lock. Its changes, the own file becoming "new a" and
    // gone.Ndata removed, are the ones AfterWellFormed applies for the state kind.
    cases.push_back({"well formed", Outcome::Finished, [=](P s, P) {
                       PutSealedLock(s);
                       Put(s / ownFile, "new a");
                       Journal(s, SealedJournal(s, Line('F', ownFile, ownFile, s) + Line('D', "", "gone.Ndata") + end));
                     }});
  } else {
    // Cases that only a folder set has, aimed at the 変更2 folder that LaySetSurroundings lays.
    cases.push_back({"sealed, a folder over a link", Outcome::Refused, [=](P s, P root) {
                       fs::create_directory_symlink(root / "outside", s.parent_path() / "変更3");
                       fs::create_directory(s / "d");
                       Journal(s, SealedJournal(s, Line('R', "d", "変更3", s) + end));
                     }});
    cases.push_back({"sealed, a staged folder gone, its target old", Outcome::Refused, [=](P s, P) {
                       fs::create_directory(s / "d");
                       // The line is sealed while d exists, with its identity and listing.
                       // Removing d afterwards leaves 変更2 still holding "old x".
                       const std::string line = Line('R', "d", "変更2", s);
                       fs::remove(s / "d");
                       Journal(s, SealedJournal(s, line + end));
                     }});
    cases.push_back({"sealed, a staged folder gone to its target", Outcome::Finished, [=](P s, P) {
                       Put(s / "d" / "x.csv", "new x");
                       const std::string line = Line('R', "d", "変更2", s);
                       // The old 変更2 is moved into staging as .old-d and d takes its place, so the
                       // sealed folder identity now sits at the target.
                       fs::rename(s.parent_path() / "変更2", s / ".old-d");
                       fs::rename(s / "d", s.parent_path() / "変更2");
                       Journal(s, SealedJournal(s, line + end));
                     }});
    // What a staged folder held is sealed with it, file by file: one changed
    // since (by hand, or by anyone who may write in the folder) is refused
    // as a staged file is.
    auto alteredFolder = [=](std::function<void(P d, P root)> alter) {
      return [=](P s, P root) {
        Put(s / "d" / "x.csv", "new x");
        Put(s / "d" / "y.csv", "new y");
        const std::string line = Line('R', "d", "変更2", s);
        alter(s / "d", root);
        Journal(s, SealedJournal(s, line + end));
      };
    };
    // "new z" has the same 5 bytes as "new x", and resize_file leaves 3 of them. The other
    // alterations add, remove or replace entries, or give x.csv a second name outside the folder.
    const std::vector<std::pair<std::string, std::function<void(P d, P root)>>> alterations = {
        {"changed, of the same size", [](P d, P) { Put(d / "x.csv", "new z"); }},
        {"cut short", [](P d, P) { fs::resize_file(d / "x.csv", 3); }},
        {"deleted", [](P d, P) { fs::remove(d / "y.csv"); }},
        {"planted", [](P d, P) { Put(d / "z.csv", "planted"); }},
        {"planted as a folder", [](P d, P) { fs::create_directory(d / "z"); }},
        {"planted as a link", [](P d, P root) { fs::create_symlink(root / "outside.txt", d / "z.csv"); }},
        {"replaced by a link to the same bytes",
         [](P d, P root) {
           Put(root / "outside" / "x.csv", "new x");
           fs::remove(d / "x.csv");
           fs::create_symlink(root / "outside" / "x.csv", d / "x.csv");
         }},
        {"linked from outside the folder", [](P d, P root) { fs::create_hard_link(d / "x.csv", root / "x-link.csv"); }},
    };
    // Each alteration becomes its own Refused case, named after what was done.
    for (const auto& [what, alter] : alterations)
      cases.push_back({"sealed, a file in a staged folder " + what, Outcome::Refused, alteredFolder(alter)});
    cases.push_back({"sealed in the earlier form, after its end", Outcome::Foreign, [=](P s, P) {
                       Put(s / "d" / "x.csv", "new x");
                       Journal(s, EarlierSealedJournal(s, "R" + Field("d") + Field("変更2") + "\n" + end));
                     }});
    cases.push_back({"sealed in the second form, after its end", Outcome::Foreign, [=](P s, P) {
                       Put(s / "d" / "x.csv", "new x");
                       // The second-form line carries d's device and inode but no file listing.
                       const platform::set_journal::Identity id = *platform::set_journal::IdentityOf(s / "d");
                       Journal(s, SecondSealedJournal(s, "R" + Field("d") + Field("変更2") +
                                                             Field(std::to_string(id.device)) +
                                                             Field(std::to_string(id.inode)) + "\n" + end));
                     }});
    // The folder counterpart of the state well-formed case: 変更2/x.csv becomes "new x", as
    // AfterWellFormed expects.
    cases.push_back({"well formed", Outcome::Finished, [=](P s, P) {
                       PutSealedLock(s);
                       Put(s / "d" / "x.csv", "new x");
                       Journal(s, SealedJournal(s, Line('R', "d", "変更2", s) + end));
                     }});
  }
  return cases;
}

fs::path PutCraftedStaging(const CraftedStaging& c, const fs::path& setFolder, const fs::path& root) {
  // The name joins the prefix ".varmo-set-" with the id of a process that has ended and the fixed
  // "-0-123". The 'R' cases use the same form, ".varmo-set-1-0-1", as another staging folder.
  const fs::path staging = setFolder / (".varmo-set-" + std::to_string(EndedProcessId()) + "-0-123");
  fs::create_directories(staging);
  // The staging folder exists before fill runs, so the cases can write into it and take its
  // identity.
  c.fill(staging, root);
  return staging;
}

// Maps each path relative to root to a marker or its content. Links are recorded by their text and
// not followed, so no listing leaves root through them. The iterator throws if root is missing.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    // The skipped path and everything under it are left out of the map.
    if (!skip.empty() && p == skip) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = platform::PathText(p.lexically_relative(root));
    const fs::file_status st = fs::symlink_status(p);
    if (fs::is_symlink(st)) {
      tree[rel] = "<link>" + fs::read_symlink(p).string();
    } else if (fs::is_directory(st)) {
      tree[rel] = "<dir>";
    } else if (fs::is_fifo(st)) {
      tree[rel] = "<pipe>";
    } else {
      // Anything that is not a link, folder or pipe is read whole, so the map stores its bytes.
      tree[rel] = platform::ReadWholeFile(p);
    }
  }
  return tree;
}

// Takes the before snapshot by value, applies the changes of the kind's well-formed case, and
// drops the staging folder with all its contents, which should be gone after a finished recovery.
std::map<std::string, std::string> AfterWellFormed(std::map<std::string, std::string> before, const fs::path& root,
                                                   const fs::path& setFolder, const fs::path& staging, SetKind kind) {
  auto rel = [&](const fs::path& p) { return platform::PathText(p.lexically_relative(root)); };
  if (kind == SetKind::State) {
    before[rel(setFolder / kOwnFile)] = "new a";
    before.erase(rel(setFolder / kGoneFile));
  } else {
    before[rel(setFolder / "変更2" / "x.csv")] = "new x";
  }
  const std::string prefix = rel(staging);
  for (auto it = before.begin(); it != before.end();)
    it = it->first == prefix || it->first.rfind(prefix + "/", 0) == 0 ? before.erase(it) : std::next(it);
  return before;
}

}  // namespace test_support
