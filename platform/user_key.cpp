/*
 * Keeps this user's 32-byte key in the state folder and seals messages with HMAC-SHA256 under it.
 * UserKey makes the missing folders, requires the folder to be the user's own and closed to
 * writing by group and others, then reads the key. When the key is missing, UserKey writes a
 * random one under a unique name and hard-links it into place. ExistingUserKey only reads and
 * makes nothing. ReadKey decides by owner, mode, file type and size whether a key file is taken.
 */
#include "platform/user_key.h"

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

#include "platform/files.h"
#include "platform/unique_name.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeySize = 32;
const char* const kKeyName = "file-set.key";

// An err of 0 stands for a folder that failed PrivateFolder, so the reason names its permissions
// instead of a system error.
[[noreturn]] void Fail(const fs::path& path, const std::string& what, int err) {
  std::string reason = err != 0 ? ErrorText(err) : std::string("他のユーザーも読み書きできる状態です");
  throw FileError("保存の記録に使う鍵「" + PathText(path) + "」を" + what + ": " + reason, reason);
}

fs::path StateHome() {
  // Only absolute values count. A relative XDG_STATE_HOME falls back to HOME, and a relative or
  // missing HOME falls back to the password entry's home.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') return fs::path(xdg);
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = ::getpwuid(::geteuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return fs::path(home) / ".local" / "state";
}

// True for a folder of this user's that nobody else may write into (so nobody
// else can put a key of their own in place).
bool PrivateFolder(const fs::path& folder) {
  struct stat st {};
  // lstat does not follow links, so a symlink that points to a folder is refused.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes `folder` and the folders above it that are missing, each private.
int MakeFolders(const fs::path& folder) {
  fs::path path;
  for (const fs::path& part : folder) {
    path /= part;
    // EEXIST passes, which covers "/" and the folders that already exist. Mode 0700 applies only
    // to folders made now, and the umask may narrow it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

enum class KeyState { Missing, Read, Refused };

// Missing only when open reports ENOENT. Any other open failure is Refused, as is a file that is
// not a regular file, is not owned by this user, has any group or other bit set, or is not exactly
// 32 bytes. O_NOFOLLOW refuses a symlink, and O_NONBLOCK keeps a FIFO from blocking the open.
KeyState ReadKey(const fs::path& path, std::string& key, int& err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return err == ENOENT ? KeyState::Missing : KeyState::Refused;
  }
  struct stat st {};
  const bool fits = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                    (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && st.st_size == static_cast<off_t>(kKeySize);
  // Refused with err 0 means the file exists but failed those checks.
  err = 0;
  if (fits) {
    key.assign(kKeySize, '\0');
    std::size_t got = 0;
    while (got < kKeySize) {
      const ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
      if (n < 0 && errno == EINTR) continue;
      // Short reads are repeated; an end of file before 32 bytes is reported as EIO.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got != kKeySize) err = EIO;
  }
  ::close(fd);
  return fits && err == 0 ? KeyState::Read : KeyState::Refused;
}

}  // namespace

fs::path UserStateFolder() {
  const fs::path home = StateHome();
  return home.empty() ? fs::path() : home / "varmo";
}

std::optional<std::string> ExistingUserKey() {
  const fs::path folder = UserStateFolder();
  if (folder.empty() || !PrivateFolder(folder)) return std::nullopt;
  std::string key;
  int err = 0;
  if (ReadKey(folder / kKeyName, key, err) != KeyState::Read) return std::nullopt;
  return key;
}

std::string UserKey() {
  const fs::path folder = UserStateFolder();
  // Without a state home there is no folder to make, so the message names the default location
  // with ENOENT.
  if (folder.empty()) Fail(fs::path("~/.local/state/varmo") / kKeyName, "作れません", ENOENT);
  const fs::path path = folder / kKeyName;
  if (const int err = MakeFolders(folder); err != 0) Fail(path, "作れません", err);
  if (!PrivateFolder(folder)) Fail(folder, "使えません", 0);
  std::string key;
  int err = 0;
  switch (ReadKey(path, key, err)) {
    case KeyState::Read:
      return key;
    case KeyState::Refused:
      Fail(path, "使えません", err);
    // Fail does not return, so Refused never falls into this case; only Missing goes on to make a
    // key.
    case KeyState::Missing:
      break;
  }
  // A new key is written whole under a name of its own and linked into place:
  // two programs that make one at once end up with the same key.
  key.assign(kKeySize, '\0');
  std::size_t got = 0;
  while (got < kKeySize) {
    // Flags 0 read the system's random source and wait until it is ready. The call may return
    // fewer bytes than asked for, hence the loop.
    const ssize_t n = ::getrandom(key.data() + got, kKeySize - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, "作れません", errno);
    got += static_cast<std::size_t>(n);
  }
  const fs::path fresh = folder / (std::string(kKeyName) + "." + UniqueSuffix('-'));
  // O_EXCL makes the open fail rather than reuse an existing file under that name.
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) Fail(path, "作れません", errno);
  int writeErr = WriteAll(fd, key);
  if (writeErr == 0 && ::fsync(fd) != 0) writeErr = errno;
  ::close(fd);
  // link fails with EEXIST when a key is already in place, so an existing key is kept, never
  // overwritten.
  const int linked = writeErr == 0 ? ::link(fresh.c_str(), path.c_str()) : -1;
  const int linkErr = linked == 0 ? 0 : errno;
  ::unlink(fresh.c_str());
  if (writeErr != 0) Fail(path, "作れません", writeErr);
  if (linked != 0 && linkErr != EEXIST) Fail(path, "作れません", linkErr);
  SyncFolder(folder);
  // The key in place is the one (another program's, when it was first).
  if (ReadKey(path, key, err) != KeyState::Read) Fail(path, "使えません", err);
  return key;
}

std::string SealOf(std::string_view key, std::string_view message) {
  const QByteArray mac = QMessageAuthenticationCode::hash(
      QByteArray(message.data(), static_cast<qsizetype>(message.size())),
      QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha256);
  return mac.toHex().toStdString();
}

bool SealFits(std::string_view key, std::string_view message, std::string_view seal) {
  const std::string expected = SealOf(key, message);
  // A seal of another length fails at once, since lengths are compared before any byte.
  if (seal.size() != expected.size()) return false;
  unsigned char diff = 0;
  // Each byte pair is XORed and the results are ORed together, so every byte is compared whatever
  // the first mismatch; diff stays 0 only when all match.
  for (std::size_t k = 0; k < expected.size(); ++k) diff |= static_cast<unsigned char>(expected[k] ^ seal[k]);
  return diff == 0;
}

}  // namespace platform
