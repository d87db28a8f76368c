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

namespace petri {

namespace fs = std::filesystem;
using common::NoticeIcon;
using common::QuestionButtons;
using common::Reply;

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
  auto warn = [&services](std::string text) {
    services.tell(common::Notice{std::move(text), kWarningTitle, NoticeIcon::Exclamation});
  };
  const std::string problem = NetworkProblem(s);
  if (!problem.empty()) {
    warn(problem);
    return false;
  }
  std::string settingsProblem;
  const std::optional<LaneSettings> lane = ComputeLaneSettings(settings, s.PixelsPerMetre, &settingsProblem);
  if (!lane) {
    warn(settingsProblem);
    return false;
  }
  settingsProblem = SizeProblem(s, *lane);
  if (!settingsProblem.empty()) {
    warn(settingsProblem);
    return false;
  }
  bool blockSections = false;
  if (s.EvacueePointCount == 0) {
    blockSections = services.ask(common::Question{"交差点を除く道路部分に\r\n車両用の閉塞区間を作成しますか？", "確認",
                                                  QuestionButtons::YesNo}) == Reply::Yes;
  }
  services.showBusy(kBusyProcessing);
  const BuildReport report = BuildPetriNet(s, *lane, blockSections, services.progress);
  if (!report.skippedEvacuees.empty()) {
    std::string list;
    for (std::size_t k = 0; k < report.skippedEvacuees.size() && k < 20; ++k) {
      list += (k == 0 ? "" : ", ") + common::FormatWhole(report.skippedEvacuees[k]);
    }
    if (report.skippedEvacuees.size() > 20) list += " …";
    warn("接続交差点のない避難者 " + common::FormatWhole(static_cast<std::int64_t>(report.skippedEvacuees.size())) +
         " 件はペトリネットに含めていません。\r\n（避難者番号: " + list + "）");
  }
  if (!blockSections) {
    const Reply answer =
        services.ask(common::Question{"同地区の既存のデータがあれば、座標が一致する図形について\r\n"
                                      "交差点確率等の設定を新規作成データに反映させることができます。\r\n\r\n"
                                      "既存データの設定を反映させますか？\r\n"
                                      "させる場合には対象となるSDataファイルを選択して下さい。",
                                      "次へ", QuestionButtons::YesNo, NoticeIcon::None});
    if (answer == Reply::Yes) {
      services.chooseExistingNet(s);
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
            services.tell(common::Notice{CarryOverMessage(*carried), "確認", NoticeIcon::Information});
          }
        } catch (const store::DataFileError& e) {
          warn(std::string("既存データの設定を反映できませんでした。\r\n") + e.what());
        }
      }
    }
  }
  services.afterGeneration();
  if (services.ask(common::Question{"ペトリネットワーク作成が終了しました。\r\nこのままデータを保存しますか？\r\n"
                                    "※保存には時間がかかることがあります。",
                                    "確認", QuestionButtons::YesNo}) == Reply::Yes) {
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
    services.tell(common::Notice{std::string("ペトリネットを保存できませんでした。\r\n") + e.what(), kWarningTitle,
                                 NoticeIcon::Exclamation});
  }
  if (saved) services.tell(common::Notice{"保存が完了しました！", "次へ", NoticeIcon::Information});
  services.afterSave();
  return saved;
}

bool LoadSavedNet(store::DataStore& s, std::optional<common::Notice>& refusal) {
  ClearNet(s);
  fs::path stem;
  try {
    stem = NetStem(s);
  } catch (const store::DataFileError&) {
    return false;  // no usable data name: there is no saved net to show
  }
  // An interrupted save is finished (or undone) first. A leftover left as it
  // is was told by the step's opening, which recovered the same folder.
  try {
    return ReadSavedNetFiles(s, stem);
  } catch (const store::DataFileError& e) {
    refusal = common::Notice{std::string("保存されているペトリネットを読み込めませんでした。\r\n") + e.what(),
                             kWarningTitle, NoticeIcon::Exclamation};
    return false;
  }
}

}  // namespace petri
