#include "platform/files/user_key.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/files/unique_name.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeySize = 32;
const char* const kKeyName = "file-set.key";

fs::path StateHome() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = ::getpwuid(::geteuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return fs::path(home) / ".local" / "state";
}

// The key's path, also for a message when no state home is known.
fs::path KeyPath(const fs::path& folder) {
  return folder.empty() ? fs::path("~/.local/state/varmo") / kKeyName : folder / kKeyName;
}

KeyProblem Problem(KeyFault fault, const fs::path& folder, int err = 0, long long size = 0) {
  return KeyProblem{fault, KeyPath(folder), err, size};
}

// Makes `folder` and the folders above it that are missing, each private.
int MakeFolders(const fs::path& folder) {
  fs::path path;
  for (const fs::path& part : folder) {
    path /= part;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// A descriptor closed with the object.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The key's folder, opened without following a link and checked through the
// descriptor: a folder of this user's that nobody else may write into (so
// nobody else can put a key of their own in place). `missing` when there is
// none.
std::optional<KeyProblem> OpenFolder(const fs::path& folder, Descriptor& dir, bool& missing) {
  missing = false;
  dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir.fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      missing = true;
      return std::nullopt;
    }
    if (err == ELOOP || err == ENOTDIR) return Problem(KeyFault::FolderNotAFolder, folder);
    // Another user's folder closed to this one is that user's, not unreadable.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != ::geteuid())
      return Problem(KeyFault::FolderOfOther, folder);
    return Problem(KeyFault::Unreadable, folder, err);
  }
  struct stat st {};
  if (::fstat(dir.fd, &st) != 0) return Problem(KeyFault::Unreadable, folder, errno);
  if (!S_ISDIR(st.st_mode)) return Problem(KeyFault::FolderNotAFolder, folder);
  if (st.st_uid != ::geteuid()) return Problem(KeyFault::FolderOfOther, folder);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Problem(KeyFault::FolderNotPrivate, folder);
  return std::nullopt;
}

// Reads the key in the folder `dir` opened. `missing` when there is none.
std::optional<KeyProblem> ReadKey(int dir, const fs::path& folder, std::string& key, bool& missing) {
  missing = false;
  const Descriptor file(::openat(dir, kKeyName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      missing = true;
      return std::nullopt;
    }
    if (err == ELOOP) return Problem(KeyFault::Link, folder);
    // Another user's key closed to this one is that user's, not unreadable.
    struct stat st {};
    if (::fstatat(dir, kKeyName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::geteuid())
      return Problem(KeyFault::OfOther, folder);
    return Problem(KeyFault::Unreadable, folder, err);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return Problem(KeyFault::Unreadable, folder, errno);
  if (!S_ISREG(st.st_mode)) return Problem(KeyFault::NotAFile, folder);
  if (st.st_uid != ::geteuid()) return Problem(KeyFault::OfOther, folder);
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return Problem(KeyFault::TooOpen, folder);
  if (st.st_size != static_cast<off_t>(kKeySize))
    return Problem(KeyFault::WrongSize, folder, 0, static_cast<long long>(st.st_size));
  key.assign(kKeySize, '\0');
  std::size_t got = 0;
  while (got < kKeySize) {
    const ssize_t n = ::read(file.fd, key.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Problem(KeyFault::Unreadable, folder, errno);
    if (n == 0) return Problem(KeyFault::WrongSize, folder, 0, static_cast<long long>(got));  // cut meanwhile
    got += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

// Writes a new key under a name of its own in the folder `dir` and flushes
// it; returns that name.
std::string WriteNewKey(int dir, const fs::path& folder, std::string& key) {
  key.assign(kKeySize, '\0');
  std::size_t got = 0;
  while (got < kKeySize) {
    const ssize_t n = ::getrandom(key.data() + got, kKeySize - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw KeyError(Problem(KeyFault::CannotMake, folder, errno));
    got += static_cast<std::size_t>(n);
  }
  const std::string fresh = std::string(kKeyName) + "." + UniqueSuffix('-');
  const Descriptor file(::openat(dir, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) throw KeyError(Problem(KeyFault::CannotMake, folder, errno));
  int err = WriteAll(file.fd, key);
  if (err == 0 && ::fsync(file.fd) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir, fresh.c_str(), 0);
    throw KeyError(Problem(KeyFault::CannotMake, folder, err));
  }
  return fresh;
}

}  // namespace

std::string KeyFixText(const KeyProblem& problem) {
  const std::string again = "（次の保存で新しい鍵が作られます）";
  // Another user's key or folder cannot be mended by this user: its owner
  // can, or the user keeps the key elsewhere.
  const std::string ownFolder =
      "環境変数 XDG_STATE_HOME に自分のフォルダを設定して下さい（そこに新しい鍵が作られます）";
  switch (problem.fault) {
    case KeyFault::NoPlace:
      return "環境変数 HOME か XDG_STATE_HOME を設定して下さい";
    case KeyFault::CannotMake:
      return "鍵のフォルダに書き込めるか、ディスクに空きがあるかを確かめて下さい";
    case KeyFault::FolderNotAFolder:
      return "鍵のフォルダの場所にあるもの（シンボリックリンクなど）を別の場所に移して下さい"
             "（次の保存で新しいフォルダと鍵が作られます）";
    case KeyFault::FolderOfOther:
      return "鍵のフォルダの持ち主（または管理者）に別の場所へ移してもらうか、" + ownFolder;
    case KeyFault::FolderNotPrivate:
      return "鍵のフォルダを自分だけが書き込めるようにして下さい（chmod 700）";
    case KeyFault::Link:
      return "鍵の場所にあるシンボリックリンクを別の場所に移して下さい" + again;
    case KeyFault::NotAFile:
      return "鍵の場所にあるもの（フォルダなど）を別の場所に移して下さい" + again;
    case KeyFault::OfOther:
      return "鍵のファイルを別の場所に移して下さい" + again;
    case KeyFault::TooOpen:
      return "鍵を自分だけが読み書きできるようにして下さい（chmod 600）";
    case KeyFault::WrongSize:
      return "鍵を削除して下さい" + again;
    case KeyFault::Unreadable:
      break;
  }
  return "鍵とそのフォルダを自分が読めるようにするか、" + ownFolder;
}

std::string KeyFaultText(const KeyProblem& problem) {
  switch (problem.fault) {
    case KeyFault::NoPlace:
      return "保存の記録に使う鍵の置き場所が分かりません（ホームフォルダが分かりません）";
    case KeyFault::CannotMake:
      return "保存の記録に使う鍵を作れません（" + ErrorText(problem.err) + "）";
    case KeyFault::FolderNotAFolder:
      return "保存の記録に使う鍵のフォルダの場所に、フォルダではないものがあります";
    case KeyFault::FolderOfOther:
      return "保存の記録に使う鍵のフォルダが他のユーザーのものです";
    case KeyFault::FolderNotPrivate:
      return "保存の記録に使う鍵のフォルダに、他のユーザーも書き込める状態です";
    case KeyFault::Link:
      return "保存の記録に使う鍵がシンボリックリンクです";
    case KeyFault::NotAFile:
      return "保存の記録に使う鍵の場所に、ファイルではないものがあります";
    case KeyFault::OfOther:
      return "保存の記録に使う鍵が他のユーザーのファイルです";
    case KeyFault::TooOpen:
      return "保存の記録に使う鍵を、他のユーザーも読んだり書き換えたりできる状態です";
    case KeyFault::WrongSize:
      return "保存の記録に使う鍵の大きさが違います（" + std::to_string(problem.size) + " バイト。正しい鍵は " +
             std::to_string(kKeySize) + " バイトです）";
    case KeyFault::Unreadable:
      break;
  }
  return "保存の記録に使う鍵を読み込めません（" + ErrorText(problem.err) + "）";
}

std::string KeyProblemText(const KeyProblem& problem) { return KeyFixText(problem) + "。" + KeyFaultText(problem); }

bool Replaceable(const KeyProblem& problem) {
  return problem.fault == KeyFault::TooOpen || problem.fault == KeyFault::WrongSize ||
         problem.fault == KeyFault::FolderNotPrivate;
}

KeyError::KeyError(KeyProblem problem)
    : FileError("ファイル「" + PathText(problem.key) + "」: " + KeyProblemText(problem), KeyProblemText(problem)),
      problem_(std::move(problem)) {}

fs::path UserStateFolder() {
  const fs::path home = StateHome();
  return home.empty() ? fs::path() : home / "varmo";
}

KeyLookup LookUpUserKey() {
  KeyLookup found;
  const fs::path folder = UserStateFolder();
  found.file = KeyPath(folder);
  if (folder.empty()) return found;  // no key can have been made
  Descriptor dir;
  bool missing = false;
  found.problem = OpenFolder(folder, dir, missing);
  if (found.problem || missing) return found;
  std::string key;
  found.problem = ReadKey(dir.fd, folder, key, missing);
  if (!found.problem && !missing) found.key = std::move(key);
  return found;
}

std::optional<std::string> ExistingUserKey() { return LookUpUserKey().key; }

std::string UserKey() {
  const fs::path folder = UserStateFolder();
  if (folder.empty()) throw KeyError(Problem(KeyFault::NoPlace, folder));
  if (const int err = MakeFolders(folder); err != 0) throw KeyError(Problem(KeyFault::CannotMake, folder, err));
  Descriptor dir;
  bool missing = false;
  if (const std::optional<KeyProblem> problem = OpenFolder(folder, dir, missing)) throw KeyError(*problem);
  if (missing) throw KeyError(Problem(KeyFault::CannotMake, folder, ENOENT));  // removed meanwhile
  std::string key;
  if (const std::optional<KeyProblem> problem = ReadKey(dir.fd, folder, key, missing)) throw KeyError(*problem);
  if (!missing) return key;
  // A new key is written whole under a name of its own and linked into place:
  // two programs that make one at once end up with the same key.
  const std::string fresh = WriteNewKey(dir.fd, folder, key);
  const int linked = ::linkat(dir.fd, fresh.c_str(), dir.fd, kKeyName, 0);
  const int linkErr = linked == 0 ? 0 : errno;
  ::unlinkat(dir.fd, fresh.c_str(), 0);
  if (linked != 0 && linkErr != EEXIST) throw KeyError(Problem(KeyFault::CannotMake, folder, linkErr));
  ::fsync(dir.fd);
  // The key in place is the one (another program's, when it was first).
  if (const std::optional<KeyProblem> problem = ReadKey(dir.fd, folder, key, missing)) throw KeyError(*problem);
  if (missing) throw KeyError(Problem(KeyFault::CannotMake, folder, ENOENT));
  return key;
}

void ReplaceUserKey() {
  const fs::path folder = UserStateFolder();
  if (folder.empty()) throw KeyError(Problem(KeyFault::NoPlace, folder));
  Descriptor dir;
  bool missing = false;
  const std::optional<KeyProblem> folderProblem = OpenFolder(folder, dir, missing);
  if (missing) return;  // nothing to replace: the next save makes a key
  if (folderProblem && folderProblem->fault != KeyFault::FolderNotPrivate) throw KeyError(*folderProblem);
  if (folderProblem && ::fchmod(dir.fd, 0700) != 0) throw KeyError(Problem(KeyFault::CannotMake, folder, errno));
  // Only a key of this user's with a fault the program may mend is replaced
  // (a key others could have put in place while the folder was open among
  // them); one that can be used again as it is stays.
  std::string key;
  const std::optional<KeyProblem> keyProblem = ReadKey(dir.fd, folder, key, missing);
  if (!keyProblem && !missing && !folderProblem) return;
  if (keyProblem && !Replaceable(*keyProblem)) throw KeyError(*keyProblem);
  const std::string fresh = WriteNewKey(dir.fd, folder, key);
  if (::renameat(dir.fd, fresh.c_str(), dir.fd, kKeyName) != 0) {
    const int err = errno;
    ::unlinkat(dir.fd, fresh.c_str(), 0);
    throw KeyError(Problem(KeyFault::CannotMake, folder, err));
  }
  ::fsync(dir.fd);
}

std::string SealOf(std::string_view key, std::string_view message) {
  const QByteArray mac = QMessageAuthenticationCode::hash(
      QByteArray(message.data(), static_cast<qsizetype>(message.size())),
      QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha256);
  return mac.toHex().toStdString();
}

bool SealFits(std::string_view key, std::string_view message, std::string_view seal) {
  const std::string expected = SealOf(key, message);
  if (seal.size() != expected.size()) return false;
  // Every byte is compared, whatever the first difference: this must stay
  // constant-time (no early exit, no memcmp), or the time a refusal takes
  // would tell how much of a planted seal was right.
  unsigned char diff = 0;
  for (std::size_t k = 0; k < expected.size(); ++k) diff |= static_cast<unsigned char>(expected[k] ^ seal[k]);
  return diff == 0;
}

}  // namespace platform
