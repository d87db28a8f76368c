// The Petri-net commands of the step-8 window as logic: generating the net
// (with its questions, the optional carry-over and the save question), saving
// the file set, and reading the saved net when the window opens. The window
// shows the messages, asks the questions and lets the user choose an existing
// net through the callbacks it passes, with its screen updates.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/notice.h"
#include "petri/generation.h"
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

struct NetServices {
  // Shows a message; returns once the user closed it.
  std::function<void(const common::Notice&)> tell = [](const common::Notice&) {};
  // Asks a question; returns the answer.
  std::function<common::Reply(const common::Question&)> ask = [](const common::Question&) {
    return common::Reply::Cancel;
  };
  // The open-file dialog of an existing net: stores the chosen file in
  // ExistingNetPath (a cancel leaves it as it is).
  std::function<void(store::DataStore&)> chooseExistingNet = [](store::DataStore&) {};
  // Shows the busy notice with the given caption and lets the window repaint.
  std::function<void(const std::string&)> showBusy = [](const std::string&) {};
  // While a long generation runs: how far it has come (the window shows it and
  // processes its events).
  BuildProgress progress{};
  // After a generation: no selection, screen state 7, full redraw, one repaint.
  std::function<void()> afterGeneration = [] {};
  // After a save attempt: screen state 7 and a redraw.
  std::function<void()> afterSave = [] {};
  // The background picture the window decoded when it opened, if any: the
  // save takes its bitmap from it while the file is unchanged.
  const DecodedBackground* background = nullptr;
};

// The click of "ペトリネット作成". Refuses an empty network ("moss") and
// unusable settings with a message before anything changes; asks about block
// sections when there are no evacuee points; builds the net; reports evacuee
// points that could not be linked; offers the carry-over from an existing net
// (not with block sections) and then to save at once. Returns true when a net
// was generated.
bool GenerateNet(store::DataStore& store, const NetSettings& settings, NetServices& services);

// The click of "ペトリネット保存": writes the file set (SaveNetFiles, with
// services.background) and shows "保存が完了しました！", or a message naming
// the file that failed (the previous set then stays). Returns true when saved.
bool SaveNet(store::DataStore& store, NetServices& services);

// The step-8 window's opening: empties the net, finishes (or undoes) an
// interrupted save of the net (ReadSavedNetFiles) and, when <DataName>.Sdata and
// .Ndata both lie in the state folder, reads them. A malformed file leaves
// the net empty and `refusal` set to the message telling why. Returns true
// when a net was read.
bool LoadSavedNet(store::DataStore& store, std::optional<common::Notice>& refusal);

// The chosen file's path as the carry-over takes it: surrounding double quotes
// removed, then a final ".Sdata" in any letter case.
std::filesystem::path ExistingNetStem(const std::filesystem::path& chosen);

}  // namespace petri
