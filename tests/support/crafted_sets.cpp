#include "tests/support/crafted_sets.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/files.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A journal field as the program writes it.
std::string Field(const std::string& text) { return " " + std::to_string(text.size()) + ":" + text; }

std::string Line(char kind, const std::string& staged, const std::string& target) {
  std::string line(1, kind);
  if (kind != 'D') line += Field(staged);
  return line + Field(target) + "\n";
}

void Journal(const fs::path& staging, const std::string& text) { Put(staging / ".journal", text); }

}  // namespace

pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

void LaySetSurroundings(const fs::path& setFolder, const fs::path& root) {
  Put(setFolder / "a.csv", "old a");
  Put(setFolder / "gone.csv", "old gone");
  Put(root / "outside.txt", "outside");
  Put(root / "outside" / "y.txt", "outside y");
  Put(setFolder / ".." / "keep.txt", "keep");
  Put(setFolder / ".." / ".." / "x", "x");
  Put(setFolder / ".." / "変更1" / "x.csv", "sibling state");
}

std::vector<CraftedStaging> CraftedStagingFolders() {
  using P = const fs::path&;
  const std::string end = "end\n";
  return {
      {"removal of an absolute path", true,
       [=](P s, P root) { Journal(s, Line('D', "", (root / "outside.txt").string()) + end); }},
      {"removal two folders up", true, [=](P s, P) { Journal(s, Line('D', "", "../../x") + end); }},
      {"removal beside the folder", true, [=](P s, P) { Journal(s, Line('D', "", "../keep.txt") + end); }},
      {"removal of a path inside a sub-folder", true,
       [=](P s, P) { Journal(s, Line('D', "", "../変更1/x.csv") + end); }},
      {"file over an absolute path", true,
       [=](P s, P root) {
         Put(s / "x", "planted");
         Journal(s, Line('F', "x", (root / "outside.txt").string()) + end);
       }},
      {"folder over an absolute folder", true,
       [=](P s, P root) {
         fs::create_directory(s / "d");
         Journal(s, Line('R', "d", (root / "outside").string()) + end);
       }},
      {"folder over a sibling state", true,
       [=](P s, P) {
         fs::create_directory(s / "d");
         Journal(s, Line('R', "d", "../変更1") + end);
       }},
      {"staged name with a separator", true,
       [=](P s, P) {
         Put(s / "sub" / "a.csv", "planted");
         Journal(s, Line('F', "sub/a.csv", "a.csv") + end);
       }},
      {"staged entry that is a link", true,
       [=](P s, P root) {
         fs::create_symlink(root / "outside.txt", s / "a.csv");
         Journal(s, Line('F', "a.csv", "a.csv") + end);
       }},
      {"staged folder that is a link", true,
       [=](P s, P root) {
         fs::create_directory(s.parent_path() / "d");
         fs::create_directory_symlink(root / "outside", s / "d");
         Journal(s, Line('R', "d", "d") + end);
       }},
      {"staged file that is a folder", true,
       [=](P s, P) {
         fs::create_directory(s / "a.csv");
         Journal(s, Line('F', "a.csv", "a.csv") + end);
       }},
      {"staged name of the journal itself", true, [=](P s, P) { Journal(s, Line('F', ".journal", "a.csv") + end); }},
      {"target of dots", true,
       [=](P s, P) {
         Put(s / "a.csv", "new a");
         Journal(s, Line('F', "a.csv", "..") + end);
       }},
      {"garbage", true, [=](P s, P) { Journal(s, "\x01\x02 not a journal at all\n"); }},
      {"cut short before its end line", true,
       [=](P s, P) {
         Put(s / "a.csv", "new a");
         Journal(s, Line('F', "a.csv", "a.csv") + Line('D', "", "gone.csv"));
       }},
      {"cut short inside a field", true, [=](P s, P) { Journal(s, "D 8:gone"); }},
      {"empty", true, [=](P s, P) { Journal(s, ""); }},
      {"larger than any journal the program writes", true,
       [=](P s, P) {
         std::string text;
         while (text.size() < 70000) text += Line('D', "", "gone.csv");
         Journal(s, text + end);
       }},
      {"a named pipe", true, [=](P s, P) { ::mkfifo((s / ".journal").c_str(), 0644); }},
      {"a folder", true, [=](P s, P) { fs::create_directory(s / ".journal"); }},
      {"a link to a journal elsewhere", true,
       [=](P s, P root) {
         Put(root / "outside" / "journal", Line('D', "", "gone.csv") + end);
         fs::create_symlink(root / "outside" / "journal", s / ".journal");
       }},
      {"well formed", false,
       [=](P s, P) {
         Put(s / "a.csv", "new a");
         Journal(s, Line('F', "a.csv", "a.csv") + Line('D', "", "gone.csv") + end);
       }},
  };
}

fs::path PutCraftedStaging(const CraftedStaging& c, const fs::path& setFolder, const fs::path& root) {
  const fs::path staging = setFolder / (".varmo-set-" + std::to_string(EndedProcessId()) + "-0-123");
  fs::create_directories(staging);
  c.fill(staging, root);
  return staging;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string rel = platform::PathText(p.lexically_relative(root));
    const fs::file_status st = fs::symlink_status(p);
    if (fs::is_symlink(st)) {
      tree[rel] = "<link>" + fs::read_symlink(p).string();
    } else if (fs::is_directory(st)) {
      tree[rel] = "<dir>";
    } else if (fs::is_fifo(st)) {
      tree[rel] = "<pipe>";
    } else {
      tree[rel] = platform::ReadWholeFile(p);
    }
  }
  return tree;
}

std::map<std::string, std::string> AfterWellFormed(std::map<std::string, std::string> before, const fs::path& root,
                                                   const fs::path& setFolder, const fs::path& staging) {
  auto rel = [&](const fs::path& p) { return platform::PathText(p.lexically_relative(root)); };
  before[rel(setFolder / "a.csv")] = "new a";
  before.erase(rel(setFolder / "gone.csv"));
  const std::string prefix = rel(staging);
  for (auto it = before.begin(); it != before.end();)
    it = it->first == prefix || it->first.rfind(prefix + "/", 0) == 0 ? before.erase(it) : std::next(it);
  return before;
}

}  // namespace test_support
