// The rebuild of an edited state: from the data-change window's tables it
// writes a complete new state folder (data-status file, pictures, buildings,
// mesh layout, blocks, cell-to-block table, cell properties, block links, tree
// files and the road network) with the same division and link rules as the
// data program, keeping the simulator's tables in step with every file.
//
// The new folder is built in a staged set of the data set's folder
// (platform/files/file_set.h) and replaces the target only when every file was
// written and read back, so a failure leaves the loaded state's folder and the
// simulator's tables exactly as they were, and a kill leaves the old folder or
// the new one once the data set is opened again. A reused folder is replaced
// whole: nothing of its old contents survives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/geometry.h"
#include "common/grid.h"
#include "common/notice.h"
#include "data_change/edit_tables.h"
#include "mesh_division/division.h"
#include "simulator/scenario/model.h"

namespace data_change {

// A rebuild that cannot go on; the message is plain text for the user.
class RebuildError : public common::Error {
 public:
  using common::Error::Error;
};

// What the rebuild left out, reported to the user after it.
struct RebuildReport {
  // Buildings of the new state (new numbers) that gave no blocks, with the reason.
  std::vector<std::pair<std::int32_t, mesh_division::DivisionFault>> buildingFaults;
  // Blocks that found no cell slot (a vertex mean on a grid line, a full cell).
  mesh_division::RegistrationReport registration;
  // Fire starts dropped because their building was cleared.
  std::int32_t removedFireStarts = 0;
};

// Where the steps write and what they collect.
struct RebuildContext {
  std::filesystem::path folder;  // the folder the files are written into
  // Called with the path of every file just before it is written; may throw
  // to stop the rebuild (tests use it to fail a write at a chosen file).
  std::function<void(const std::filesystem::path&)> beforeWrite;
  // Called now and then during the long loops, so the window stays responsive.
  std::function<void()> yield;
  RebuildReport report;
};

// Step captions, a yield between steps, and the write hook.
struct RebuildHooks {
  std::function<void(const std::string&)> showStep;  // "Step 1 / 3 を実行中です。" ...
  std::function<void()> yield;
  std::function<void(const std::filesystem::path&)> beforeWrite;
};

enum class RebuildOutcome {
  Asked,      // the overwrite question is in said.Ask; nothing was written
  Done,       // the new state folder is in place and the model holds it
  Refused,    // the name cannot be used; nothing was written
  Cancelled,  // the user declined to replace an existing folder
  Failed,     // a step failed; the folder and the model are as before
};

struct RebuildResult {
  RebuildOutcome outcome = RebuildOutcome::Failed;
  RebuildReport report;
  std::string error;     // what stopped it (Refused, Failed)
  common::Outcome said;  // for the window to show (and ask), in order
};

// ------------------------------------------------------------ new state ----

// Why `name` cannot name a new state, or empty when it can: it must be one
// plain folder name (not empty, not "." or "..", no separator, no control
// character, none of \ / : * ? < > |, no leading dot, no trailing dot or
// blank, unchanged through CP932). An existing state, "初期状態" included,
// may be named: ChangeData asks before replacing it.
std::string StateNameProblem(std::string_view name);

// <BaseFolder>/<DataName>/<name>.
std::filesystem::path NewStateFolder(const simulator::Model& model, std::string_view name);

// The whole rebuild into the state `stateName` of the loaded data set:
// refuses a bad name (message, Refused); before replacing an existing folder
// it stops (Asked) with the question "同じ名前のフォルダが存在します。上書きしますか？"
// (OK and Cancel), whose answer goes to AnswerOverwrite; otherwise it builds
// the new state in a hidden sibling folder in three announced steps, moves it
// into place, then replaces `model` with the new state (project fields,
// tables, class-area shares, fire starts outside cleared buildings) and says
// "データ作成が完了しました！", followed by a warning when blocks or buildings
// were left out. On a failure the error is said and `model` and every
// existing folder are unchanged. The messages are left in the result for the
// window to show once the rebuild has returned.
RebuildResult ChangeData(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                         const RebuildHooks& hooks = {});
// The answer to ChangeData's overwrite question, with the same arguments: Yes
// rebuilds as ChangeData does; No or Cancel writes nothing and says
// "他の名前のフォルダ名を設定し直して下さい。" (Cancelled).
RebuildResult AnswerOverwrite(simulator::Model& model, const EditTables& edits, const std::string& stateName,
                              common::Reply reply, const RebuildHooks& hooks = {});

// ---------------------------------------------------------------- steps ----
// Each step works on `model` (a working copy of the loaded state whose
// project fields already name the new state), writes its files into
// context.folder and reads them back, so that tables and files agree. They
// throw store::DataFileError, platform::FileError or RebuildError.

// Checks the window's tables against their counts and the mesh: every table
// large enough, vertex counts 0..25, tree-position rows naming a written tree
// polygon and a cell of the mesh.
void CheckEditTables(const EditTables& edits, const simulator::Model& model);

// ImageType from the background picture's file name; copies the background as
// "背景" + ImageType and the aerial photo, when one is given and exists, as
// "航空写真" + ImageType; writes the data-status file with 7 as both steps.
void CopyImagesAndWriteStatus(simulator::Model& model, const EditTables& edits, RebuildContext& context);

// Writes the edited buildings that are not "N", oriented clockwise, to
// "建物＿形態.csv" and reloads the building tables from it; copies the initial
// state's "建物＿形態(元ファイル).csv" when it exists.
void WriteBuildingsClockwise(simulator::Model& model, const EditTables& edits, RebuildContext& context);

// Writes the unchanged mesh layout and empties the cell-property tables.
void WriteMeshLayout(simulator::Model& model, RebuildContext& context);

// Divides every building that is not "N" along the mesh lines, writes and
// reloads the blocks, the class-area sums and shares, registers the blocks in
// their cells, writes and reloads the cell-to-block table, derives every
// cell's class, coverage and shares from its blocks, writes and reloads them.
void BuildBlocksAndMeshProperties(simulator::Model& model, RebuildContext& context);

// Chooses the cores of every building automatically and writes the block links.
void BuildBlockLinks(simulator::Model& model, RebuildContext& context);

// Writes the tree polygons and their protection rows and reloads the tree
// tables. A tree belt's protected cell gets one row per fire-source cell
// (FireSourceCells on the new cell classes); a green area's cell gets one row
// with the fire-source columns equal to the cell, the form the simulator reads
// green areas in. Without trees no tree file is written and the tree tables
// are emptied.
void WriteTreeFiles(simulator::Model& model, const EditTables& edits, RebuildContext& context);

// Copies "交差点.csv" and "道路.csv" of the loaded state when they exist.
void CopyNetworkFiles(const EditTables& edits, RebuildContext& context);

// Drops from model's fire starts those whose block (numbered as in `loaded`)
// belonged to a building the window cleared; returns how many.
std::int32_t RemoveFireStartsInClearedBuildings(simulator::Model& model, const simulator::Model& loaded,
                                                const EditTables& edits);

// ---------------------------------------------------------------- rules ----

// Orients an outline of n vertices clockwise on screen (y downward) by the
// vote over the triples k, k+1, k+2 (k = 1..n-2, no wrap-around): a negative
// total keeps the order, any other total (zero included) reverses it.
void OrientClockwise(int n, common::VertexRow& x, common::VertexRow& y);

// The fire-source cells of the protected cell (K, L): in each of the eight
// directions up-left, up, up-right, right, down-right, down, down-left, left,
// the first cell that is not open ("N"), walking across open cells; nothing
// for a direction that runs out of the mesh first.
std::vector<common::Cell> FireSourceCells(const common::CellGrid<std::string>& meshClass, int K, int L);

// Class, coverage and shares of a cell from the areas (m²) of its blocks by
// class and their total t (blocks of other classes count in t only).
struct CellProperty {
  std::string Class;
  double Coverage = 0;
  double RateA = 0, RateB = 0, RateC = 0;
  bool operator==(const CellProperty&) const = default;
};
CellProperty DeriveCellProperty(double a, double b, double l, double m, double t, std::int32_t meshWidth);

}  // namespace data_change
