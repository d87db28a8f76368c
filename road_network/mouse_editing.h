// The mouse editing of the step-8 map and the choice of an edit mode as small
// state machines: fed the mouse arguments (the image point under the cursor
// and the picture's colour there), they change the network and the selection
// and say what the window shows and asks, redraws and which screen state
// follows. A question stops the action: the window asks it and hands the
// answer to the matching Answer function, which carries on.
#pragma once

#include <optional>

#include "common/codes.h"
#include "common/notice.h"
#include "road_network/network_edit.h"
#include "store/data_store.h"

namespace road_network {

// What the window does after a mouse event or a mode choice.
enum class Redraw {
  None,     // nothing
  Full,     // RedrawNetwork: every layer, then the selection
  Overlay,  // the picture refreshed from its last full drawing, then the selection
};

struct EditOutcome {
  Redraw redraw = Redraw::None;
  std::optional<int> screenState;  // SetScreenState first, when set
  common::Outcome said;            // shown (and asked) before the rest
};

// Texts of the editor's messages.
inline constexpr const char* kInsertQuestion = "　交差点を道路に割り込んで作成しますか？　";
inline constexpr const char* kNodeFullText = "　選択した交差点にこれ以上道路を接続できません！　";
inline constexpr const char* kSameNodeText = "　始点と異なる交差点を選択して下さい！　";
inline constexpr const char* kSameRoadText = "　すでに同じ道路が作成されています！　";
inline constexpr const char* kRoadUnderwayQuestion = "　道路作成中です！　\r\n　作成を中止しますか？　";
inline constexpr const char* kSaveEvacueesFirstText = "一度、避難者設定を保存して下さい！";
inline constexpr const char* kRoadHint =
    "　始点・終点となる交差点をそれぞれクリックして選択して下さい。　\r\n"
    "　選択した始点は右クリックで解除ができます。　";
inline constexpr const char* kEvacueeHint =
    "　画面をクリックして避難者を設定して下さい。　\r\n"
    "　設定した避難者は、図形選択で移動させることが出来ます。　";

// The left button went down at the image point p; `colour` is the picture's
// pixel under the cursor (empty outside the picture). Creating an intersection
// on a road asks kInsertQuestion; its answer goes to AnswerInsert.
EditOutcome MouseDownLeft(store::DataStore& s, Selection& sel, Mode mode, std::optional<common::Rgb> colour, Point p,
                          const ImageSize& image);
// The answer to kInsertQuestion for the point p: Yes cuts the road under p
// with the new intersection, No adds it on its own, Cancel does nothing.
EditOutcome AnswerInsert(store::DataStore& s, Selection& sel, Point p, const ImageSize& image, common::Reply reply);
// The right button went down: releases a chosen road start.
EditOutcome MouseDownRight(Selection& sel, Mode mode);

struct MouseUpOutcome {
  Redraw redraw = Redraw::None;
  // In the select mode: whether the delete button is offered.
  std::optional<bool> deleteEnabled;
};
MouseUpOutcome MouseUp(Selection& sel, Mode mode);

// The user (or a screen state) chose the edit mode `index`: the questions
// about a road under construction and unsaved evacuee points, the hints.
// `evacueeSavePending` is whether "避難者設定を保存" is enabled. With a road
// start chosen it asks kRoadUnderwayQuestion; its answer goes to
// AnswerRoadUnderway with the same arguments.
EditOutcome ChooseMode(const store::DataStore& s, Selection& sel, int index, bool evacueeSavePending);
EditOutcome AnswerRoadUnderway(const store::DataStore& s, Selection& sel, int index, bool evacueeSavePending,
                               common::Reply reply);

}  // namespace road_network
