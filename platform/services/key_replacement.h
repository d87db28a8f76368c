// The way out of a key that cannot be used (platform/files/user_key.h), for every
// window whose save failed: when the fault is one the program may mend, the
// user is asked whether a new key is to be put in its place, and told what
// that means for a save sealed with the old key.
#pragma once

#include <filesystem>
#include <optional>

#include "common/notice.h"
#include "platform/services/prompter.h"

namespace platform {

// The question when the key has a fault the program may mend (Replaceable);
// nullopt for a key that can be used or one that is not the program's to
// change (its message says what to do).
std::optional<common::Outcome> OfferNewKey();
// The reply to that question: on Yes the key is replaced, and the outcome
// says how it went; nothing on No.
common::Outcome AnswerNewKey(common::Reply reply);

// Both, for a window right after it told the user that a save failed: asked
// when the key has such a fault and `named` (the file the save's error named,
// empty when it names none) is the key.
void OfferNewKeyAfterFailedSave(Prompter& prompter, const std::filesystem::path& named = {});

}  // namespace platform
