/*
 * Asks the user whether to replace the record key when the key lookup reports a fault that
 * Replaceable allows, and replaces it on Yes. OfferNewKeyAfterFailedSave joins both through a
 * prompter, and each step looks the key up afresh.
 */
#include "platform/services/key_replacement.h"

#include <string>

#include "platform/files/user_key.h"

namespace platform {

std::optional<common::Outcome> OfferNewKey() {
  const KeyLookup found = LookUpUserKey();
  if (!found.problem || !Replaceable(*found.problem)) return std::nullopt;
  const KeyProblem& problem = *found.problem;
  // Only when the key's folder is not private does the question add that the folder will be made
  // writable by the user alone.
  const bool openFolder = problem.fault == KeyFault::FolderNotPrivate;
  const std::string text = std::string("保存の記録に使う鍵を、このプログラムで新しい鍵に置き換えますか？\r\n") +
                           (openFolder ? "鍵のフォルダは、自分だけが書き込める状態にします。\r\n" : "") +
                           "古い鍵で記録された途中の保存が残っていると、置き換えた後はこのプログラムのものと"
                           "確かめられないため、開くときに知らせて、そのままにします。\r\n"
                           "鍵ファイルパス:\r\n" +
                           PathText(problem.key);
  return common::Asking(text, "確認", common::QuestionButtons::YesNo, common::NoticeIcon::Question);
}

common::Outcome AnswerNewKey(common::Reply reply) {
  common::Outcome out;
  if (reply != common::Reply::Yes) return out;
  try {
    ReplaceUserKey();
    out.Tell("保存の記録に使う鍵を新しい鍵に置き換えました。\r\nもう一度保存して下さい。", "次へ",
             common::NoticeIcon::Information);
  } catch (const KeyError& e) {
    // A KeyError becomes a warning notice; any other exception leaves this function.
    out.Tell(std::string("保存の記録に使う鍵を置き換えられませんでした！\r\n") + ExceptionText(e), "注意！",
             common::NoticeIcon::Exclamation);
  }
  return out;
}

void OfferNewKeyAfterFailedSave(Prompter& prompter, const std::filesystem::path& named) {
  if (!named.empty()) {
    const KeyLookup found = LookUpUserKey();
    // A save error that names another file leaves the key alone, even when the key has a fault.
    if (!found.problem || found.problem->key != named) return;
  }
  const std::optional<common::Outcome> offer = OfferNewKey();
  if (!offer) return;
  if (const std::optional<common::Reply> reply = Ask(prompter, *offer)) Show(prompter, AnswerNewKey(*reply).Notices);
}

}  // namespace platform
