// The Petri-net commands of the step-8 window as logic: generating the net
// (with its questions, the optional carry-over and the save question), saving
// the file set, and reading the saved net when the window opens. Each command
// is split where the window has to be seen between two parts (the busy
// notice, the redrawn net, the file dialog): a part returns its messages and
// at most one question, the window shows and asks them and calls the next part.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/notice.h"
#include "petri/generation.h"
#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace petri {

struct DecodedBackground;

// Captions of the settings frame and the two buttons, for the window.
inline constexpr const char* kSettingsFrameCaption = "ぺトリネット設定";
inline constexpr const char* kSpeedLabel = "移動速度";
inline constexpr const char* kSpeedUnit = "km/時";
inline constexpr const char* kIntervalLabel = "作成間隔";
inline constexpr const char* kMetresUnit = "mごと";
inline constexpr const char* kSecondsUnit = "秒ごと";
inline constexpr const char* kGenerateCaption = "ペトリネット作成";
inline constexpr const char* kSaveCaption = "ペトリネット保存";

inline constexpr const char* kBusyProcessing = "データ処理中です！ 　しばらくお待ちください。";
inline constexpr const char* kBusySaving = "データ保存中です！ 　しばらくお待ちください。";

// Questions of the generation.
inline constexpr const char* kBlockSectionsQuestion = "交差点を除く道路部分に\r\n車両用の閉塞区間を作成しますか？";
inline constexpr const char* kCarryOverQuestion =
    "同地区の既存のデータがあれば、座標が一致する図形について\r\n"
    "交差点確率等の設定を新規作成データに反映させることができます。\r\n\r\n"
    "既存データの設定を反映させますか？\r\n"
    "させる場合には対象となるSDataファイルを選択して下さい。";
inline constexpr const char* kSaveNowQuestion =
    "ペトリネットワーク作成が終了しました。\r\nこのままデータを保存しますか？\r\n"
    "※保存には時間がかかることがあります。";

// How the net is to be built, from the generation's first part.
struct GenerationPlan {
  LaneSettings lane;
  bool blockSections = false;
};

struct GenerationStart {
  common::Outcome said;                // a refusal, or kBlockSectionsQuestion
  std::optional<GenerationPlan> plan;  // empty when refused: nothing changed
};

// The click of "ペトリネット作成", in the order the window runs it:
//  1. StartGeneration refuses an empty network ("moss") and unusable settings
//     with a message (no plan) before anything changes; without evacuee points
//     it asks kBlockSectionsQuestion, whose answer goes to AnswerBlockSections.
//  2. The window shows the busy notice; BuildNet builds the net (reporting
//     progress), tells of evacuee points that could not be linked and, without
//     block sections, asks kCarryOverQuestion. On Yes the window lets the user
//     choose an existing net (into ExistingNetPath) and calls CarryOverChosenNet.
//  3. The window shows the new net (no selection, screen state 7, redrawn);
//     OfferSave asks kSaveNowQuestion, and on Yes the window saves (SaveNet).
GenerationStart StartGeneration(const store::DataStore& store, const NetSettings& settings);
// The answer to kBlockSectionsQuestion: Yes builds block sections.
void AnswerBlockSections(GenerationPlan& plan, common::Reply reply);
common::Outcome BuildNet(store::DataStore& store, const GenerationPlan& plan, const BuildProgress& progress = {});
// Carries the settings of the net chosen in ExistingNetPath over and says how
// many were taken, or why none could be. A path that names no file (the
// dialog cancelled) carries nothing over and says nothing.
common::Outcome CarryOverChosenNet(store::DataStore& store);
common::Outcome OfferSave();

// The message of a save that ran out of memory: the net stays made, to be
// saved again once memory is freed.
inline constexpr const char* kSaveOutOfMemory =
    "ペトリネットを保存できませんでした。メモリが足りません。\r\n"
    "作成したペトリネットは消えていません。\r\n"
    "火災延焼シミュレーションなど、ほかのプログラムを閉じてから、もう一度「ペトリネット保存」を押して下さい。";

struct SaveOutcome {
  bool saved = false;
  common::Outcome said;
};

// The click of "ペトリネット保存", once the window shows the saving notice:
// writes the file set (SaveNetFiles with `background`, the picture the window
// decoded when it opened, if any) and says "保存が完了しました！", or names
// the file that failed (the previous set then stays), or says that memory ran
// out (kSaveOutOfMemory). It throws nothing, and a save that failed changes
// nothing of the net: it can be saved again as it is.
[[nodiscard]] SaveOutcome SaveNet(store::DataStore& store, const DecodedBackground* background);

// The step-8 window's opening of the saved net: empties the net, finishes (or
// undoes) an interrupted save of the net (ReadSavedNetFiles) and, when
// <DataName>.Sdata and .Ndata both lie in the state folder, reads them. A
// malformed file leaves the net empty, and the refusal says why.
struct SavedNet {
  bool read = false;  // a net was read
  std::optional<common::Notice> refusal;
  platform::OpeningNotes notes;  // leftover saves the opening left as they are, told first
};
SavedNet LoadSavedNet(store::DataStore& store);

// The chosen file's path as the carry-over takes it: surrounding double quotes
// removed, then a final ".Sdata" in any letter case.
std::filesystem::path ExistingNetStem(const std::filesystem::path& chosen);

}  // namespace petri
