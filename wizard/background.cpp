/*
 * Handles step 2's background picture and scale. Plain helpers derive the image type from a file
 * name, the two places a background may be kept, and the pixels per metre of a preset or
 * hand-measured scale. The questions come in Ask/Answer pairs: an Ask function only builds the
 * common::Outcome to show, and the matching Answer function, called with the user's reply, changes
 * the store. Saving runs SaveBackground, then AnswerOwnBackground and, when the destination
 * exists, AnswerOverwriteBackground. Both of these end in CopyBackground, the only place where
 * BackgroundPath is moved to a copy.
 */
#include "wizard/background.h"

#include <charconv>
#include <system_error>

#include "common/vb.h"
#include "platform/files/files.h"
#include "store/data_files.h"
#include "wizard/data_sets.h"

namespace wizard {

namespace fs = std::filesystem;

namespace {

// Copies the picture to `destination`, which becomes BackgroundPath.
BackgroundSaving CopyBackground(store::DataStore& store, const fs::path& destination) {
  BackgroundSaving saving;
  saving.destination = destination;
  try {
    // A new state's folders are made by its first save.
    fs::create_directories(store.StateFolder);
    // The destination's own folder is made too, since the shared place lies in the data-name
    // folder outside the state folder.
    fs::create_directories(destination.parent_path());
    CopyFileReplacing(store.BackgroundPath, destination);  // nothing to do when it is the same file
  } catch (const std::exception& e) {
    saving.said.Tell(std::string("背景画像を保存できません！\r\n") + platform::ExceptionText(e), "注意！",
                     common::NoticeIcon::Exclamation);
    return saving;
  }
  // BackgroundPath moves only after a successful copy.
  store.BackgroundPath = destination;
  saving.saved = true;
  return saving;
}

}  // namespace

// Only the file name is searched, from its last dot: "photo.tar.png" gives ".png", and "photo."
// gives ".", which SaveBackground refuses by length.
std::string ImageTypeOf(const fs::path& picture) {
  std::string name = picture.filename().string();
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return name.substr(dot);
}

// An empty ImageType leaves just the stem; FindSavedBackground returns early in that case.
fs::path StateBackgroundPlace(const store::DataStore& store) {
  return store.StateFolder / fs::path(std::string(store::kBackgroundStem) + store.ImageType);
}

fs::path SharedBackgroundPlace(const store::DataStore& store) {
  return store.BaseFolder / fs::path(store.DataName) / fs::path(std::string(store::kBackgroundStem) + store.ImageType);
}

std::optional<fs::path> FindSavedBackground(const store::DataStore& store) {
  if (store.ImageType.empty()) return std::nullopt;
  std::error_code ec;
  // When both places hold a file, the shared one is returned; errors from is_regular_file count as
  // absent.
  for (const fs::path& place : {SharedBackgroundPlace(store), StateBackgroundPlace(store)}) {
    if (fs::is_regular_file(place, ec)) return place;
  }
  return std::nullopt;
}

// Any option outside 0..2, kManualScale included, gives 0, which StatusUnsaved treats as no scale.
std::int16_t PresetScale(int option) {
  switch (option) {
    case 0:
      return 4;
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

// Any other scale, 0 included, shows as the manual option.
int OptionOfScale(std::int16_t pixelsPerMetre) {
  switch (pixelsPerMetre) {
    case 4:
      return 0;
    case 2:
      return 1;
    case 1:
      return 2;
    default:
      return kManualScale;
  }
}

ScaleResult ManualScale(std::string_view startX, std::string_view endX, std::string_view distance) {
  // A box's whole number; `tooLarge` when its digits exceed what can be held,
  // which must not be taken for an empty or unreadable box.
  struct Whole {
    std::optional<double> value;
    bool tooLarge = false;
  };
  // from_chars accepts a leading minus but no plus or blanks, so "+5" and " 5" are unreadable;
  // negatives are refused, while "-0" reads as 0. Digits beyond the long long range count as
  // tooLarge only when the whole text was consumed.
  auto whole = [](std::string_view text) -> Whole {
    if (text.empty()) return {};
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) return {std::nullopt, true};
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return {};
    return {static_cast<double>(value), false};
  };
  ScaleResult result;
  const Whole start = whole(startX);
  const Whole stop = whole(endX);
  const Whole metres = whole(distance);
  // The order of the tests decides which message shows: an over-long end point outranks an empty
  // box, and the distance is judged only once both ends are read.
  if (start.tooLarge || stop.tooLarge) {
    result.problem = kScaleOutOfRange;
  } else if (!start.value || !stop.value) {
    result.problem = "縮尺指標の始点と終点をダブルクリックして下さい！";
  } else if (metres.tooLarge) {
    result.problem = kDistanceOutOfRange;
  } else if (!metres.value) {
    result.problem = "　縮尺の距離が指定されていません！";
  } else if (*metres.value == 0) {
    result.problem = "縮尺の距離には 1 以上の数を記入して下さい！";
  } else if (*stop.value < *start.value) {
    result.problem = "終点(右端) が始点(左端) より左にあります！始点から指定し直して下さい。";
  } else {
    // Start 100, end 500, distance 100 gives 4 pixels per metre; start 0, end 250, distance 100
    // gives 2.5, rounded to even 2. Equal ends give 0, which is refused, and the range is checked
    // on the double before the cast.
    double scale = common::RoundHalfEven((*stop.value - *start.value) / *metres.value);
    if (scale < 1 || scale > 32767) {
      result.problem = kScaleOutOfRange;
    } else {
      result.value = static_cast<std::int16_t>(scale);
    }
  }
  return result;
}

// --------------------------------------------------------- step 2's questions ----

common::Outcome AskMeasuredEnds() {
  return common::Asking("　始点(左端) と終点(右端) を\r\n　決定しますか？", "確認", common::QuestionButtons::YesNo,
                        common::NoticeIcon::Question);
}

common::Outcome AskDecideScale(int option) {
  // The option must be 0..3, since it indexes these four texts directly; the last one belongs to
  // kManualScale.
  static const char* const kConfirmations[] = {
      " 20mと表記された縮尺で決定します。", " 50mと表記された縮尺で決定します。", " 100mと表記された縮尺で決定します。",
      " 任意で設定された縮尺で決定します。"};
  return common::Asking(kConfirmations[option], "確認", common::QuestionButtons::OkCancel,
                        common::NoticeIcon::Exclamation);
}

bool AnswerDecideScale(store::DataStore& store, common::Reply reply) {
  // OK comes back as Reply::Yes, as in every OK/Cancel answer in this file.
  if (reply != common::Reply::Yes) return false;
  store.FurthestStep = 2;
  return true;
}

BackgroundSaving SaveBackground(store::DataStore& store) {
  BackgroundSaving saving;
  // ImageType is set before the check and emptied again on refusal; the size test refuses the bare
  // "." of a name ending in a dot.
  store.ImageType = ImageTypeOf(store.BackgroundPath);
  if (store.ImageType.size() < 2 || !store::IsSafeImageType(store.ImageType)) {
    saving.said.Tell("拡張子(.bmp .jpg .jpeg .gif .png)のある画像ファイルを指定して下さい！", "注意！",
                     common::NoticeIcon::Exclamation);
    store.ImageType.clear();
    return saving;
  }
  saving.said = common::Asking("　背景画像を状態によって個別に保存しますか？", "確認", common::QuestionButtons::YesNo,
                               common::NoticeIcon::Question);
  return saving;
}

BackgroundSaving AnswerOwnBackground(store::DataStore& store, common::Reply reply) {
  // Yes picks the state folder and any other reply the shared folder; an error while testing
  // existence counts as absent and leads straight to the copy.
  const fs::path destination = reply == common::Reply::Yes ? StateBackgroundPlace(store) : SharedBackgroundPlace(store);
  std::error_code ec;
  if (!fs::exists(destination, ec)) return CopyBackground(store, destination);
  BackgroundSaving saving;
  // The destination is returned with the question so the caller can pass it on to
  // AnswerOverwriteBackground.
  saving.destination = destination;
  saving.said = common::Asking("　保存先に 背景" + store.ImageType + " ファイルが存在します。上書きしますか？　", "",
                               common::QuestionButtons::OkCancel, common::NoticeIcon::Exclamation);
  return saving;
}

BackgroundSaving AnswerOverwriteBackground(store::DataStore& store, const fs::path& destination, common::Reply reply) {
  if (reply == common::Reply::Yes) return CopyBackground(store, destination);
  // Declining keeps the existing file but empties ImageType, so StatusUnsaved becomes true.
  store.ImageType.clear();
  BackgroundSaving saving;
  saving.destination = destination;
  return saving;
}

common::Outcome AskBackToStart() {
  return common::Asking("　はじめの画面へ戻りますか？", "確認", common::QuestionButtons::OkCancel,
                        common::NoticeIcon::None);
}

bool AnswerBackToStart(store::DataStore& store, common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  // ClearProjectFields empties the status path, folders and names, and the chosen file and picture
  // are cleared here as well; ImageType and the scale are left.
  ClearProjectFields(store);
  store.ChosenFilePath.clear();
  store.BackgroundPath.clear();
  return true;
}

common::Outcome AskReplaceBackground(const store::DataStore& store) {
  std::error_code ec;
  // An error while testing existence counts as no saved picture, so nothing is asked.
  if (store.BackgroundPath.empty() || !fs::exists(store.BackgroundPath, ec)) return {};
  return common::Asking("　保存先に \\背景" + store.ImageType +
                            " ファイルが存在します。上書きしますか？　\r\n\r\n"
                            "　上書きしない場合には、前へ戻る から　\r\n"
                            "　データ保存場所の指定をやり直して下さい。　",
                        "確認", common::QuestionButtons::YesNo, common::NoticeIcon::Exclamation);
}

bool AnswerReplaceBackground(store::DataStore& store, common::Reply reply) {
  if (reply != common::Reply::Yes) return false;
  // With ImageType and PixelsPerMetre cleared, StatusUnsaved stays true until a new picture and
  // scale are decided.
  store.PixelsPerMetre = 0;
  store.ImageType.clear();
  store.BackgroundPath.clear();
  // A data set past step 2 takes the new picture as a fresh one.
  if (store.FurthestStep > 2) store.FurthestStep = 2;
  return true;
}

}  // namespace wizard
