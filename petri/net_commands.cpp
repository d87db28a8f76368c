#include "petri/net_commands.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <system_error>
#include <utility>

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

GenerationStart StartGeneration(const store::DataStore& s, const NetSettings& settings) {
  GenerationStart start;
  auto refuse = [&start](std::string text) {
    start.said.Tell(std::move(text), kWarningTitle, NoticeIcon::Exclamation);
    return start;
  };
  if (std::string problem = NetworkProblem(s); !problem.empty()) return refuse(std::move(problem));
  std::string settingsProblem;
  const std::optional<LaneSettings> lane = ComputeLaneSettings(settings, s.PixelsPerMetre, &settingsProblem);
  if (!lane) return refuse(std::move(settingsProblem));
  if (std::string problem = SizeProblem(s, *lane); !problem.empty()) return refuse(std::move(problem));
  start.plan = GenerationPlan{*lane, false};
  if (s.EvacueePointCount == 0)
    start.said.Ask = common::Question{kBlockSectionsQuestion, "確認", QuestionButtons::YesNo};
  return start;
}

void AnswerBlockSections(GenerationPlan& plan, Reply reply) { plan.blockSections = reply == Reply::Yes; }

common::Outcome BuildNet(store::DataStore& s, const GenerationPlan& plan, const BuildProgress& progress) {
  common::Outcome out;
  const BuildReport report = BuildPetriNet(s, plan.lane, plan.blockSections, progress);
  if (!report.problem.empty()) {
    out.Tell(report.problem, kWarningTitle, NoticeIcon::Exclamation);
    return out;
  }
  if (!report.skippedEvacuees.empty()) {
    std::string list;
    for (std::size_t k = 0; k < report.skippedEvacuees.size() && k < 20; ++k) {
      list += (k == 0 ? "" : ", ") + common::FormatWhole(report.skippedEvacuees[k]);
    }
    if (report.skippedEvacuees.size() > 20) list += " …";
    out.Tell("接続交差点のない避難者 " + common::FormatWhole(static_cast<std::int64_t>(report.skippedEvacuees.size())) +
                 " 件はペトリネットに含めていません。\r\n（避難者番号: " + list + "）",
             kWarningTitle, NoticeIcon::Exclamation);
  }
  if (!plan.blockSections)
    out.Ask = common::Question{kCarryOverQuestion, "次へ", QuestionButtons::YesNo, NoticeIcon::None};
  return out;
}

common::Outcome CarryOverChosenNet(store::DataStore& s) {
  common::Outcome out;
  // The carry-over runs only for a path that names a file. A cancelled
  // dialog leaves the stem kept from an earlier carry-over, which names
  // none, so an earlier net is never carried over unasked.
  const fs::path named = Unquoted(s.ExistingNetPath.string());
  const fs::path stem = ExistingNetStem(named);
  std::error_code ec;
  if (named.empty() || !fs::is_regular_file(named, ec) || !fs::is_regular_file(ResolveSuffix(stem, ".Sdata"), ec))
    return out;
  s.ExistingNetPath = stem;
  try {
    if (const std::optional<CarryOverReport> carried = CarryOverNetSettings(s))
      out.Tell(CarryOverMessage(*carried), "確認", NoticeIcon::Information);
  } catch (const store::DataFileError& e) {
    out.Tell(std::string("既存データの設定を反映できませんでした。\r\n") + platform::ExceptionText(e), kWarningTitle,
             NoticeIcon::Exclamation);
  }
  return out;
}

common::Outcome OfferSave() { return common::Asking(kSaveNowQuestion, "確認", QuestionButtons::YesNo); }

SaveOutcome SaveNet(store::DataStore& s, const DecodedBackground* background) {
  SaveOutcome result;
  try {
    SaveNetFiles(s, background);
    result.saved = true;
    result.said.Tell("保存が完了しました！", "次へ", NoticeIcon::Information);
  } catch (const store::DataFileError& e) {
    // The error itself says whether every file is as it was or the rest of
    // the set is put in place at the next opening.
    result.said.Tell(std::string("ペトリネットを保存できませんでした。\r\n") + platform::ExceptionText(e),
                     kWarningTitle, NoticeIcon::Exclamation);
  } catch (const std::bad_alloc&) {
    // Out of memory: the set in the folder is whole (the old one; the new
    // one only when memory ran out after every file was replaced), and the
    // net stays in the window to be saved again.
    result.said.Tell(kSaveOutOfMemory, kWarningTitle, NoticeIcon::Exclamation);
  }
  return result;
}

SavedNet LoadSavedNet(store::DataStore& s) {
  SavedNet result;
  ClearNet(s);
  fs::path stem;
  try {
    stem = NetStem(s);
  } catch (const store::DataFileError&) {
    return result;  // no usable data name: there is no saved net to show
  }
  // An interrupted save is finished (or undone) first.
  try {
    SavedNetFiles saved = ReadSavedNetFiles(s, stem);
    result.read = saved.read;
    result.notes = std::move(saved.notes);
  } catch (const store::DataFileError& e) {
    result.refusal = common::Notice{
        std::string("保存されているペトリネットを読み込めませんでした。\r\n") + platform::ExceptionText(e),
        kWarningTitle, NoticeIcon::Exclamation};
  }
  return result;
}

}  // namespace petri
