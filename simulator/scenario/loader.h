// The data-folder loader: makes the simulator ready for one state folder. It
// reads the data-status file, checks that the file lies where its own names say
// (offering to rewrite it), reads every data file into a fresh model, checks
// every reference between the files, finds the pictures, reads the road network
// and the condition file, and replaces the caller's model only when all of that
// succeeded. The messages of a load come back with its result, in order; the
// result code tells the window which display to show.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/district.h"
#include "platform/files/opening_notes.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

// Load result codes.
enum LoadCode : int {
  kLoadRefused = -2,   // the user refused the path correction
  kLoadNoStatus = -1,  // no status path, or no readable status file
  kLoadOk = 0,
  kLoadNoMeshLayout = 1,      // "メッシュ＿構成.csv" missing
  kLoadNoBuildings = 2,       // "建物＿形態.csv"
  kLoadNoBlocks = 3,          // "ブロック＿形態.csv"
  kLoadNoMeshProperties = 4,  // "メッシュ＿性質.csv"
  kLoadNoMeshBlocks = 5,      // "メッシュ＿ブロック.csv"
  kLoadNoBlockLinks = 6,      // "建物＿ブロック.csv"
  kLoadNoTreePolygons = 7,    // success without "植樹＿形態.csv"
  kLoadNoTreePositions = 8,   // success without "植樹＿位置.csv" (tree polygons dropped too)
  kLoadNoBackground = 9,      // no background picture
  kLoadNoAerialPhoto = 10,    // success without the aerial photo
  // An optional tree or road-network file that exists but cannot be used. A
  // road-network file that holds records while a file they need is missing
  // (store::CheckNothingNeeds) is no failure: the state loads without a
  // network, with a notice of that file. A required file that cannot be used gives its
  // own code (1 to 6) and a bad status file -1, each with the reason added to
  // the message.
  kLoadBadFile = 11,
  // Memory ran out during the load (the tables of a very large district).
  kLoadOutOfMemory = 12,
  // Another program was saving the state (or rebuilding in its data set's
  // folder) for longer than a load waits: nothing was read.
  kLoadBusy = 13,
};

// True for the codes that end in the data display.
constexpr bool LoadSucceeded(int code) {
  return code == kLoadOk || code == kLoadNoTreePolygons || code == kLoadNoTreePositions || code == kLoadNoAerialPhoto;
}

struct LoadResult {
  int Code = kLoadNoStatus;
  bool ConditionFileRead = false;  // a condition file was found and read
  // Leftover saves the load's opening left as they are (store::Opening):
  // told first once the load has ended, before the notices.
  platform::OpeningNotes Notes;
  // What the user is to be told once the load has ended, in order: a status
  // file that could not be rewritten, network files that do not hold
  // together, a refused condition file, then the failure or the greeting.
  std::vector<Notice> Notices;
  // The question the load stopped at (FolderNamesQuestion), asked before the
  // notices are shown; its reply goes to AnswerFolderNames with this result.
  // Until then the code is kLoadRefused and the model is as it was.
  std::optional<Question> Ask;
  bool Succeeded() const { return LoadSucceeded(Code); }
};

// Loads the state folder of the status file at `statusFilePath` into `model`.
// An interrupted save of the state folder or rebuild in its data set's folder
// is finished (or undone) first (store::Opening), and the state list
// never holds a hidden folder.
// While model.RepeatRun is set (the reload of a repeated run) the repeat copy
// "SimSet.txt" is read in place of "シミュレーション条件.txt", the condition file
// in use stays as it was when that copy exists, and no greeting is shown.
// On success the model is replaced by the freshly loaded one, keeping only what
// outlives a load: the data-folder list, the run-speed and distance-display
// menus, the repeat flag, the initial-state classes and the state list of the
// same data set, and the heat-distance points that lie inside the new mesh
// (with their distances cleared) when no condition file replaces them. On
// failure the result's notices end with the failure message and the model is
// left as it was, except that the data display is off (DataDisplayed).
// A status file that names other folders than the ones it lies in stops the
// load at FolderNamesQuestion (in the result's Ask, with the notices so far),
// once the state folder is let go again, so that no box waits while it is held;
// the load is then carried on, or refused, by AnswerFolderNames.
// `between`, when given, is called between the files of the load, so that a
// window can repaint itself while a large state is read.
LoadResult LoadDataFolder(Model& model, const std::filesystem::path& statusFilePath,
                          const std::function<void()>& between = {});
// The reply to the folder-name question of the load `asked` of the same status
// file. Yes loads the state again from the start (the status file is read
// anew), taking a status file that still names other folders over with the
// names of its folders and rewriting it; No and Cancel touch nothing and end
// as kLoadRefused with the failure message. The notes and notices of `asked` come first.
LoadResult AnswerFolderNames(Model& model, const std::filesystem::path& statusFilePath, LoadResult asked, Reply reply,
                             const std::function<void()>& between = {});

// The name for the user of the first table of the model that does not hold its
// count (the shared tables, the tree areas, the run's ignition minutes), or empty. A load
// and a rebuild leave the model so; the code past them relies on it. The
// network, fire-start, marked-cell and evacuee counts are those of their
// tables and cannot disagree.
std::string CountMismatch(const Model& model);

// Pairs the loaded buildings with the initial state's by their outlines
// (InitialPairing, from InitialOutlines); empties the pairing while the
// initial state is not known. A load and a rebuild leave the model so.
void PairWithInitialState(Model& model);

// Area of a tree polygon in whole m²: the half cross products of its edges
// (closing edge last) added with the running sum rounded after every edge,
// divided by PixelsPerMetre² and rounded; below 1 gives 1. No absolute value is
// taken, so a polygon drawn anticlockwise on screen gets 1.
std::int32_t TreeArea(std::int32_t vertexCount, const common::VertexRow& x, const common::VertexRow& y,
                      std::int16_t pixelsPerMetre);

// ---- start-up and the commands that choose a folder ----
// The data-name folders in programFolder/"Data" whose "初期状態" holds a status
// file, as full paths in name order (the other-data items of the File menu).
std::vector<std::filesystem::path> ScanDataFolders(const std::filesystem::path& programFolder);
// The status file to open at start-up: the command line with one leading and one
// trailing double quote removed; when that is empty, the sample data's status
// file beside the program when it exists; else empty.
std::filesystem::path StartupStatusFilePath(const std::string& commandLine, const std::filesystem::path& programFolder);
// Status file of an entry of the other-data menu.
std::filesystem::path InitialStatusFilePath(const std::filesystem::path& dataNameFolder);
// Status file of a state chosen in the state list; empty when the choice loads
// nothing (the loaded state itself, or a name that is no plain folder name).
std::filesystem::path StateStatusFilePath(const Model& model, const std::string& stateName);
// Leaving the program (the exit command or the close box): removes the
// temporary files of repeated runs, "Tmp.tmp" and "SimSet.txt", of the loaded
// state folder. They have no use once the program ends, and a "Tmp.tmp" left
// behind would be taken for the evacuees of a later run. Only plain files are
// removed (a link or a folder of that name stays), and a file that cannot be
// removed stays: leaving never fails on it.
void DeleteRunFiles(const Model& model);

// ---- messages around loading ----
// The hint shown before the status-file dialog of "任意のフォルダにあるデータを開く".
Notice OpenDataHint();
// The question of an other-data menu item; the folder is loaded on OK.
Question OtherDataQuestion(const std::string& folderName);
// The question of a load whose status file names other folders than the ones
// it lies in: may the file take the names of its folders? (Yes and No.)
Question FolderNamesQuestion();

// The message of a failed load (codes -2, -1, 1 to 6, 9 and 11 to 13); empty
// for the others. `reason` (what is wrong with a file that exists, with its line
// and row) is added under the path when given; `badFile` is the path shown for
// 11 and 12. For 13 (a folder in use or not whole) the whole message is
// `reason`, the opening's own words, and `badFile` is not used.
std::string LoadFailureMessage(int code, const Model& model, const std::filesystem::path& statusFilePath,
                               const std::string& reason = {}, const std::filesystem::path& badFile = {});

}  // namespace simulator
