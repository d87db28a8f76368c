#include "petri/net_commands.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/number.h"
#include "petri/carry_over.h"
#include "petri/net_files.h"
#include "petri/net_model.h"
#include "petri/net_save.h"
#include "store/data_files.h"
#include "store/file_dialogs.h"

namespace petri {

namespace fs = std::filesystem;
using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

namespace {

const char* const kWarningTitle = "注意！";

// The text without a leading and a trailing double quote.
std::string Unquoted(std::string text) {
  if (!text.empty() && text.front() == '"') text.erase(text.begin());
  if (!text.empty() && text.back() == '"') text.pop_back();
  return text;
}

}  // namespace

fs::path ExistingNetStem(const fs::path& chosen) {
  std::string text = Unquoted(chosen.string());
  const std::string suffix = ".sdata";
  if (text.size() >= suffix.size()) {
    std::string tail = text.substr(text.size() - suffix.size());
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    if (tail == suffix) text.erase(text.size() - suffix.size());
  }
  return fs::path(text);
}

bool GenerateNet(store::DataStore& s, const NetSettings& settings, NetServices& services) {
  platform::Prompter& prompter = services.prompter;
  const std::string problem = NetworkProblem(s);
  if (!problem.empty()) {
    prompter.MsgBox(problem, MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
    return false;
  }
  std::string settingsProblem;
  const std::optional<LaneSettings> lane = ComputeLaneSettings(settings, s.PixelsPerMetre, &settingsProblem);
  if (!lane) {
    prompter.MsgBox(settingsProblem, MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
    return false;
  }
  settingsProblem = SizeProblem(s, *lane);
  if (!settingsProblem.empty()) {
    prompter.MsgBox(settingsProblem, MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
    return false;
  }
  bool blockSections = false;
  if (s.EvacueePointCount == 0) {
    blockSections = prompter.MsgBox("交差点を除く道路部分に\r\n車両用の閉塞区間を作成しますか？", MsgButtons::YesNo,
                                    MsgIcon::Question, "確認") == MsgResult::Yes;
  }
  services.showBusy(kBusyProcessing);
  const BuildReport report = BuildPetriNet(s, *lane, blockSections, services.progress);
  if (!report.skippedEvacuees.empty()) {
    std::string list;
    for (std::size_t k = 0; k < report.skippedEvacuees.size() && k < 20; ++k) {
      list += (k == 0 ? "" : ", ") + common::FormatWhole(report.skippedEvacuees[k]);
    }
    if (report.skippedEvacuees.size() > 20) list += " …";
    prompter.MsgBox("接続交差点のない避難者 " +
                        common::FormatWhole(static_cast<std::int64_t>(report.skippedEvacuees.size())) +
                        " 件はペトリネットに含めていません。\r\n（避難者番号: " + list + "）",
                    MsgButtons::OK, MsgIcon::Exclamation, kWarningTitle);
  }
  if (!blockSections) {
    const MsgResult answer = prompter.MsgBox(
        "同地区の既存のデータがあれば、座標が一致する図形について\r\n"
        "交差点確率等の設定を新規作成データに反映させることができます。\r\n\r\n"
        "既存データの設定を反映させますか？\r\n"
        "させる場合には対象となるSDataファイルを選択して下さい。",
        MsgButtons::YesNo, MsgIcon::None, "次へ");
    if (answer == MsgResult::Yes) {
      store::ChooseDataFile(s, services.dialogs, 6, services.programFolder);
      // The carry-over runs only for a path that names a file. A cancelled
      // dialog leaves the stem kept from an earlier carry-over, which names
      // none, so an earlier net is never carried over unasked.
      const fs::path named = Unquoted(s.ExistingNetPath.string());
      const fs::path stem = ExistingNetStem(named);
      std::error_code ec;
      if (!named.empty() && fs::is_regular_file(named, ec) && fs::is_regular_file(ResolveSuffix(stem, ".Sdata"), ec)) {
        s.ExistingNetPath = stem;
        try {
          const std::optional<CarryOverReport> carried = CarryOverNetSettings(s);
          if (carried) {
            prompter.MsgBox(CarryOverMessage(*carried), MsgButtons::OK, MsgIcon::Information, "確認");
          }
        } catch (const store::DataFileError& e) {
          prompter.MsgBox(std::string("既存データの設定を反映できませんでした。\r\n") + e.what(), MsgButtons::OK,
                          MsgIcon::Exclamation, kWarningTitle);
        }
      }
    }
  }
  services.afterGeneration();
  if (prompter.MsgBox("ペトリネットワーク作成が終了しました。\r\nこのままデータを保存しますか？\r\n"
                      "※保存には時間がかかることがあります。",
                      MsgButtons::YesNo, MsgIcon::Question, "確認") == MsgResult::Yes) {
    SaveNet(s, services);
  }
  return true;
}

bool SaveNet(store::DataStore& s, NetServices& services) {
  services.showBusy(kBusySaving);
  bool saved = false;
  try {
    SaveNetFiles(s, services.background);
    saved = true;
  } catch (const store::DataFileError& e) {
    // The error itself says whether every file is as it was or the rest of
    // the set is put in place at the next opening.
    services.prompter.MsgBox(std::string("ペトリネットを保存できませんでした。\r\n") + e.what(), MsgButtons::OK,
                             MsgIcon::Exclamation, kWarningTitle);
  }
  if (saved) services.prompter.MsgBox("保存が完了しました！", MsgButtons::OK, MsgIcon::Information, "次へ");
  services.afterSave();
  return saved;
}

bool LoadSavedNet(store::DataStore& s, platform::Prompter& prompter) {
  ClearNet(s);
  fs::path stem;
  try {
    stem = NetStem(s);
  } catch (const store::DataFileError&) {
    return false;  // no usable data name: there is no saved net to show
  }
  // An interrupted save is finished (or undone) first, also the very first
  // one of a net, which left no net files yet. A leftover left as it is was
  // told by the step's opening, which recovered the same folder.
  RecoverNetFolder(stem);
  std::error_code ec;
  if (!fs::is_regular_file(WithSuffix(stem, ".Sdata"), ec) || !fs::is_regular_file(WithSuffix(stem, ".Ndata"), ec)) {
    return false;
  }
  try {
    ReadNetFiles(s, stem);
    return true;
  } catch (const store::DataFileError& e) {
    prompter.MsgBox(std::string("保存されているペトリネットを読み込めませんでした。\r\n") + e.what(), MsgButtons::OK,
                    MsgIcon::Exclamation, kWarningTitle);
    return false;
  }
}

}  // namespace petri
