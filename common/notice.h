// What a program's logic has to say to the user, as values: a message to show,
// or a question whose answer a routine waits for. The logic never shows them
// itself; the windows do, in the order they come (platform/services/prompter.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

enum class NoticeIcon { None, Information, Exclamation, Question };

// A message box with an OK button. All texts UTF-8. The compiler refuses to
// drop a returned one (nor an Outcome): that would be a message never shown.
struct [[nodiscard]] Notice {
  std::string Text;
  std::string Title;
  NoticeIcon Icon = NoticeIcon::None;
  bool operator==(const Notice&) const = default;
};

enum class QuestionButtons { OkCancel, YesNo, YesNoCancel };
// The answer to a question; OK counts as Yes, closing the box as Cancel.
enum class Reply { Yes, No, Cancel };

struct Question {
  std::string Text;
  std::string Title;
  QuestionButtons Buttons = QuestionButtons::OkCancel;
  NoticeIcon Icon = NoticeIcon::Question;
  bool operator==(const Question&) const = default;
};

// What a user action left for the user: messages to show in order, then
// possibly a question; its answer goes back to the object that asked it, which
// carries on from there (and may leave more of the same).
struct [[nodiscard]] Outcome {
  std::vector<Notice> Notices;
  std::optional<Question> Ask;

  void Tell(std::string text, std::string title, NoticeIcon icon) {
    Notices.push_back(Notice{std::move(text), std::move(title), icon});
  }
  void Tell(std::optional<Notice> notice) {
    if (notice) Notices.push_back(std::move(*notice));
  }
};

// An outcome that asks one question and has no message before it.
inline Outcome Asking(std::string_view text, std::string_view title, QuestionButtons buttons,
                      NoticeIcon icon = NoticeIcon::Question) {
  Outcome out;
  out.Ask = Question{std::string(text), std::string(title), buttons, icon};
  return out;
}

}  // namespace common
