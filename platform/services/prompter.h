// Message boxes, questions and text input, behind one interface so windows can
// be driven by tests. All texts are UTF-8.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/notice.h"
#include "platform/files/opening_notes.h"

namespace platform {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class MsgResult { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// One question put to the user, as recorded by ScriptedPrompter. For a text
// input box `text` is the prompt, `buttons` is OKCancel and `defaultText` is set.
struct Prompt {
  std::string text;
  std::string title;
  MsgButtons buttons = MsgButtons::OK;
  MsgIcon icon = MsgIcon::None;
  bool isInput = false;
  std::string defaultText;
};

// Thrown when a prompter is asked something it was not told to expect.
class UnexpectedPrompt : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class Prompter {  // message boxes, questions and text input (all texts UTF-8)
 public:
  virtual ~Prompter() = default;
  virtual MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) = 0;
  // Text input box; empty optional when cancelled.
  virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                              const std::string& defaultText) = 0;
};

// The messages and questions the logic returns, shown and asked here in the
// order they come: a message with an OK button; a question answered Yes (OK
// counts as Yes), No or Cancel (closing the box counts as Cancel).
void Show(Prompter& prompter, const common::Notice& notice);
void Show(Prompter& prompter, const std::optional<common::Notice>& notice);
void Show(Prompter& prompter, const std::vector<common::Notice>& notices);
common::Reply Ask(Prompter& prompter, const common::Question& question);
// An outcome: its messages, then its question if it has one. The reply, or
// nothing when there was no question.
std::optional<common::Reply> Ask(Prompter& prompter, const common::Outcome& outcome);
// What an opening has to tell (platform/files/opening_notes.h), at the one point
// every window that opened passes: the leftovers no window has told yet in
// one box ("注意！"; with the missing key named when some were met without
// it), then marked told. Nothing when there are none.
void Tell(Prompter& prompter, const OpeningNotes& notes);

// Tests: answers queued with Expect(); every prompt is recorded in Asked().
// A prompt that does not match the next expectation (or comes when none is
// left) throws UnexpectedPrompt, so the test fails.
class ScriptedPrompter : public Prompter {
 public:
  // `match` is compared with the prompt's text: equal, or contained in it.
  ScriptedPrompter& Expect(const std::string& match, MsgResult answer);
  // Answer for an input box: a text, or std::nullopt for Cancel.
  ScriptedPrompter& ExpectInput(const std::string& match, std::optional<std::string> answer);

  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;

  const std::vector<Prompt>& Asked() const { return asked_; }
  std::size_t Remaining() const { return expected_.size(); }
  // Every unexpected prompt so far (also when the caller swallowed the exception).
  const std::vector<std::string>& Unexpected() const { return unexpected_; }
  // Throws UnexpectedPrompt when an unexpected prompt came or queued answers were not used.
  void ExpectNoMore() const;

 private:
  struct Expectation {
    std::string match;
    bool isInput = false;
    MsgResult answer = MsgResult::OK;
    std::optional<std::string> input;
  };
  Expectation Take(const Prompt& prompt);

  std::deque<Expectation> expected_;
  std::vector<Prompt> asked_;
  std::vector<std::string> unexpected_;
};

// A box that came up where nobody may answer it: its own text and title.
// what() is its text.
class UnattendedPrompt : public UnexpectedPrompt {
 public:
  UnattendedPrompt(const std::string& text, std::string title)
      : UnexpectedPrompt(text), text_(text), title_(std::move(title)) {}
  const std::string& Text() const { return text_; }
  const std::string& Title() const { return title_; }

 private:
  std::string text_;
  std::string title_;
};

// For unattended runs: must never be asked. Every call throws UnattendedPrompt
// with the box that would have been shown.
class SilentPrompter : public Prompter {
 public:
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override;
};

}  // namespace platform
