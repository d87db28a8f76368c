/*
 * Holds the item lists of the condition boxes and the rules that keep the wind table and the
 * condition list in step. The table has one entry per minute from 0 to the end minute; entries
 * with IsSet equal to kTrue are change points, and the functions here keep each other entry equal
 * to the change point before it. The condition list shows one item per change point in minute
 * order plus a closing new-item entry, so list indices and minutes are converted by counting set
 * entries. Choosing a change time selects its list item, and choosing an item loads its wind into
 * the direction and speed boxes.
 */
#include "simulator/scenario/conditions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace simulator {

namespace {

// One item per whole speed from kMinWindSpeed to kMaxWindSpeed inclusive, the same range
// ChooseWindSpeed accepts.
std::vector<std::string> MakeSpeedItems() {
  std::vector<std::string> items;
  for (int v = kMinWindSpeed; v <= kMaxWindSpeed; ++v) items.push_back(std::to_string(v));
  return items;
}

// 29 items from 1.0 to 15.0 in half hours; EndMinutesOf maps item i to 60 + 30·i minutes, so "2.5"
// (i = 3) is 150 minutes.
std::vector<std::string> MakeEndTimeItems() {
  std::vector<std::string> items;
  for (int k = 1; k <= 14; ++k) {
    items.push_back(std::to_string(k) + ".0");
    items.push_back(std::to_string(k) + ".5");
  }
  items.push_back("15.0");
  return items;
}

// Tenths from 1.0 to 10.0, with whole values written without a decimal: k 10 gives "1", k 25 gives
// "2.5", k 100 gives "10".
std::vector<std::string> MakeEvacuationSpeedItems() {
  std::vector<std::string> items;
  for (int k = 10; k <= 100; ++k) {
    std::string text = std::to_string(k / 10);
    if (k % 10 != 0) text += "." + std::to_string(k % 10);
    items.push_back(text);
  }
  return items;
}

bool IsChangePoint(const Model& model, std::int32_t minute) {
  return minute >= 0 && minute < static_cast<std::int32_t>(model.WindTable.size()) &&
         model.WindTable[static_cast<std::size_t>(minute)].IsSet == kTrue;
}

// Index in the condition list of the item of `minute`; -1 when it is no change point.
std::int32_t ItemIndexOf(const Model& model, std::int32_t minute) {
  // Counts the set entries before minute: with change points at 0, 30 and 60, minute 30 is item 1.
  std::int32_t index = 0;
  for (std::size_t m = 0; m < model.WindTable.size(); ++m) {
    if (model.WindTable[m].IsSet != kTrue) continue;
    if (static_cast<std::int32_t>(m) == minute) return index;
    ++index;
  }
  return -1;
}

std::int32_t ChangePointCount(const Model& model) {
  return static_cast<std::int32_t>(std::count_if(model.WindTable.begin(), model.WindTable.end(),
                                                 [](const WindCondition& w) { return w.IsSet == kTrue; }));
}

// Minute of the change point shown by condition-list item `index`; -1 for "新規追加".
std::int32_t MinuteOfItem(const Model& model, std::int32_t index) {
  std::int32_t i = 0;
  for (std::size_t m = 0; m < model.WindTable.size(); ++m) {
    if (model.WindTable[m].IsSet != kTrue) continue;
    // Any index at or past the change-point count, the new item included, falls through to -1.
    if (i == index) return static_cast<std::int32_t>(m);
    ++i;
  }
  return -1;
}

const WindCondition* WindAt(const Model& model, std::int32_t minute) {
  // nullptr for a minute outside the table, which callers use to skip loading the boxes.
  if (minute < 0 || minute >= static_cast<std::int32_t>(model.WindTable.size())) return nullptr;
  return &model.WindTable[static_cast<std::size_t>(minute)];
}

// The condition list shows an item; its step runs only when the selection changes.
void ShowConditionItem(Model& model, std::int32_t index) {
  // Callers that need the step to run anyway set ConditionListIndex to -1 first, as after
  // rebuilding the list.
  if (model.ConditionListIndex == index) return;
  ChooseConditionItem(model, index);
}

void ResetTableToBoxes(Model& model) {
  // Discards every change point: the table is refilled to the end minute with the current box
  // values, minute 0 the only set entry.
  FillWindTable(model.WindTable, LastMinute(model), model.WindDirectionBox, model.WindSpeedBox);
}

// The table step shared by the direction and speed boxes.
void WindBoxTableStep(Model& model) {
  // Nothing happens while the change-time box is negative.
  if (model.ChangeTimeBox < 0) return;
  const bool running = InRunStage(model);
  // With the mode on the boxes only prepare the change button's edit.
  if (!running && model.TimeVaryingMode) return;
  // Outside the run stage with the mode off, the whole table simply follows the boxes.
  if (!running) {
    ResetTableToBoxes(model);
    return;
  }
  if (model.TimeVaryingMode) return;
  // In the run stage with the mode off, the new wind applies from the minute after the displayed
  // one to the end, overriding later change points; at or past the last minute nothing is left to
  // change.
  const std::int32_t last = static_cast<std::int32_t>(model.WindTable.size()) - 1;
  const std::int32_t d = model.DisplayedMinute;
  if (d >= last || d < 0) return;
  SetWindToEnd(model.WindTable, d + 1, model.WindDirectionBox, model.WindSpeedBox);
}

}  // namespace

const std::vector<std::string>& WindDirectionItems() {
  // Built once on first use, in the order listed here.
  static const std::vector<std::string> items = [] {
    std::vector<std::string> names;
    for (std::int16_t d : {kEast, kWest, kSouth, kNorth, kSouthEast, kNorthEast, kSouthWest, kNorthWest})
      names.emplace_back(WindDirectionName(d));
    return names;
  }();
  return items;
}

const std::vector<std::string>& WindSpeedItems() {
  static const std::vector<std::string> items = MakeSpeedItems();
  return items;
}

const std::vector<std::string>& UnitTimeItems() {
  static const std::vector<std::string> items{"1", "5", "10", "15", "30"};
  return items;
}

const std::vector<std::string>& EndTimeItems() {
  static const std::vector<std::string> items = MakeEndTimeItems();
  return items;
}

const std::vector<std::string>& EvacuationSpeedItems() {
  static const std::vector<std::string> items = MakeEvacuationSpeedItems();
  return items;
}

namespace {
// The names of the wind directions, by direction number.
constexpr std::array<std::string_view, 8> kWindDirectionNames{"北", "北東", "東", "南東", "南", "南西", "西", "北西"};
}  // namespace

std::string_view WindDirectionName(std::int16_t direction) {
  // Empty for a number outside the array, which ChooseWindDirection uses to refuse it.
  if (direction < 0 || static_cast<std::size_t>(direction) >= kWindDirectionNames.size()) return {};
  return kWindDirectionNames[static_cast<std::size_t>(direction)];
}

std::optional<std::int16_t> WindDirectionCode(std::string_view name) {
  // Exact match only; the index found is the direction number, the inverse of WindDirectionName.
  for (std::size_t i = 0; i < kWindDirectionNames.size(); ++i)
    if (kWindDirectionNames[i] == name) return static_cast<std::int16_t>(i);
  return std::nullopt;
}

std::optional<std::int32_t> UnitMinutesOf(std::string_view text) {
  // Only the box's own texts match, so "05" or " 5" fail although they read as 5.
  for (const auto& item : UnitTimeItems())
    if (item == text) return std::stoi(item);
  return std::nullopt;
}

std::optional<std::int32_t> EndMinutesOf(std::string_view text) {
  const auto& items = EndTimeItems();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i] == text) return static_cast<std::int32_t>(60 + 30 * i);  // 1.0 h, 1.5 h, ...
  return std::nullopt;
}

std::string UnitTimeText(std::int32_t minutes) {
  // Empty when minutes matches no item.
  for (const auto& item : UnitTimeItems())
    if (std::stoi(item) == minutes) return item;
  return {};
}

std::string EndTimeText(std::int32_t lastMinute) {
  const auto& items = EndTimeItems();
  // Inverse of EndMinutesOf: 150 gives index 3, "2.5"; values below 60, off the half-hour grid or
  // above 900 give an empty text.
  if (lastMinute < 60 || (lastMinute - 60) % 30 != 0) return {};
  const std::size_t i = static_cast<std::size_t>((lastMinute - 60) / 30);
  return i < items.size() ? items[i] : std::string();
}

std::int32_t UnitMinutes(const Model& model) { return model.UnitTimeBox; }

std::int32_t LastMinute(const Model& model) { return model.EndTimeBox; }

void FillWindTable(WindTable& table, std::int32_t lastMinute, std::int16_t direction, std::int16_t speed) {
  // lastMinute + 1 entries cover minutes 0 through lastMinute; a negative end is treated as 0, so
  // minute 0 always exists and is the only change point.
  table.assign(static_cast<std::size_t>(std::max(lastMinute, 0)) + 1, WindCondition{direction, speed, kFalse});
  table[0].IsSet = kTrue;
}

void SetWindUntilNextChange(WindTable& table, std::int32_t from, std::int16_t direction, std::int16_t speed) {
  // An out-of-range minute changes nothing. The wind runs forward up to the next change point,
  // which is kept: with change points 0 and 60, setting 30 changes minutes 30..59 and leaves 60
  // set.
  if (from < 0 || from >= static_cast<std::int32_t>(table.size())) return;
  table[static_cast<std::size_t>(from)] = WindCondition{direction, speed, kTrue};
  for (std::size_t m = static_cast<std::size_t>(from) + 1; m < table.size() && table[m].IsSet != kTrue; ++m)
    table[m] = WindCondition{direction, speed, kFalse};
}

void SetWindToEnd(WindTable& table, std::int32_t from, std::int16_t direction, std::int16_t speed) {
  // Unlike SetWindUntilNextChange, later change points are overwritten and cleared, so from is the
  // last change point afterwards.
  if (from < 0 || from >= static_cast<std::int32_t>(table.size())) return;
  table[static_cast<std::size_t>(from)] = WindCondition{direction, speed, kTrue};
  for (std::size_t m = static_cast<std::size_t>(from) + 1; m < table.size(); ++m)
    table[m] = WindCondition{direction, speed, kFalse};
}

std::vector<std::int32_t> ChangeTimeItems(const Model& model) {
  std::vector<std::int32_t> items;
  const std::int32_t u = UnitMinutes(model);
  const std::int32_t e = LastMinute(model);
  // Minutes 0, u, 2u and so on up to the end: unit 15 with end 90 gives the seven times 0, 15, …,
  // 90.
  for (std::int32_t m = 0; m <= e; m += u) items.push_back(m);
  return items;
}

std::string ConditionItemText(std::int32_t minute, const WindCondition& wind) {
  return std::to_string(minute) + "分後・" + std::string(WindDirectionName(wind.Direction)) + "・" +
         std::to_string(wind.Speed) + "(m/s)";
}

std::vector<std::string> ConditionListItems(const Model& model) {
  std::vector<std::string> items;
  for (std::size_t m = 0; m < model.WindTable.size(); ++m)
    if (model.WindTable[m].IsSet == kTrue)
      items.push_back(ConditionItemText(static_cast<std::int32_t>(m), model.WindTable[m]));
  // The new-item entry is always last, so its index equals ChangePointCount.
  items.emplace_back(kNewConditionItem);
  return items;
}

void ChooseWindDirection(Model& model, std::int16_t direction) {
  // WindDirectionName is empty for an unknown number, so such a choice is ignored.
  if (WindDirectionName(direction).empty()) return;
  model.WindDirectionBox = direction;
  WindBoxTableStep(model);
}

void ChooseWindSpeed(Model& model, std::int16_t speed) {
  if (speed < kMinWindSpeed || speed > kMaxWindSpeed) return;
  model.WindSpeedBox = speed;
  WindBoxTableStep(model);
}

void ChooseUnitTime(Model& model, const std::string& text) {
  const std::optional<std::int32_t> minutes = UnitMinutesOf(text);
  if (!minutes) return;
  model.UnitTimeBox = *minutes;
  // A new unit time also discards all change points; the -1 makes ChooseChangeTime's selection
  // step run against the rebuilt list.
  ResetTableToBoxes(model);
  model.ConditionListIndex = -1;  // the list is rebuilt
  ChooseChangeTime(model, 0);
}

void ChooseEndTime(Model& model, const std::string& text) {
  const std::optional<std::int32_t> last = EndMinutesOf(text);
  if (!last) return;
  model.EndTimeBox = *last;
  ResetTableToBoxes(model);
  model.ConditionListIndex = -1;  // the list is rebuilt
  ChooseChangeTime(model, 0);
  // The evacuation start box is set back to 15 by every accepted end-time choice.
  model.EvacuationStartBox = 15;
}

std::optional<Question> TimeBoxFocusQuestion(const Model& model, bool endTime) {
  // A question is asked only in time-varying mode, where changing either time box rebuilds the
  // table and loses its change points.
  if (!model.TimeVaryingMode) return std::nullopt;
  const std::string text = std::string(endTime ? "　終了時間を変更すると　" : "　単位時間を変更すると　") +
                           "\r\n　条件設定が初期化されます！　";
  return Question{text, "注意!", QuestionButtons::OkCancel, NoticeIcon::Exclamation};
}

Question TimeVaryingResetQuestion() {
  return Question{"  変更すると時間経過による条件設定は初期化されます。\r\n　設定を変更してもいいですか？　", "確認",
                  QuestionButtons::OkCancel, NoticeIcon::Question};
}

Question WindChangeQuestion() {
  return Question{
      "気象条件が変更されています！\r\n実行開始前に設定した気象条件を破棄しますか？\r\n\r\n"
      "はい　　　：変更した条件で最後までシミュレーションを行います。\r\n\r\n"
      "いいえ　　：次に設定された時間まで、変更した条件で\r\n　　　　　　シミュレーションを行います。\r\n\r\n"
      "キャンセル：変更した条件を元に戻してシミュレーションを行います。",
      "注意！", QuestionButtons::YesNoCancel, NoticeIcon::Question};
}

std::optional<Notice> PressTimeVaryingBox(Model& model, bool loadInProgress) {
  // Turning the mode on selects the item of the current change time, or the new item when that
  // minute is no change point, and enables saving; the notice is left out during a load.
  if (!model.TimeVaryingMode) {
    model.TimeVaryingMode = true;
    model.ConditionListIndex = -1;  // the list is rebuilt
    const std::int32_t index = ItemIndexOf(model, model.ChangeTimeBox);
    ShowConditionItem(model, index >= 0 ? index : ChangePointCount(model));
    std::optional<Notice> notice;
    if (!loadInProgress) {
      notice = Notice{
          "　条件を変更する時刻を選択して、\r\n　風向・風速を選択してから　\r\n　「設定を変更」ボタン押して下さい。　\r"
          "\n\r\n"
          "　出火点は建物を選択した時点で表示している　\r\n　時間から出火するようになります。　",
          "次へ", NoticeIcon::Information};
    }
    model.ConditionSaveAvailable = true;
    return notice;
  }
  // Turning the mode off resets the table to a single change point at minute 0, gives back the
  // original block and mesh classes of each fire start not at minute 0, then drops every fire
  // start.
  ChooseChangeTime(model, 0);
  ResetTableToBoxes(model);
  for (std::int32_t k = 1; k <= model.FireStartCount(); ++k) {
    const FireStart& f = model.FireStarts[static_cast<std::size_t>(k)];
    if (f.IgnitionMinute == 0) continue;
    // Bounds are checked before writing back, since a fire start may name a block or cell outside
    // this model's tables.
    if (f.BlockNo >= 1 && f.BlockNo <= model.BlockCount &&
        static_cast<std::size_t>(f.BlockNo) < model.BlockClass.size())
      model.BlockClass[static_cast<std::size_t>(f.BlockNo)] = f.OrigBlockClass;
    if (model.MeshClass.InMesh(f.MeshI, f.MeshJ)) model.MeshClass(f.MeshI, f.MeshJ) = f.OrigMeshClass;
  }
  common::SizeTable(model.FireStarts, 0);
  model.TimeVaryingMode = false;
  model.ConditionSaveAvailable = false;
  return std::nullopt;
}

void ChooseChangeTime(Model& model, std::int32_t minute) {
  // The box is set first so that ChooseConditionItem, reached through ShowConditionItem, loads the
  // wind of this minute; a minute that is no change point selects the new item.
  model.ChangeTimeBox = minute;
  const std::int32_t index = ItemIndexOf(model, minute);
  ShowConditionItem(model, index >= 0 ? index : ChangePointCount(model));
}

void ChooseConditionItem(Model& model, std::int32_t index) {
  const std::int32_t newItem = ChangePointCount(model);
  // Indices below 0 or past the new item are ignored.
  if (index < 0 || index > newItem) return;
  model.ConditionListIndex = index;
  // Choosing a change point moves the change-time box to its minute. Choosing the new item while
  // the box sits on a change point other than the last minute advances it by one unit, capped at
  // the last minute: box 30 with unit 15 moves to 45.
  if (index != newItem) {
    const std::int32_t minute = MinuteOfItem(model, index);
    if (model.ChangeTimeBox != minute) ChooseChangeTime(model, minute);
  } else {
    const std::int32_t e = static_cast<std::int32_t>(model.WindTable.size()) - 1;
    if (IsChangePoint(model, model.ChangeTimeBox) && model.ChangeTimeBox != e)
      ChooseChangeTime(model, std::min(model.ChangeTimeBox + UnitMinutes(model), e));
  }
  // The boxes end showing the wind at the change-time box, change point or not.
  if (const WindCondition* w = WindAt(model, model.ChangeTimeBox)) {
    model.WindDirectionBox = w->Direction;
    model.WindSpeedBox = w->Speed;
  }
}

std::optional<Notice> ApplyConditionChange(Model& model) {
  const std::int32_t m = model.ChangeTimeBox;
  if (!WindAt(model, m)) return std::nullopt;
  // Whether this is an addition is read before the table changes, from the selection being the new
  // item.
  const bool adding = AddingConditionChange(model);
  SetWindUntilNextChange(model.WindTable, m, model.WindDirectionBox, model.WindSpeedBox);
  model.ConditionListIndex = -1;  // the list is rebuilt
  // m is a change point now, so its item is selected and its wind loaded into the boxes.
  ChooseConditionItem(model, ItemIndexOf(model, m));
  return Notice{adding ? "　設定を追加しました。　" : "　設定を変更しました。　", "次へ", NoticeIcon::Information};
}

std::optional<Notice> DeleteConditionChange(Model& model) {
  const std::int32_t m = model.ChangeTimeBox;
  // Minute 0 can never be deleted, so the table keeps its change point at the start.
  if (m <= 0 || !IsChangePoint(model, m)) return std::nullopt;
  // The wind of the minute before m continues through m up to the next change point: with change
  // points 0 (speed 3), 30 and 60, deleting 30 gives minutes 30..59 speed 3.
  const WindCondition before = model.WindTable[static_cast<std::size_t>(m - 1)];
  model.WindTable[static_cast<std::size_t>(m)].IsSet = kFalse;
  for (std::size_t k = static_cast<std::size_t>(m); k < model.WindTable.size(); ++k) {
    if (k > static_cast<std::size_t>(m) && model.WindTable[k].IsSet == kTrue) break;
    model.WindTable[k] = WindCondition{before.Direction, before.Speed, kFalse};
  }
  model.ConditionListIndex = -1;  // the list is rebuilt
  // Selecting the new item loads the wind now in force at m into the boxes.
  ChooseConditionItem(model, ChangePointCount(model));
  model.ChangeTimeBox = m;
  return Notice{"　設定を削除しました。　", "次へ", NoticeIcon::Information};
}

void ChooseSpreadJudgement(Model& model, std::int16_t item) {
  // Items outside kSpeedOnly..kSpeedLimitAndHeat are ignored.
  if (item < kSpeedOnly || item > kSpeedLimitAndHeat) return;
  model.SpreadJudgement = item;
}

bool AddingConditionChange(const Model& model) { return model.ConditionListIndex == ChangePointCount(model); }

bool ReceivedHeatMenuEnabled(const Model& model) { return model.SpreadJudgement >= kSpeedAndHeat; }

std::int64_t FireStartArea(const Model& model) {
  // Sums in 64 bits the areas of fire-start blocks within 1..BlockCount; a block named by two
  // starts is counted twice.
  std::int64_t sum = 0;
  for (std::int32_t k = 1; k <= model.FireStartCount(); ++k) {
    const std::int32_t b = model.FireStarts[static_cast<std::size_t>(k)].BlockNo;
    if (b >= 1 && b <= model.BlockCount) sum += model.BlockArea[static_cast<std::size_t>(b)];
  }
  return sum;
}

std::string AreaLegendText(std::int64_t area) { return std::to_string(area) + " (㎡)"; }

}  // namespace simulator
