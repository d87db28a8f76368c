// Fuzzes the opening of a background picture as both programs do it, every
// kind, with Qt's readers behind our own: the input is a picture file. It is
// decoded from its bytes in memory (platform::DecodePictureBytes, as the
// Petri-net save does) and loaded as a file (DrawingSurface::LoadPicture, as
// every window does) from a memory file of the same bytes. Checked:
// - both give the same outcome: the same image (format, size, colour table,
//   resolution, colour space and pixel bytes), or the same refusal, a
//   FileError whose reason is Japanese;
// - decoding the bytes twice gives the same image, pixel bytes included;
// - a picture of 8-bit indices has no pixel whose index is past its colour
//   table: the drawing of such a picture reads colours past the table's end;
// - a refused load leaves the surface as it was; a load shows the picture.
// Crashes, sanitizer reports, hangs and memory beyond the limit are
// libFuzzer's to catch (scripts/fuzz.sh sets -timeout and -rss_limit_mb).
// A file the walk before decoding finds sound, whose header declares a
// picture of more than 256 x 256 pixels and no more than the largest that
// opens, is left out (picture_open_fuzz_cap.h): its decoding takes as long as
// its size, and the fuzzer looks for what goes wrong with small ones.
//
// The images are compared by a digest of each row rather than kept side by
// side, so that the memory an input takes is that of one opening, as in the
// programs, and the limit judges the opening and not the comparison.
#include <sys/mman.h>
#include <unistd.h>

#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/picture_open_fuzz_cap.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"

namespace {

// Whether the rows are compared whole, the padding past the last pixel up to
// bytesPerLine() included: on while the opening gives every row's padding a
// set value. Off, only the bits of the pixels are compared.
constexpr bool kCompareWholeRows = true;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "picture_open_fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// What an opening gave: an image told by its fields and the digest of each
// row, or the refusal's texts.
struct Outcome {
  bool refused = false;
  std::string what, reason;  // of the refusal
  QImage::Format format = QImage::Format_Invalid;
  int width = 0, height = 0;
  QList<QRgb> colours;
  int dotsX = 0, dotsY = 0;
  QColorSpace colourSpace;
  std::vector<std::size_t> rows;  // digests
};

// Fails when a pixel of `image`, of 8-bit indices into a colour table, has an
// index past the table: Qt's painter reads the colour of every index from the
// table without a bound. (Pictures of 1-bit indices are drawn safely.)
void IndicesWithinTable(const QImage& image, const std::string& name) {
  if (image.format() != QImage::Format_Indexed8) return;
  const qsizetype colours = image.colorTable().size();
  if (colours >= 256) return;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] >= colours)
        Fail(name + ": the index " + std::to_string(row[x]) + " of pixel (" + std::to_string(x) + ", " +
             std::to_string(y) + ") is past the colour table of " + std::to_string(colours) + " colours");
    }
  }
}

Outcome Describe(const QImage& image, const std::string& name) {
  Outcome o;
  if (image.isNull()) Fail(name + " gave a null image without a refusal");
  IndicesWithinTable(image, name);
  o.format = image.format();
  o.width = image.width();
  o.height = image.height();
  o.colours = image.colorTable();
  o.dotsX = image.dotsPerMeterX();
  o.dotsY = image.dotsPerMeterY();
  o.colourSpace = image.colorSpace();
  const std::size_t bits = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.depth());
  const std::size_t whole = kCompareWholeRows ? static_cast<std::size_t>(image.bytesPerLine()) : bits / 8;
  const int rest = kCompareWholeRows ? 0 : static_cast<int>(bits % 8);
  o.rows.reserve(static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const char*>(image.constScanLine(y));
    std::size_t digest = std::hash<std::string_view>()(std::string_view(row, whole));
    // The bits of the last pixels that do not fill a byte.
    if (rest != 0) digest = digest * 31 + (static_cast<unsigned char>(row[whole]) & (0xff << (8 - rest)) & 0xff);
    o.rows.push_back(digest);
  }
  return o;
}

// Whether `text` is UTF-8 with Japanese in it and no English word (a run of
// four lowercase letters, as in Qt's own messages) outside full-width
// brackets, within which the system's words of an error stand.
bool Japanese(const std::string& text) {
  bool japanese = false;
  int depth = 0, letters = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? c : c & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    i += static_cast<std::size_t>(length);
    if ((code >= 0x3040 && code <= 0x30ff) || (code >= 0x4e00 && code <= 0x9fff)) japanese = true;
    if (code == U'（') ++depth;
    if (code == U'）' && depth > 0) --depth;
    letters = code >= 'a' && code <= 'z' ? letters + 1 : 0;
    if (letters >= 4 && depth == 0) return false;
  }
  return japanese;
}

template <class Open>
Outcome Opening(const std::string& name, Open&& open) {
  try {
    return Describe(open(), name);
  } catch (const platform::FileError& e) {
    Outcome o;
    o.refused = true;
    o.what = e.what();
    o.reason = e.Reason();
    if (!Japanese(o.reason)) Fail(name + " refused with a reason not in Japanese: " + o.reason);
    return o;
  } catch (const std::exception& e) {
    Fail(name + " threw another error than FileError: " + e.what());
  }
}

// Fails unless `a` and `b` are the same outcome.
void Same(const Outcome& a, const Outcome& b, const std::string& which) {
  if (a.refused != b.refused) {
    const Outcome& refusal = a.refused ? a : b;
    Fail(which + ": one opens the picture, the other refuses it: " + refusal.what);
  }
  if (a.refused) {
    if (a.what != b.what) Fail(which + ": the refusals differ: " + a.what + " / " + b.what);
    return;
  }
  if (a.format != b.format) Fail(which + ": the formats differ");
  if (a.width != b.width || a.height != b.height) Fail(which + ": the sizes differ");
  if (a.colours != b.colours) Fail(which + ": the colour tables differ");
  if (a.dotsX != b.dotsX || a.dotsY != b.dotsY) Fail(which + ": the resolutions differ");
  if (a.colourSpace != b.colourSpace) Fail(which + ": the colour spaces differ");
  for (std::size_t y = 0; y < a.rows.size(); ++y) {
    if (a.rows[y] != b.rows[y]) Fail(which + ": the pixel bytes of row " + std::to_string(y) + " differ");
  }
}

void IgnoreQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // The readers warn of every damaged file; only what ends the program is told.
  if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Qt's image plugins (JPEG, GIF) load only within an application.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(IgnoreQtMessages);
  static int argc = 1;
  static char name[] = "picture_open_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (picture_open_fuzz::LeftOut(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  const int fd = ::memfd_create("picture", MFD_CLOEXEC);
  if (fd < 0 || platform::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(data), size)) != 0)
    Fail("cannot write the memory file");
  const std::filesystem::path path = "/proc/self/fd/" + std::to_string(fd);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const Outcome first = Opening("DecodePictureBytes", [&] { return platform::DecodePictureBytes(bytes, path); });
  Same(first, Opening("DecodePictureBytes", [&] { return platform::DecodePictureBytes(bytes, path); }),
       "decoding twice");

  platform::DrawingSurface surface;
  surface.SetPictureSize(3, 2);
  const Outcome loaded = Opening("LoadPicture", [&] {
    QImage picture = surface.LoadPicture(path);
    if (surface.PictureWidth() != picture.width() || surface.PictureHeight() != picture.height() ||
        surface.Picture().format() != QImage::Format_RGB32)
      Fail("the surface does not show the picture loaded");
    return picture;
  });
  if (loaded.refused && (surface.PictureWidth() != 3 || surface.PictureHeight() != 2 || !surface.Picture().isNull()))
    Fail("a refused load changed the surface");
  Same(first, loaded, "the bytes and the file");
  ::close(fd);
  return 0;
}
