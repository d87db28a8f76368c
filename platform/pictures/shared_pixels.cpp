#include "platform/pictures/shared_pixels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QColorSpace>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace platform {

namespace {

// The memory file of a picture; closed when its last view is unmapped.
struct MemoryFile {
  int fd = -1;
  std::size_t bytes = 0;
  ~MemoryFile() {
    if (fd >= 0) ::close(fd);
  }
};

// One view of a memory file: the picture's own (shared), or a drawn copy
// (private).
struct View {
  void* address = nullptr;
  std::size_t bytes = 0;
  std::shared_ptr<MemoryFile> file;
  bool shared = false;
};

// The views alive, by their address; images are made and dropped on any
// thread (a picture is decoded ahead on a work thread).
std::mutex& ViewsLock() {
  static std::mutex lock;
  return lock;
}
std::map<const void*, View*>& Views() {
  static std::map<const void*, View*> views;
  return views;
}

std::shared_ptr<MemoryFile> FileOf(const QImage& image, bool shared) {
  if (image.isNull()) return nullptr;
  const std::lock_guard<std::mutex> lock(ViewsLock());
  const auto it = Views().find(image.constBits());
  if (it == Views().end() || it->second->shared != shared) return nullptr;
  return it->second->file;
}

const View* ViewOf(const QImage& image) {
  if (image.isNull()) return nullptr;
  const std::lock_guard<std::mutex> lock(ViewsLock());
  const auto it = Views().find(image.constBits());
  return it == Views().end() ? nullptr : it->second;
}

void Unmap(void* info) {
  auto* view = static_cast<View*>(info);
  {
    const std::lock_guard<std::mutex> lock(ViewsLock());
    Views().erase(view->address);
  }
  ::munmap(view->address, view->bytes);
  delete view;
}

// An image over a new view of `file`; null when it cannot be mapped.
QImage MapView(const std::shared_ptr<MemoryFile>& file, bool shared, QSize size, QImage::Format format,
               std::size_t bytesPerLine) {
  void* const address =
      ::mmap(nullptr, file->bytes, PROT_READ | PROT_WRITE, shared ? MAP_SHARED : MAP_PRIVATE, file->fd, 0);
  if (address == MAP_FAILED) return {};
  View* view = nullptr;
  try {
    view = new View{address, file->bytes, file, shared};
    const std::lock_guard<std::mutex> lock(ViewsLock());
    Views()[address] = view;
  } catch (const std::bad_alloc&) {
    delete view;
    ::munmap(address, file->bytes);
    return {};
  }
  QImage image(static_cast<uchar*>(address), size.width(), size.height(), static_cast<qsizetype>(bytesPerLine), format,
               Unmap, view);
  if (image.isNull()) Unmap(view);
  return image;
}

std::atomic<std::uint64_t> gSharedFrom{std::uint64_t{256} << 20};

}  // namespace

bool WorthSharing(std::uint64_t bytes) { return bytes >= gSharedFrom.load(std::memory_order_relaxed); }

std::uint64_t SetSharedPixelsFrom(std::uint64_t bytes) { return gSharedFrom.exchange(bytes); }

QImage SharedPixelsImage(QSize size, QImage::Format format, std::size_t bytesPerLine, bool everyPixelWritten) {
  if (size.isEmpty() || bytesPerLine == 0 || bytesPerLine > static_cast<std::size_t>(INT_MAX)) return {};
  const std::uint64_t bytes = std::uint64_t{bytesPerLine} * static_cast<std::uint64_t>(size.height());
  if (bytes > SIZE_MAX / 2) return {};
  std::shared_ptr<MemoryFile> file;
  try {
    file = std::make_shared<MemoryFile>();
  } catch (const std::bad_alloc&) {
    return {};
  }
  file->fd = ::memfd_create("picture", MFD_CLOEXEC);
  file->bytes = static_cast<std::size_t>(bytes);
  if (file->fd < 0 || ::ftruncate(file->fd, static_cast<off_t>(bytes)) != 0) return {};
  // The file's pages are taken from the system here, not at their first
  // write: a memory file charges each page as it comes, and where the system
  // commits no more memory than it has, a page it cannot charge at a write
  // ends the program (SIGBUS). Taken now, a shortage is a null image, and the
  // caller makes the picture in the heap or refuses it.
  int err = 0;
  do {
    err = ::posix_fallocate(file->fd, 0, static_cast<off_t>(bytes));
  } while (err == EINTR);
  if (err != 0) return {};
  QImage image = MapView(file, true, size, format, bytesPerLine);
  if (!image.isNull() && everyPixelWritten) {
#ifdef MADV_POPULATE_WRITE
    // All pages mapped in one call; on a system without it each is mapped at
    // its first write.
    ::madvise(const_cast<uchar*>(image.constBits()), file->bytes, MADV_POPULATE_WRITE);
#endif
  }
  return image;
}

void CopyImageSettings(const QImage& from, QImage& to) {
  to.setDotsPerMeterX(from.dotsPerMeterX());
  to.setDotsPerMeterY(from.dotsPerMeterY());
  to.setOffset(from.offset());
  to.setDevicePixelRatio(from.devicePixelRatio());
  to.setColorSpace(from.colorSpace());
  for (const QString& key : from.textKeys()) to.setText(key, from.text(key));
}

bool HasSharedPixels(const QImage& image) { return FileOf(image, true) != nullptr; }

QImage DrawnCopy(const QImage& picture) {
  const std::shared_ptr<MemoryFile> file = FileOf(picture, true);
  if (file == nullptr) return {};
  QImage copy =
      MapView(file, false, picture.size(), picture.format(), static_cast<std::size_t>(picture.bytesPerLine()));
  if (!copy.isNull()) CopyImageSettings(picture, copy);
  return copy;
}

bool RevertDrawnCopy(QImage& copy, const QImage& picture) {
  if (!copy.isDetached() || copy.size() != picture.size() || copy.format() != picture.format()) return false;
  const std::shared_ptr<MemoryFile> file = FileOf(picture, true);
  const View* const view = ViewOf(copy);
  if (file == nullptr || view == nullptr || view->shared || view->file != file) return false;
  // A private view of a file reads the file again where its own pages are dropped.
  return ::madvise(view->address, view->bytes, MADV_DONTNEED) == 0;
}

void ForgetSharedView(const QImage& image) {
  const View* const view = ViewOf(image);
  if (view == nullptr || !view->shared) return;
  // A shared view keeps its pages in the file: only this view's entries go.
  ::madvise(view->address, view->bytes, MADV_DONTNEED);
}

void GiveBackRows(QImage& image, int top, int bottom) {
  if (image.isNull() || top >= bottom) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(image.constScanLine(top));
  const auto end = reinterpret_cast<std::uintptr_t>(image.constScanLine(bottom - 1)) +
                   static_cast<std::uintptr_t>(image.bytesPerLine());
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  if (first >= last) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace platform
