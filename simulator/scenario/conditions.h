// Fire conditions: the lists of the condition boxes, the wind table (one wind
// per simulated minute) and every operation the condition frame and the
// judgement menus perform on it. The functions work on the model's box values
// (WindDirectionBox, WindSpeedBox, UnitTimeBox, EndTimeBox, TimeVaryingMode,
// ChangeTimeBox) and the condition-list selection; the messages and questions
// they have for the user come back as values. What the buttons of the frame show
// follows from these in PanelOf (panel_state.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/scenario/model.h"
#include "simulator/scenario/notice.h"

namespace simulator {

// ---- box lists ----
// Wind direction box: "東", "西", "南", "北", "南東", "北東", "南西", "北西".
const std::vector<std::string>& WindDirectionItems();
// Wind speed box: "2" .. "15".
const std::vector<std::string>& WindSpeedItems();
// Unit time box: "1", "5", "10", "15", "30".
const std::vector<std::string>& UnitTimeItems();
// End time box: "1.0", "1.5", ... "14.5", "15.0".
const std::vector<std::string>& EndTimeItems();
// Evacuation speed box: "1", "1.1", ... "9.9", "10".
const std::vector<std::string>& EvacuationSpeedItems();

inline constexpr std::int16_t kMinWindSpeed = 2;
inline constexpr std::int16_t kMaxWindSpeed = 15;

// Name of a wind direction ("北" for kNorth ... "北西" for kNorthWest), as the
// box, the condition list, the condition file and the results show it; empty
// for a number that is no direction.
std::string_view WindDirectionName(std::int16_t direction);
// Direction number of a wind name (北 0, 北東 1, 東 2, 南東 3, 南 4, 南西 5, 西 6,
// 北西 7); empty for any other text.
std::optional<std::int16_t> WindDirectionCode(std::string_view name);
// Minutes of a unit-time item; empty for a text that is no item of the box.
std::optional<std::int32_t> UnitMinutesOf(std::string_view text);
// Last minute E = CInt(CSng(hours) × 60) of an end-time item; empty for a text
// that is no item of the box.
std::optional<std::int32_t> EndMinutesOf(std::string_view text);

// The item texts of a unit time (minutes) and of a last minute of the boxes;
// empty for a value that is no item of its box.
std::string UnitTimeText(std::int32_t minutes);
std::string EndTimeText(std::int32_t lastMinute);

// Unit time u and last minute E of the boxes.
std::int32_t UnitMinutes(const Model& model);
std::int32_t LastMinute(const Model& model);

// ---- wind table ----
// Re-creates the table for minutes 0..E with one wind, minute 0 the only change point.
void FillWindTable(WindTable& table, std::int32_t lastMinute, std::int16_t direction, std::int16_t speed);
// Minute `from` becomes a change point with the wind; every later minute up to the
// next change point (not included), or through the end, takes it as a plain entry.
void SetWindUntilNextChange(WindTable& table, std::int32_t from, std::int16_t direction, std::int16_t speed);
// Minute `from` becomes a change point with the wind; every later minute through
// the end takes it as a plain entry (later change points are dropped).
void SetWindToEnd(WindTable& table, std::int32_t from, std::int16_t direction, std::int16_t speed);

// ---- change-point time box and condition list ----
// Minutes offered by the change-point time box: 0, u, 2u, ... not beyond E.
std::vector<std::int32_t> ChangeTimeItems(const Model& model);
// Item text of a change point, e.g. "0分後・西・3(m/s)".
std::string ConditionItemText(std::int32_t minute, const WindCondition& wind);
// One item per change point in minute order, then "新規追加".
std::vector<std::string> ConditionListItems(const Model& model);
inline constexpr std::string_view kNewConditionItem = "新規追加";

// ---- the user's choices ----
// Direction and speed boxes: the table step (whole table while the mode is off,
// the minutes after the displayed one during a pause, only the change button's
// visibility while the mode is on). A number that is no direction, or a speed
// the box does not offer, is ignored.
void ChooseWindDirection(Model& model, std::int16_t direction);
void ChooseWindSpeed(Model& model, std::int16_t speed);
// Unit-time and end-time boxes; texts that are no item of their box are ignored.
void ChooseUnitTime(Model& model, const std::string& text);
void ChooseEndTime(Model& model, const std::string& text);
// Warning to show before the unit-time (endTime false) or end-time box takes a
// choice in the time-varying mode, whose change points the choice resets;
// none outside that mode. On a cancel the box keeps its former value.
std::optional<Question> TimeBoxFocusQuestion(const Model& model, bool endTime);
// Pressing the time-varying box. While the mode is on, the press resets the
// change points and the later fire starts and turns the mode off; the window
// asks TimeVaryingResetQuestion first and presses only on OK. Turning the mode
// on gives an information box unless `loadInProgress`.
std::optional<Notice> PressTimeVaryingBox(Model& model, bool loadInProgress);
Question TimeVaryingResetQuestion();
// Asked when a paused run resumes in the time-varying mode with the wind boxes
// changed from the current minute's condition: Yes keeps the change to the end,
// No until the next change point, Cancel puts the boxes back.
Question WindChangeQuestion();
// Time box: a change-point minute chosen by the user (or set from code).
void ChooseChangeTime(Model& model, std::int32_t minute);
// Condition list: item `index` of ConditionListItems.
void ChooseConditionItem(Model& model, std::int32_t index);
// The change button adds a change point (rather than changing one): the
// condition list shows "新規追加".
bool AddingConditionChange(const Model& model);
// "設定を変更" / "設定を追加" and "設定を削除" for the selected minute.
// Each gives the box that confirms it, or none when there was nothing to do.
std::optional<Notice> ApplyConditionChange(Model& model);
std::optional<Notice> DeleteConditionChange(Model& model);

// ---- judgement menus ----
void ChooseSpreadJudgement(Model& model, std::int16_t item);
// "受熱量判定の設定" is enabled only while the spread judgement uses the received heat.
bool ReceivedHeatMenuEnabled(const Model& model);

// ---- fire-start area ----
// Sum of BlockArea over the blocks of all fire starts (blocks out of range count 0).
std::int64_t FireStartArea(const Model& model);
// The legend text of an area: the number followed by " (㎡)".
std::string AreaLegendText(std::int64_t area);

}  // namespace simulator
