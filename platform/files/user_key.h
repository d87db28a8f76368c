// The secret of this user's programs: 32 random bytes kept private in the
// user's own state folder. A file set seals its records with it
// (platform/files/file_set.h), so that a recovery carries out only what this user's
// own program wrote, never what came in with a folder from elsewhere.
//
// The key is "<state home>/varmo/file-set.key", the state home being
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state. The folder
// is made with mode 0700 and the key with 0600. The folder is opened without
// following a link and checked through its descriptor, and the key is opened
// in it (never by its path again), so what is checked is what is read. A key
// that anyone but its owner may read or write, or that another user owns, is
// not taken; neither is one in a folder others may write into.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace platform {

// "<state home>/varmo"; empty when neither $XDG_STATE_HOME nor a home folder
// is known.
std::filesystem::path UserStateFolder();

// What keeps a key from being used.
enum class KeyFault {
  NoPlace,           // neither $XDG_STATE_HOME nor a home folder is known
  CannotMake,        // the key or its folder cannot be made (`err`)
  FolderNotAFolder,  // a link or a file stands where the key's folder belongs
  FolderOfOther,     // the key's folder is another user's
  FolderNotPrivate,  // others may write into the key's folder
  Link,              // the key is a symbolic link
  NotAFile,          // the key is a folder, a pipe, ...
  OfOther,           // the key is another user's file
  TooOpen,           // others may read or write the key
  WrongSize,         // the key is not 32 bytes long (`size`)
  Unreadable,        // the key cannot be read (`err`)
};

struct KeyProblem {
  KeyFault fault = KeyFault::Unreadable;
  std::filesystem::path key;  // the key file
  int err = 0;                // the system's error (CannotMake, Unreadable)
  long long size = 0;         // the key's size (WrongSize)
  bool operator==(const KeyProblem&) const = default;
};

// What to do about the key, in words for the user, without the key's path:
// a fix this user can carry out (another user's key or folder is its owner's
// to move, or the user keeps the key in a state folder of their own).
std::string KeyFixText(const KeyProblem& problem);
// What is wrong with the key, in words for the user, without its path.
std::string KeyFaultText(const KeyProblem& problem);
// Both, the fix first: "<KeyFixText>。<KeyFaultText>".
std::string KeyProblemText(const KeyProblem& problem);

// True for the faults the program may mend by putting a new key in place,
// once the user agreed (ReplaceUserKey): a key others could read or replace
// (too open, its folder writable by others) and a key of the wrong size. A
// link, a folder, another user's file or folder and an unreadable key are
// never touched: they may be there on purpose, or not be the user's to change.
bool Replaceable(const KeyProblem& problem);

// A save that cannot have the key. what(): "保存の記録に使う鍵「<key>」を使え
// ません: <KeyProblemText>"; Reason() the text alone.
class KeyError : public FileError {
 public:
  explicit KeyError(KeyProblem problem);
  const KeyProblem& Problem() const { return problem_; }

 private:
  KeyProblem problem_;
};

// The key, made now when there is none yet. Throws KeyError when it can be
// neither read nor made.
std::string UserKey();

// The key as a recovery finds it, nothing made: the key, or what keeps it
// from being used, or neither when there is no key (yet); and the key file,
// where it is looked for.
struct KeyLookup {
  std::optional<std::string> key;
  std::optional<KeyProblem> problem;
  std::filesystem::path file;
};
KeyLookup LookUpUserKey();

// The key when there is one that can be used; nullopt otherwise.
std::optional<std::string> ExistingUserKey();

// Puts a new key in place of one with a Replaceable fault, the folder made
// private first; a key that can be used (mended meanwhile) stays, and with
// no key folder yet nothing is done (the next save makes both). Throws
// KeyError when the key or its folder has another fault (nothing is changed
// then) or the new key cannot be written.
void ReplaceUserKey();

// The seal of `message` under `key`: HMAC-SHA256, as 64 lower-case hex digits.
std::string SealOf(std::string_view key, std::string_view message);

// True when `seal` is SealOf(key, message), compared in constant time.
bool SealFits(std::string_view key, std::string_view message, std::string_view seal);

}  // namespace platform
