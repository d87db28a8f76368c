// Staging folders of file sets (platform/file_set.h) that this program did not
// write, as a data set received from elsewhere may carry them, to check that
// every opening's recovery changes nothing outside a set's own folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

// The id of a process that ran and has ended (reaped: nothing runs with it).
pid_t EndedProcessId();

// What a crafted staging folder is put beside, around the set's folder S:
//   S/a.csv "old a" and S/gone.csv "old gone", the set's own files;
//   outside it, under `root`: root/outside.txt, root/outside/y.txt,
//   S/../keep.txt, S/../../x and S/../変更1/x.csv (a sibling state).
void LaySetSurroundings(const std::filesystem::path& setFolder, const std::filesystem::path& root);

struct CraftedStaging {
  std::string name;
  // False for the one case of a journal as the program writes it: its
  // recovery gives S/a.csv "new a" and removes S/gone.csv.
  bool foreign = true;
  // Fills the staging folder (the journal and what it names).
  std::function<void(const std::filesystem::path& staging, const std::filesystem::path& root)> fill;
};

// The table: targets outside the set's folder (absolute, "..", a sibling
// state), staged entries that are links or name the set's own files, and
// journals that are garbage, cut short, empty, too large, a pipe, a folder or
// a link; last the well-formed one.
std::vector<CraftedStaging> CraftedStagingFolders();

// Makes a staging folder of an ended process in `setFolder`, filled by `c`;
// returns its path.
std::filesystem::path PutCraftedStaging(const CraftedStaging& c, const std::filesystem::path& setFolder,
                                        const std::filesystem::path& root);

// Everything below `root` by relative path, links and pipes not followed:
// "<dir>", "<pipe>", "<link>target", or the bytes of a file.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root);

// `before` as the well-formed journal's recovery leaves it: a.csv new,
// gone.csv removed and the staging folder gone.
std::map<std::string, std::string> AfterWellFormed(std::map<std::string, std::string> before,
                                                   const std::filesystem::path& root,
                                                   const std::filesystem::path& setFolder,
                                                   const std::filesystem::path& staging);

}  // namespace test_support
