// The picture files of the drawing surface: decoding a background picture
// (ahead on a worker thread, or at the load), taking it as the background,
// and saving the persistent image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/drawing_surface.h"
#include "platform/drawing_surface_colour.h"
#include "platform/files.h"
#include "platform/png_reading.h"

namespace platform {

namespace {

// Largest decoded picture LoadPicture accepts, in megabytes: about 16000 x
// 16000 pixels, well above any district map, yet no file can make the box ask
// for more memory than that.
constexpr int kPictureLimitMb = 1024;

// Reads `size` bytes from the start of `fd` into `bytes`; false when the
// file is shorter or cannot be read.
bool ReadAt(int fd, std::string& bytes, std::size_t size) {
  bytes.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The picture of a PNG file of the common kind, decoded by our own fast
// reader (platform/png_reading.h); a null image for any other file, which
// Qt's reader then decodes. Only the header is read of a file that is not of
// that kind.
QImage DecodePlainPngFile(int fd, off_t size) {
  constexpr std::uint64_t kLimitBytes = std::uint64_t{kPictureLimitMb} << 20;
  std::string bytes;
  if (size < static_cast<off_t>(kPngHeaderBytes) || !ReadAt(fd, bytes, kPngHeaderBytes) ||
      !PlainPngHeader(bytes, kLimitBytes))
    return {};
  // A PNG of an image within the limit is hardly larger than the limit (its
  // stream adds 5 bytes a block of 64 KB at worst); a far larger file is left
  // to Qt's reader rather than read whole.
  if (static_cast<std::uint64_t>(size) > kLimitBytes + (kLimitBytes >> 10) + (std::uint64_t{1} << 20)) return {};
  try {
    if (!ReadAt(fd, bytes, static_cast<std::size_t>(size))) return {};
  } catch (const std::bad_alloc&) {
    return {};  // Qt's reader then tries, and says what it lacks
  }
  return DecodePlainPng(bytes, kLimitBytes);
}

// Reads and decodes a picture file. Throws FileError with the message the
// user sees; `stamp` receives the file's stamp as it was opened.
QImage DecodePictureFile(const std::filesystem::path& path, FileStamp* stamp) {
  // The reader takes only what it needs from the file, so a huge file that is
  // no picture fails at its first bytes. Opening without blocking and asking
  // for a regular file keeps a named pipe or a device from stalling the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int err = errno;
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: " + ErrorText(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: 通常のファイルではありません");
  }
  if (stamp != nullptr) *stamp = StampOf(st);
  // Qt's readers refuse pictures above 128 MB unless told otherwise, and the
  // limit is one for the whole program: a district's background, and its
  // bitmap made by the Petri-net save, are often larger.
  static const bool limitRaised = [] {
    QImageReader::setAllocationLimit(kPictureLimitMb);
    return true;
  }();
  (void)limitRaised;
  if (QImage plain = DecodePlainPngFile(fd, st.st_size); !plain.isNull()) {
    ::close(fd);
    return plain;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません（" + file.errorString().toStdString() +
                    "）");
  }
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  QImage picture = reader.read();
  if (picture.isNull()) {
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: 画像として読めません（" +
                    reader.errorString().toStdString() + "）");
  }
  return picture;
}

// A picture decoded ahead on a worker thread (PrefetchPicture). One at a
// time: the GUI thread owns the slot and its thread, the worker fills in the
// result.
struct Prefetch {
  std::filesystem::path path;
  QImage picture;  // null when the decoding failed
  FileStamp stamp;
};
struct PrefetchSlot {
  std::filesystem::path path;
  std::shared_ptr<Prefetch> result;
  std::thread worker;
  // Waits for the worker and empties the slot; returns what it decoded.
  std::shared_ptr<Prefetch> Finish() {
    if (worker.joinable()) worker.join();
    path.clear();
    return std::move(result);
  }
  ~PrefetchSlot() { Finish(); }
};
PrefetchSlot& Slot() {
  static PrefetchSlot slot;
  return slot;
}

// The prefetched picture of `path`, taken out of the slot, when its decoding
// succeeded and the file is still the one decoded; else null.
QImage TakePrefetched(const std::filesystem::path& path) {
  PrefetchSlot& slot = Slot();
  if (!slot.result || slot.path != path) return {};
  const std::shared_ptr<Prefetch> prefetch = slot.Finish();
  QImage picture = std::move(prefetch->picture);
  if (picture.isNull() || StampOf(path) != prefetch->stamp) return {};
  return picture;
}

}  // namespace

void PrefetchPicture(const std::filesystem::path& path) {
  // The decoding needs the image plugins of a running application, and the
  // worker must end while they are there: without one the load decodes.
  if (QCoreApplication::instance() == nullptr) return;
  static const bool endsWithTheApplication = [] {
    qAddPostRoutine(DropPrefetchedPicture);
    return true;
  }();
  (void)endsWithTheApplication;
  PrefetchSlot& slot = Slot();
  if (slot.result && slot.path == path) return;  // already under way
  slot.Finish();
  try {
    auto prefetch = std::make_shared<Prefetch>();
    prefetch->path = path;
    slot.worker = std::thread([prefetch] {
      try {
        prefetch->picture = DecodePictureFile(prefetch->path, &prefetch->stamp);
      } catch (const std::exception&) {
        prefetch->picture = QImage();  // LoadPicture reads the file again and reports what is wrong
      }
    });
    slot.path = path;
    slot.result = std::move(prefetch);
  } catch (const std::exception&) {
    slot.Finish();  // no worker to be had: LoadPicture decodes the file itself
  }
}

void DropPrefetchedPicture() { Slot().Finish(); }

QImage DrawingSurface::LoadPicture(const std::filesystem::path& path) {
  QImage picture = TakePrefetched(path);
  if (picture.isNull()) picture = DecodePictureFile(path, nullptr);
  SetPicture(picture);
  return picture;
}

void DrawingSurface::SetPicture(const QImage& picture) {
  EndPainter();
  QImage next;
  if (picture.format() == QImage::Format_RGB32) {
    next = picture;  // opaque already: kept as it is, without a copy
  } else if (!picture.isNull()) {
    // Transparent parts (gif, png) show the background colour.
    next = QImage(picture.size(), QImage::Format_RGB32);
    if (next.isNull()) throw std::runtime_error(kPictureTooLarge);
    next.fill(ToQColor(backColour_));
    QPainter p(&next);
    p.drawImage(0, 0, picture);
  }
  const int width = next.isNull() ? image_.width() : next.width();
  const int height = next.isNull() ? image_.height() : next.height();
  background_ = std::move(next);
  ResetImage(width, height);
  Notify();
}

void DrawingSurface::SaveAs(const std::filesystem::path& path, const char* format, int quality) const {
  EndPainter();
  if (image_.isNull()) throw FileError("画像ファイル「" + PathText(path) + "」を保存できません: 画像がありません");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (quality >= 0) writer.setQuality(quality);
  if (!writer.write(image_)) {
    throw FileError("画像ファイル「" + PathText(path) + "」を保存できません（" + writer.errorString().toStdString() +
                    "）");
  }
  buffer.close();
  AtomicWriteFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void DrawingSurface::SaveJpeg(const std::filesystem::path& path, int quality) const {
  SaveAs(path, "jpeg", std::clamp(quality, 1, 100));
}

void DrawingSurface::SaveBmp(const std::filesystem::path& path) const { SaveAs(path, "bmp", -1); }

}  // namespace platform
