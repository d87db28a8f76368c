// The secret of this user's programs: 32 random bytes kept private in the
// user's own state folder. A file set seals its records with it
// (platform/file_set.h), so that a recovery carries out only what this user's
// own program wrote, never what came in with a folder from elsewhere.
//
// The key is "<state home>/varmo/file-set.key", the state home being
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state. The folder
// is made with mode 0700 and the key with 0600; a key that anyone but its
// owner may read or write, or that another user owns, is not taken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "<state home>/varmo"; empty when neither $XDG_STATE_HOME nor a home folder
// is known.
std::filesystem::path UserStateFolder();

// The key, made now when there is none yet. Throws FileError when it can be
// neither read nor made.
std::string UserKey();

// The key when there is one that is private to this user; nullopt otherwise
// (nothing is made).
std::optional<std::string> ExistingUserKey();

// The seal of `message` under `key`: HMAC-SHA256, as 64 lower-case hex digits.
std::string SealOf(std::string_view key, std::string_view message);

// True when `seal` is SealOf(key, message), compared in constant time.
bool SealFits(std::string_view key, std::string_view message, std::string_view seal);

}  // namespace platform
