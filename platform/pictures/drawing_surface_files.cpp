// The picture files of the drawing surface: decoding a background picture
// (ahead on a worker thread, or at the load), taking it as the background,
// and saving the persistent image.
#include <fcntl.h>
#include <sys/mman.h>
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
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/pictures/band_painting.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/pictures/drawing_surface_colour.h"
#include "platform/pictures/picture_headers.h"
#include "platform/pictures/picture_refusals.h"
#include "platform/pictures/png_reading.h"
#include "platform/pictures/shared_pixels.h"
#include "platform/system/memory.h"
#include "platform/system/parallel.h"

namespace platform {

namespace {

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

// The bytes of a PNG file of the kind our own fast reader takes
// (platform/pictures/png_reading.h), read whole; nothing for any other file, which
// Qt's reader then decodes. Only the header is read of a file that is not of
// that kind.
std::optional<std::string> PlainPngFileBytes(int fd, off_t size) {
  constexpr std::uint64_t kLimitBytes = std::uint64_t{kPictureLimitMb} << 20;
  std::string bytes;
  if (size < static_cast<off_t>(kPngHeaderBytes) || !ReadAt(fd, bytes, kPngHeaderBytes) ||
      !PlainPngHeader(bytes, kLimitBytes))
    return std::nullopt;
  // A PNG of an image within the limit is hardly larger than the limit (its
  // stream adds 5 bytes a block of 64 KB at worst); a far larger file is left
  // to Qt's reader rather than read whole.
  if (static_cast<std::uint64_t>(size) > kLimitBytes + (kLimitBytes >> 10) + (std::uint64_t{1} << 20))
    return std::nullopt;
  // A large file is walked where it lies before it is read whole: one the
  // walk refuses (a chunk of a gigabyte besides the image data, data that
  // end before the rows) is then refused by the walk before Qt's reader, in
  // milliseconds, instead of after a read of all its bytes.
  constexpr off_t kWalkFirstBytes = off_t{32} << 20;
  if (size > kWalkFirstBytes) {
    const PictureFault fault = WalkPicture(fd, static_cast<std::uint64_t>(size), bytes).fault;
    if (fault != PictureFault::kNone && fault != PictureFault::kPngRgb16Transparent) return std::nullopt;
  }
  try {
    if (!ReadAt(fd, bytes, static_cast<std::size_t>(size))) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // Qt's reader then tries, and says what it lacks
  }
  return bytes;
}

// An image of `size` and `format` over memory fresh from the system, or a
// null image when there is none: its pages read as zero until written, and
// only the pages written are ever backed by memory. Its pixels are asked in
// large pages where the system offers them on request.
QImage ImageOfZeroPages(QSize size, QImage::Format format, std::uint64_t bytesPerLine) {
  const std::uint64_t bytes = bytesPerLine * static_cast<std::uint64_t>(size.height());
  if (bytes == 0 || bytes > SIZE_MAX || bytesPerLine > static_cast<std::uint64_t>(INT_MAX)) return {};
  void* const pixels = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pixels == MAP_FAILED) return {};
  ::madvise(pixels, bytes, MADV_HUGEPAGE);  // where the system offers them on request; else nothing changes
  struct Mapping {
    void* pixels;
    std::size_t bytes;
  };
  Mapping* mapping = nullptr;
  try {
    mapping = new Mapping{pixels, static_cast<std::size_t>(bytes)};
  } catch (const std::bad_alloc&) {
    ::munmap(pixels, bytes);
    return {};
  }
  const auto unmap = [](void* info) {
    const auto* m = static_cast<Mapping*>(info);
    ::munmap(m->pixels, m->bytes);
    delete m;
  };
  QImage image(static_cast<uchar*>(pixels), size.width(), size.height(), static_cast<qsizetype>(bytesPerLine), format,
               unmap, mapping);
  if (image.isNull()) unmap(mapping);
  return image;
}

// A new image of the size and format the header read by `reader` names, for
// the reader to decode into: Qt's readers fill an image they are given when
// it has the size and format they would make, and make one of their own
// otherwise. A null image when the header names none or a picture beyond the
// limit; the reader then makes its own, or says what is wrong. Made only
// once the walk over the file found its data able to fill it.
//
// What the program shows and saves must follow from the file alone, so what
// the reader leaves unwritten must read as zero: Qt's JPEG reader writes
// every pixel, row by row, for the two formats it makes, and its image is
// made in the heap (in large pages where the system offers them:
// AskLargePages); any other reader may leave pixels as it found them (its BMP
// reader those that run-length codes skip, its GIF reader the screen its
// image does not cover), so its image is made of pages fresh from the
// system, which read as zero, and nothing is cleared beforehand: the memory
// of a picture grows as its rows are decoded, none is held for rows the
// reader never reaches.
QImage ImageToReadInto(QImageReader& reader) {
  const QSize size = reader.size();
  const std::optional<QImage::Format> format = NamedFormat(reader);
  if (size.width() <= 0 || size.height() <= 0 || !format) return {};
  const int depth = QImage::toPixelFormat(*format).bitsPerPixel();
  const auto bytes =
      ImageBytes(static_cast<std::uint64_t>(size.width()), static_cast<std::uint64_t>(size.height()), depth);
  if (depth <= 0 || !bytes || *bytes > std::uint64_t{kPictureLimitMb} << 20) return {};
  const bool everyPixelWritten =
      reader.format() == "jpeg" && (*format == QImage::Format_RGB32 || *format == QImage::Format_Grayscale8);
  const std::uint64_t bytesPerLine = *bytes / static_cast<std::uint64_t>(size.height());
  // An opaque picture is decoded where a surface takes it as it is
  // (platform/pictures/shared_pixels.h); its pages, too, read as zero until written.
  if (*format == QImage::Format_RGB32 && WorthSharing(*bytes)) {
    QImage shared = SharedPixelsImage(size, *format, static_cast<std::size_t>(bytesPerLine), everyPixelWritten);
    if (!shared.isNull()) return shared;
  }
  if (!everyPixelWritten) return ImageOfZeroPages(size, *format, bytesPerLine);
  QImage image(size, *format);
  if (image.isNull()) return {};
  AskLargePages(image);
  return image;
}

// Clears the bytes of each row of `image` past its last pixel: no reader
// writes them, and a copy of whole rows (a bitmap's rows are padded as an
// image's are) would carry them on.
void ClearRowEnds(QImage& image) {
  const auto used = static_cast<std::size_t>((std::int64_t{image.width()} * image.depth() + 7) / 8);
  const auto stride = static_cast<std::size_t>(image.bytesPerLine());
  if (image.isNull() || used >= stride) return;
  uchar* const bits = image.bits();
  for (int y = 0; y < image.height(); ++y)
    std::memset(bits + static_cast<std::size_t>(y) * stride + used, 0, stride - used);
}

// Whether every pixel of `image` names a colour of its table; a pixel that
// names one past it is taken as the first (Qt's PNG reader does the same),
// as a painter would read its colour from past the table's end. False when
// an image of indices has no table at all.
bool KeepIndicesInTable(QImage& image) {
  const int colours = image.colorCount();
  switch (image.format()) {
    case QImage::Format_Indexed8: {
      if (colours <= 0) return false;
      if (colours >= 256) return true;
      uchar* const bits = image.bits();
      const auto stride = static_cast<std::size_t>(image.bytesPerLine());
      for (int y = 0; y < image.height(); ++y) {
        uchar* const row = bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width(); ++x) {
          if (row[x] >= colours) row[x] = 0;
        }
      }
      return true;
    }
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      if (colours <= 0) return false;
      if (colours == 1) std::memset(image.bits(), 0, static_cast<std::size_t>(image.sizeInBytes()));
      return true;
    default:
      return true;
  }
}

// Qt's readers refuse pictures above 128 MB unless told otherwise, and the
// limit is one for the whole program: a district's background, and its
// bitmap made by the Petri-net save, are often larger.
void RaiseQtPictureLimit() {
  static const bool limitRaised = [] {
    QImageReader::setAllocationLimit(kPictureLimitMb);
    return true;
  }();
  (void)limitRaised;
}

// Decodes the picture `device` holds with Qt's readers. The file is walked
// first (`walkOf`, given the first bytes: platform/pictures/picture_headers.h), and
// refused before anything is decoded where RefuseBeforeDecoding says so.
// Throws FileError, `cannot` followed by the reason.
template <class WalkOf>
QImage DecodeWithQt(QIODevice& device, const std::string& cannot, const WalkOf& walkOf) {
  const QByteArray headBytes = device.read(64);
  const std::string_view head(headBytes.constData(), static_cast<std::size_t>(headBytes.size()));
  const PictureWalk walk = walkOf(head);
  const auto refuse = [&cannot](const std::string& reason) {
    const std::string sentence = Sentence(reason);
    return FileError(cannot + sentence, sentence);
  };
  RefuseBeforeDecoding(device, head, walk, cannot);
  device.seek(0);
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  QImage picture = ImageToReadInto(reader);
  if (!reader.read(&picture)) picture = QImage();
  if (picture.isNull()) throw refuse(UnreadableReason(reader, device, walk));
  ClearRowEnds(picture);
  if (!KeepIndicesInTable(picture)) throw refuse(Damaged(reader.format().toUpper().toStdString()));
  return picture;
}

// The bytes of a file read whole, read as the file is: Qt's JPEG reader
// hands a QBuffer's bytes to its decoder at once but reads any other device
// a few kilobytes at a time, and for a file with damaged data the decoder's
// picture depends on where its input was refilled. So the bytes and the file
// give the same picture.
class FileLikeBytes final : public QIODevice {
 public:
  explicit FileLikeBytes(std::string_view bytes) : bytes_(bytes) { open(QIODevice::ReadOnly); }
  qint64 size() const override { return static_cast<qint64>(bytes_.size()); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const auto at = static_cast<std::size_t>(pos());
    if (at >= bytes_.size()) return 0;
    const std::size_t n = std::min(bytes_.size() - at, static_cast<std::size_t>(maxSize));
    std::memcpy(data, bytes_.data() + at, n);
    return static_cast<qint64>(n);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const std::string_view bytes_;
};

// The picture of the PNG file `bytes` decoded by our own reader, when it is
// of the kind that reader takes; else a null image. The same refusals as
// before Qt's readers come first: our reader would make the whole image
// before it finds the data too few, and the opening holds more than the
// image alone.
QImage DecodePlainPngChecked(std::string_view bytes, const std::string& cannot) {
  constexpr std::uint64_t kLimitBytes = std::uint64_t{kPictureLimitMb} << 20;
  if (!PlainPngHeader(bytes.substr(0, kPngHeaderBytes), kLimitBytes)) return {};
  // Asked for its header alone, Qt's reader reads no more than it needs of the file.
  const std::optional<std::string> header = PngHeaderPart(bytes);
  FileLikeBytes device(header ? std::string_view(*header) : bytes);
  PictureWalk walk = WalkPicture(bytes);
  // Our reader decodes 16-bit RGB with a transparent colour as Qt's does not.
  if (walk.fault == PictureFault::kPngRgb16Transparent) walk.fault = PictureFault::kNone;
  RefuseBeforeDecoding(device, bytes.substr(0, 64), walk, cannot);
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
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: " + Sentence(ErrorText(err)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: 通常のファイルではありません。");
  }
  // The descriptor is closed here, after the QFile over it is gone, not by
  // Qt: a close inside Qt's library is not seen by ThreadSanitizer, which then
  // takes the next folder or file given the same number on another thread
  // for a race.
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (stamp != nullptr) *stamp = StampOf(st);
  RaiseQtPictureLimit();
  const std::string cannot = "画像ファイル「" + PathText(path) + "」を読み込めません: ";
  if (const std::optional<std::string> bytes = PlainPngFileBytes(fd, st.st_size)) {
    if (QImage plain = DecodePlainPngChecked(*bytes, cannot); !plain.isNull()) return plain;
  }
  QFile file;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) throw FileError(cannot + ErrorText(EIO));
  return DecodeWithQt(file, cannot, [fd, &st](std::string_view head) {
    return WalkPicture(fd, static_cast<std::uint64_t>(st.st_size), head);
  });
}

// A picture decoded ahead on a work thread (PrefetchPicture). One at a
// time: the GUI thread owns the slot and its task, the task fills in the
// result.
struct Prefetch {
  std::filesystem::path path;
  QImage picture;  // null when the decoding failed
  FileStamp stamp;
};
struct PrefetchSlot {
  std::filesystem::path path;
  std::shared_ptr<Prefetch> result;
  Task<void> worker;
  // Waits for the decoding (done here when no thread has begun it) and
  // empties the slot; returns what it decoded.
  std::shared_ptr<Prefetch> Finish() {
    if (worker.Valid()) worker.Get();
    path.clear();
    return std::move(result);
  }
  // Empties the slot: a decoding no thread has begun is dropped, one under
  // way is waited for.
  void Drop() {
    worker = {};
    path.clear();
    result.reset();
  }
  ~PrefetchSlot() { Drop(); }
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

QImage DecodePictureBytes(std::string_view bytes, const std::filesystem::path& path) {
  RaiseQtPictureLimit();
  const std::string cannot = "画像ファイル「" + PathText(path) + "」を読み込めません: ";
  if (QImage plain = DecodePlainPngChecked(bytes, cannot); !plain.isNull()) return plain;
  FileLikeBytes device(bytes);
  return DecodeWithQt(device, cannot, [bytes](std::string_view) { return WalkPicture(bytes); });
}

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
  slot.Drop();
  try {
    auto prefetch = std::make_shared<Prefetch>();
    prefetch->path = path;
    slot.worker = StartTask([prefetch] {
      try {
        prefetch->picture = DecodePictureFile(prefetch->path, &prefetch->stamp);
      } catch (const std::exception&) {
        prefetch->picture = QImage();  // LoadPicture reads the file again and reports what is wrong
      }
    });
    slot.path = path;
    slot.result = std::move(prefetch);
  } catch (const std::exception&) {
    slot.Drop();  // no memory to hand it over: LoadPicture decodes the file itself
  }
}

void DropPrefetchedPicture() { Slot().Drop(); }

namespace {

// `picture` as a surface holds it: opaque (RGB32), in a memory file where the
// system gives one, so that the image drawn over it shares its pages
// (platform/pictures/shared_pixels.h); else in the heap, or `picture` itself
// when it is opaque already. `own`: `picture` is the caller's alone and is
// dropped after, so the pages of its rows go back as they are copied, and
// the two are never held whole at once. Transparent parts (gif, png) show
// `back`. A null image when there is no memory for it.
QImage OpaquePicture(QImage& picture, const QColor& back, bool own) {
  if (picture.isNull() || (HasSharedPixels(picture) && picture.format() == QImage::Format_RGB32)) return picture;
  const bool opaque = picture.format() == QImage::Format_RGB32;
  const auto stride = static_cast<std::size_t>(picture.width()) * sizeof(QRgb);
  const bool giveBack = own && opaque && picture.isDetached();
  // Its pages are made as its rows are written where the picture's rows go
  // back meanwhile, so that the two are never held whole at once.
  QImage next;
  if (WorthSharing(std::uint64_t{stride} * static_cast<std::uint64_t>(picture.height())))
    next = SharedPixelsImage(picture.size(), QImage::Format_RGB32, stride, !giveBack);
  if (next.isNull()) {
    if (opaque) return picture;  // kept as it is, without a copy
    next = QImage(picture.size(), QImage::Format_RGB32);
    if (next.isNull()) return next;
    AskLargePages(next);
  }
  // An opaque picture was held as it is: everything of it besides its pixels stays.
  if (opaque) CopyImageSettings(picture, next);
  // A large picture (a plan in palette, grey or 16-bit colour) is made
  // opaque in bands of rows on several threads, each band by a painter of
  // its own over views of its rows: the same pixels as one painter over the
  // whole picture gives, as nothing is scaled or moved.
  uchar* const to = next.bits();
  const qsizetype toStride = next.bytesPerLine();
  const uchar* const from = picture.constBits();
  const qsizetype fromStride = picture.bytesPerLine();
  const QList<QRgb> colours = picture.colorTable();
  const auto paint = [&](int top, int bottom) {
    if (opaque) {
      // A few megabytes at a time, so that each thread holds little of both.
      constexpr int kRowsAtOnce = 32;
      for (int y = top; y < bottom;) {
        const int end = std::min(bottom, y + kRowsAtOnce);
        for (; y < end; ++y) std::memcpy(to + y * toStride, from + y * fromStride, stride);
        if (giveBack) GiveBackRows(picture, top, end);  // from the band's top: no page between two goes unreturned
      }
      return;
    }
    QImage band(to + top * toStride, next.width(), bottom - top, toStride, QImage::Format_RGB32);
    band.fill(back);
    QImage source(from + top * fromStride, picture.width(), bottom - top, fromStride, picture.format());
    if (!colours.isEmpty()) source.setColorTable(colours);
    source.setDevicePixelRatio(picture.devicePixelRatio());
    QPainter p(&band);
    p.drawImage(0, 0, source);
  };
  if (WorthBands(next.size())) {
    ForEachBand(next.height(), paint);
  } else {
    paint(0, next.height());
  }
  if (giveBack) picture = QImage();  // its rows read as zero now
  return next;
}

}  // namespace

QImage DrawingSurface::LoadPicture(const std::filesystem::path& path) {
  QImage picture = TakePrefetched(path);
  if (picture.isNull()) picture = DecodePictureFile(path, nullptr);
  const QSize size = picture.size();
  try {
    TakePicture(picture, true);
  } catch (const std::runtime_error&) {
    // No room for the opaque copy the surface shows (a picture of 8 bits a
    // pixel decodes within Qt's limit, yet takes four times that here).
    throw FileError("画像ファイル「" + PathText(path) + "」を読み込めません: " + kPictureTooLarge + "（" +
                    std::to_string(size.width()) + " × " + std::to_string(size.height()) + " ピクセル）");
  }
  // An opaque picture is returned as the surface holds it, not held twice.
  return picture.isNull() || picture.format() == QImage::Format_RGB32 ? background_ : picture;
}

void DrawingSurface::SetPicture(const QImage& picture) {
  QImage copy = picture;
  TakePicture(copy, false);
}

void DrawingSurface::TakePicture(QImage& picture, bool own) {
  EndPainter();
  QImage next = OpaquePicture(picture, ToQColor(backColour_), own);
  if (next.isNull() && !picture.isNull()) throw std::runtime_error(kPictureTooLarge);
  const int width = next.isNull() ? image_.width() : next.width();
  const int height = next.isNull() ? image_.height() : next.height();
  // The image drawn on goes first where either picture is held in a memory
  // file, so that the old picture's drawn copy is neither held beside the new
  // picture nor written over page by page (a surface's own image of smaller
  // pictures is cleared in place instead).
  if (HasSharedPixels(next) || HasSharedPixels(background_)) image_ = QImage();
  background_ = std::move(next);
  ResetImage(width, height);
  ForgetSharedView(background_);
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
