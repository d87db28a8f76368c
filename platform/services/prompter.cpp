/*
 * Turns the logic's notices, questions and outcomes into prompter calls, mapping their icons and
 * buttons onto the message box's own, and supplies two prompters for runs without a user.
 * ScriptedPrompter answers from a queue consumed front first and records each prompt and mismatch
 * for ExpectNoMore; SilentPrompter fails on any prompt.
 */
#include "platform/services/prompter.h"

#include <new>
#include <string>

#include "platform/files/file_set.h"

namespace platform {

namespace {

// Containment alone already covers equality: a match of "Save" fits the text "Save changes?" as
// well as "Save".
bool Matches(const std::string& match, const std::string& text) {
  return text == match || text.find(match) != std::string::npos;
}

// None, and any value outside the three listed, gives no icon.
MsgIcon IconOf(common::NoticeIcon icon) {
  switch (icon) {
    case common::NoticeIcon::Information:
      return MsgIcon::Information;
    case common::NoticeIcon::Exclamation:
      return MsgIcon::Exclamation;
    case common::NoticeIcon::Question:
      return MsgIcon::Question;
    case common::NoticeIcon::None:
      break;
  }
  return MsgIcon::None;
}

// OkCancel, and any value outside the two named, falls out of the switch to OKCancel.
MsgButtons ButtonsOf(common::QuestionButtons buttons) {
  switch (buttons) {
    case common::QuestionButtons::YesNo:
      return MsgButtons::YesNo;
    case common::QuestionButtons::YesNoCancel:
      return MsgButtons::YesNoCancel;
    case common::QuestionButtons::OkCancel:
      break;
  }
  return MsgButtons::OKCancel;
}

}  // namespace

void Show(Prompter& prompter, const common::Notice& notice) {
  prompter.MsgBox(notice.Text, MsgButtons::OK, IconOf(notice.Icon), notice.Title);
}

void Show(Prompter& prompter, const std::optional<common::Notice>& notice) {
  if (notice) Show(prompter, *notice);
}

void Show(Prompter& prompter, const std::vector<common::Notice>& notices) {
  for (const common::Notice& notice : notices) Show(prompter, notice);
}

common::Reply Ask(Prompter& prompter, const common::Question& question) {
  // Abort, Retry, Ignore and Cancel all count as Cancel.
  switch (prompter.MsgBox(question.Text, ButtonsOf(question.Buttons), IconOf(question.Icon), question.Title)) {
    case MsgResult::OK:
    case MsgResult::Yes:
      return common::Reply::Yes;
    case MsgResult::No:
      return common::Reply::No;
    default:
      return common::Reply::Cancel;
  }
}

std::optional<common::Reply> Ask(Prompter& prompter, const common::Outcome& outcome) {
  // Every notice is shown before the question, even when there is none to ask.
  Show(prompter, outcome.Notices);
  if (!outcome.Ask) return std::nullopt;
  return Ask(prompter, *outcome.Ask);
}

void Tell(Prompter& prompter, const OpeningNotes& notes) {
  OpeningNotes untold;
  std::string text;
  try {
    // Both the filtering and the text are built before any box appears, so running out of memory
    // here shows nothing and marks nothing.
    untold = Untold(notes);
    if (untold.Empty()) return;
    text = LeftoverSaveText(untold.leftovers, untold.MissingKey());
  } catch (const std::bad_alloc&) {
    return;  // nothing shown, nothing marked: a later opening tells them
  }
  prompter.MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, "注意！");
  try {
    MarkTold(untold);
  } catch (const std::bad_alloc&) {
    // Not kept as told: a later opening tells them again rather than never.
  }
}

// --- ScriptedPrompter ------------------------------------------------------------

ScriptedPrompter& ScriptedPrompter::Expect(const std::string& match, MsgResult answer) {
  // A message box expectation; its input stays empty, and MsgBox hands back only the answer.
  expected_.push_back(Expectation{match, false, answer, std::nullopt});
  return *this;
}

ScriptedPrompter& ScriptedPrompter::ExpectInput(const std::string& match, std::optional<std::string> answer) {
  expected_.push_back(Expectation{match, true, MsgResult::OK, std::move(answer)});
  return *this;
}

ScriptedPrompter::Expectation ScriptedPrompter::Take(const Prompt& prompt) {
  // Recorded before any check, so Asked() lists unexpected prompts too.
  asked_.push_back(prompt);
  const char* kind = prompt.isInput ? "input box" : "message box";
  if (expected_.empty()) {
    unexpected_.push_back(std::string("unexpected ") + kind + " \"" + prompt.text + "\" (title \"" + prompt.title +
                          "\"): nothing more was expected");
    throw UnexpectedPrompt(unexpected_.back());
  }
  const Expectation& next = expected_.front();
  // The kind must agree as well as the text; on a mismatch the expectation stays queued for the
  // next prompt.
  if (next.isInput != prompt.isInput || !Matches(next.match, prompt.text)) {
    unexpected_.push_back(std::string("unexpected ") + kind + " \"" + prompt.text + "\" (title \"" + prompt.title +
                          "\"): expected " + (next.isInput ? "an input box" : "a message box") + " with \"" +
                          next.match + "\"");
    throw UnexpectedPrompt(unexpected_.back());
  }
  // Copied before pop_front, which would destroy the front that next refers to.
  Expectation taken = next;
  expected_.pop_front();
  return taken;
}

MsgResult ScriptedPrompter::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                   const std::string& title) {
  return Take(Prompt{text, title, buttons, icon, false, {}}).answer;
}

std::optional<std::string> ScriptedPrompter::InputBox(const std::string& prompt, const std::string& title,
                                                      const std::string& defaultText) {
  // An input box is recorded with OKCancel buttons and no icon, whatever the caller shows.
  return Take(Prompt{prompt, title, MsgButtons::OKCancel, MsgIcon::None, true, defaultText}).input;
}

void ScriptedPrompter::ExpectNoMore() const {
  // A mismatch is reported before unused expectations, and only the first of each.
  if (!unexpected_.empty()) throw UnexpectedPrompt(unexpected_.front());
  if (!expected_.empty()) {
    throw UnexpectedPrompt(std::to_string(expected_.size()) + " expected prompt(s) never came, the first \"" +
                           expected_.front().match + "\"");
  }
}

// --- SilentPrompter ---------------------------------------------------------------

MsgResult SilentPrompter::MsgBox(const std::string& text, MsgButtons, MsgIcon, const std::string& title) {
  // The exception carries the box's text and title so an unattended run can report what would have
  // been asked.
  throw UnattendedPrompt(text, title);
}

std::optional<std::string> SilentPrompter::InputBox(const std::string& prompt, const std::string& title,
                                                    const std::string&) {
  throw UnattendedPrompt(prompt, title);
}

}  // namespace platform
