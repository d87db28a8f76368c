// Why a background picture cannot be opened, in the user's words: what the
// walk over its file found (a kind Qt's readers here cannot read, damage), a
// picture too large to open, told from its header before anything is
// decoded, and what Qt's reader could not read.
#include "platform/pictures/picture_refusals.h"

#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/files/files.h"
#include "platform/pictures/png_reading.h"

namespace platform {

namespace {

// `n` with its thousands marked: 268,435,456.
std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The format of a picture file known by its first bytes, or nothing. Qt's
// reader tells only that no reader of this program takes a file; a file of
// one of these formats is a picture of a format it does not read, any other
// is no picture at all.
std::string_view KnownPictureFormat(std::string_view head) {
  using namespace std::string_view_literals;
  const auto at = [&](std::size_t offset, std::string_view bytes) {
    return head.size() >= offset && head.substr(offset).starts_with(bytes);
  };
  struct Signature {
    std::string_view name;
    std::size_t offset;
    std::string_view bytes;
  };
  static constexpr Signature kSignatures[] = {
      {"PNG", 0, "\x89PNG\r\n\x1a\n"sv},
      {"JPEG", 0, "\xff\xd8\xff"sv},
      {"GIF", 0, "GIF87a"sv},
      {"GIF", 0, "GIF89a"sv},
      {"TIFF", 0, "II*\0"sv},
      {"TIFF", 0, "MM\0*"sv},
      {"JPEG 2000", 0, "\0\0\0\x0cjP  \r\n\x87\n"sv},
      {"JPEG 2000", 0, "\xff\x4f\xff\x51"sv},
      {"JPEG XL", 0, "\0\0\0\x0cJXL \r\n\x87\n"sv},
      {"JPEG XL", 0, "\xff\x0a"sv},
      {"PSD", 0, "8BPS"sv},
      {"OpenEXR", 0, "v/1\x01"sv},
      {"QOI", 0, "qoif"sv},
      {"DDS", 0, "DDS "sv},
  };
  for (const Signature& s : kSignatures) {
    if (at(s.offset, s.bytes)) return s.name;
  }
  if (at(0, "RIFF") && at(8, "WEBP")) return "WebP";
  if (at(4, "ftyp") && head.size() >= 12) {  // the ISO media file of a still picture
    const std::string_view brand = head.substr(8, 4);
    if (brand == "avif" || brand == "avis") return "AVIF";
    for (std::string_view heif : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"}) {
      if (brand == heif) return "HEIF";
    }
  }
  return {};
}

// What to do with a picture too large to open, of any kind.
constexpr const char* kReduce = "画像ソフトで縮小して保存し直すと開けます";

// The reason for a picture of `kind` (a format's name; empty when none is
// known) of `width` x `height` too large to open: the largest that opens
// (`largest`), and what to do (`advice`).
std::string TooLarge(const std::string& kind, std::uint64_t width, std::uint64_t height, const std::string& largest,
                     const std::string& advice = kReduce) {
  return (kind.empty() ? std::string() : kind + " 形式の") + "画像が大きすぎます（" + std::to_string(width) + " × " +
         std::to_string(height) + " ピクセル。" + largest + "）。" + advice;
}

std::string LargestArea(std::uint64_t side, std::uint64_t pixels) {
  return "開ける大きさは " + std::to_string(side) + " × " + std::to_string(side) + " ピクセル、画素数 " +
         Grouped(pixels) + " までです";
}

// Qt's BMP reader refuses a header of more pixels than this, whatever their depth.
constexpr std::uint64_t kBmpLargestSide = 16384;

// Qt's GIF reader refuses a logical screen of this many pixels or more.
constexpr std::uint64_t kGifPixels = std::uint64_t{1} << 28;

// Qt's JPEG reader (libjpeg) opens no side longer than this.
constexpr std::uint64_t kJpegLongestSide = 65500;

// What an opening holds for a picture of `width` x `height`: the image of
// `depth` bits a pixel the reader decodes into, the opaque copy of it the
// drawing surface shows where it is not opaque RGB already (`opaque`), and
// what the decoder keeps besides (`decoder`, given the size); nothing when
// QImage cannot hold so wide an image at all.
struct OpeningCost {
  int depth = 32;
  bool opaque = true;
  std::function<std::uint64_t(std::uint64_t, std::uint64_t)> decoder = {};

  std::optional<std::uint64_t> Bytes(std::uint64_t width, std::uint64_t height) const {
    const auto image = ImageBytes(width, height, depth);
    if (!image) return std::nullopt;
    const std::uint64_t copy = opaque ? 0 : ImageBytes(width, height, 32).value_or(0);
    return *image + copy + (decoder ? decoder(width, height) : 0);
  }
};

// Why the picture of `file`, whose first bytes are `head` and whose walk
// found `walk`, is too large to open, or nothing when it is not. Told from
// its header alone, before it is decoded: the size Qt's reader refuses, for
// every kind of picture, and a picture whose opening would hold more than
// the limit, counting all it holds (OpeningCost).
std::optional<std::string> TooLargeReason(QIODevice& file, std::string_view head, const PictureWalk& walk) {
  if (const auto png = PngHeaderSize(head); png && (png->width > kPngLongestSide || png->height > kPngLongestSide)) {
    return TooLarge("PNG", png->width, png->height,
                    "開ける幅と高さは " + Grouped(kPngLongestSide) + " ピクセルまでです");
  }
  std::uint64_t width = 0, height = 0;
  std::string kind(walk.format);
  OpeningCost cost;
  // The most pixels Qt's reader of the kind opens, whatever their bytes.
  std::uint64_t mostPixels = UINT64_MAX;
  const std::optional<BmpHeader> bmp = ReadBmpHeader(head);
  if (bmp) mostPixels = kBmpLargestSide * kBmpLargestSide;
  // A GIF picture is as large as its logical screen, whatever the size of
  // the image on it that the reader's header names.
  const std::optional<GifScreen> gif = ReadGifScreen(head);
  if (gif) mostPixels = kGifPixels - 1;
  if (walk.format == "JPEG") {
    // A JPEG's frame, as the walk read it (none in a file damaged before it).
    if (!walk.jpegSize) return std::nullopt;
    std::tie(width, height) = *walk.jpegSize;
    if (walk.jpegLayout.progressive) kind = "プログレッシブ JPEG";
    if (width > kJpegLongestSide || height > kJpegLongestSide) {
      return TooLarge(kind, width, height, "開ける幅と高さは " + Grouped(kJpegLongestSide) + " ピクセルまでです");
    }
    // Qt's reader makes grey of one component (Grayscale8), RGB32 of any
    // other; the decoder of a progressive file, or one whose first scan
    // codes some components only, keeps the coefficients of every block.
    cost.opaque = walk.jpegLayout.components != 1;
    cost.depth = cost.opaque ? 32 : 8;
    cost.decoder = [layout = walk.jpegLayout](std::uint64_t w, std::uint64_t h) {
      return JpegDecoderBytes(layout, w, h);
    };
  } else {
    // A second reader looks at the header alone.
    file.seek(0);
    QImageReader probe(&file);
    probe.setDecideFormatFromContent(true);
    const QSize size = probe.size();
    if (kind.empty()) kind = probe.format().toUpper().toStdString();
    if (gif) {
      width = gif->width;
      height = gif->height;
    } else if (bmp) {
      width = bmp->width;
      height = bmp->height;
    } else {
      if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
      width = static_cast<std::uint64_t>(size.width());
      height = static_cast<std::uint64_t>(size.height());
    }
    if (width == 0 || height == 0) return std::nullopt;
    // Qt's readers count 4 bytes a pixel against their limit at least,
    // whatever the format the image is made in.
    std::optional<QImage::Format> named = NamedFormat(probe);
    // Qt's BMP reader names no format for a header of more pixels than it
    // opens: the one it makes of the depth.
    if (!named && bmp)
      named = bmp->bits == 1 ? QImage::Format_Mono : bmp->bits <= 8 ? QImage::Format_Indexed8 : QImage::Format_RGB32;
    cost.depth = named ? static_cast<int>(QImage::toPixelFormat(*named).bitsPerPixel()) : 32;
    cost.opaque = named == QImage::Format_RGB32;
  }
  const std::uint64_t limitBytes = std::uint64_t(std::max(QImageReader::allocationLimit(), 0)) << 20;
  if (limitBytes == 0) return std::nullopt;
  // Qt's reader counts 4 bytes a pixel against its limit at least.
  const int counted = std::max(cost.depth, 32);
  const auto fitsAs = [&](const OpeningCost& held, std::uint64_t across, std::uint64_t down) {
    const auto bytes = held.Bytes(across, down);
    return across * down <= mostPixels && bytes && *bytes <= limitBytes &&
           ImageBytes(across, down, counted).value_or(limitBytes + 1) <= limitBytes;
  };
  const auto fits = [&](std::uint64_t across, std::uint64_t down) { return fitsAs(cost, across, down); };
  if (fits(width, height)) return std::nullopt;
  // The most pixels the limit holds, by the bytes a pixel of a large
  // picture takes, and the largest square within it.
  constexpr std::uint64_t kSample = 4096;
  const double perPixel =
      std::max(static_cast<double>(cost.Bytes(kSample, kSample).value_or(0)) / (kSample * kSample), counted / 8.0);
  const auto pixels = std::min(static_cast<std::uint64_t>(static_cast<double>(limitBytes) / perPixel), mostPixels);
  auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels)));
  while (side > 0 && !fits(side, side)) --side;
  // A JPEG whose decoder keeps the coefficients of every block (progressive,
  // or of scans that code some components only) opens larger saved as an
  // ordinary one, which the decoder reads a row of blocks at a time.
  if (cost.decoder && JpegDecoderBytes(walk.jpegLayout, width, height) > 0) {
    OpeningCost ordinary = cost;
    ordinary.decoder = {};
    if (fitsAs(ordinary, width, height)) {
      return TooLarge(kind, width, height, LargestArea(side, pixels),
                      walk.jpegLayout.progressive
                          ? "画像ソフトで通常の（プログレッシブでない）JPEG として保存し直すと開けます"
                          : "画像ソフトで通常の JPEG として保存し直すと開けます");
    }
  }
  return TooLarge(kind, width, height, LargestArea(side, pixels));
}

// The reason given for a picture the walk found wrong (`walk.fault` is not
// kNone): a kind the program does not read, or damage.
std::string WalkReason(const PictureWalk& walk) {
  const auto unsupported = [](const std::string& kind) {
    return "対応していない画像形式（" + kind +
           "）です。画像ソフトで通常の JPEG か 8 ビットの PNG に保存し直すと開けます";
  };
  switch (walk.fault) {
    case PictureFault::kLosslessJpeg:
      return unsupported("ロスレス JPEG");
    case PictureFault::kHierarchicalJpeg:
      return unsupported("階層型 JPEG");
    case PictureFault::kJpegPrecision:
      return unsupported(std::to_string(walk.detail) + " ビット JPEG");
    case PictureFault::kJpegComponents:
      return unsupported("色の成分が " + std::to_string(walk.detail) + " 個の JPEG");
    case PictureFault::kJpegHeightLater:
      return unsupported("高さを画像データの後に記した JPEG");
    case PictureFault::kJpegScans:
      return std::string(walk.jpegLayout.progressive ? "プログレッシブ JPEG" : "JPEG") +
             " 形式の画像で、スキャン（画像を分けて記録する区切り）が " +
             Grouped(static_cast<std::uint64_t>(walk.detail)) +
             " 個と多すぎます。画像ソフトで通常の（プログレッシブでない）JPEG として保存し直すと開けます";
    case PictureFault::kPngChunksTooLarge:
      return "PNG "
             "形式の画像に付いている情報（文字、色の設定、撮影情報など）が大きすぎます。画像ソフトで、付いている情報を"
             "含めずに保存し直すと開けます";
    case PictureFault::kPngRgb16Transparent:
      return unsupported(
          "透明色を指定した 16 ビット RGB の PNG "
          "で、インターレースのもの、またはアニメーションか規格どおりでない並びの情報を含むもの");
    case PictureFault::kNoEndMarker:
      return "JPEG 形式の画像の終わりを示す印がありません。画像は欠けていないかもしれませんが、途中で切れたファイルと"
             "見分けられないため開きません。画像ソフトで開いて保存し直すと開けるようになります";
    default:
      return Damaged(std::string(walk.format));
  }
}

// Why Qt's reader, which took `file` for a picture of its format, could not
// read it: too large to open, or damaged.
std::string TooLargeOrDamaged(QIODevice& file, std::string_view head, const PictureWalk& walk) {
  if (std::optional<std::string> tooLarge = TooLargeReason(file, head, walk)) return *std::move(tooLarge);
  file.seek(0);
  QImageReader probe(&file);
  probe.setDecideFormatFromContent(true);
  return Damaged(probe.format().toUpper().toStdString());
}

}  // namespace

std::optional<std::uint64_t> ImageBytes(std::uint64_t width, std::uint64_t height, int depth) {
  if (width > static_cast<std::uint64_t>((INT_MAX - 31) / depth)) return std::nullopt;
  return ((width * static_cast<std::uint64_t>(depth) + 31) >> 5 << 2) * height;
}

std::optional<QImage::Format> NamedFormat(const QImageReader& reader) {
  const int named = reader.imageFormat();
  if (named <= QImage::Format_Invalid || named >= QImage::NImageFormats) return std::nullopt;
  return static_cast<QImage::Format>(named);
}

std::string Damaged(const std::string& format) {
  return (format.empty() ? std::string() : format + " 形式の") +
         "画像のデータが壊れているか、途中で切れています。元のファイルからもう一度コピーするか、画像ソフトで開いて保存"
         "し直"
         "すと開けることがあります";
}

std::string UnreadableReason(const QImageReader& reader, QIODevice& file, const PictureWalk& walk) {
  if (reader.error() == QImageReader::DeviceError) return ErrorText(EIO);
  file.seek(0);
  const QByteArray bytes = file.read(64);
  const std::string_view head(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  if (reader.error() == QImageReader::UnsupportedFormatError) {
    const std::string_view known = KnownPictureFormat(head);
    if (known.empty()) return "ファイルの中身が画像ではありません";
    return "対応していない画像形式（" + std::string(known) + "）です";
  }
  return TooLargeOrDamaged(file, head, walk);
}

void RefuseBeforeDecoding(QIODevice& device, std::string_view head, const PictureWalk& walk,
                          const std::string& cannot) {
  const auto refuse = [&cannot](const std::string& reason) {
    const std::string sentence = Sentence(reason);
    return FileError(cannot + sentence, sentence);
  };
  if (UnsupportedKind(walk.fault)) throw refuse(WalkReason(walk));
  // A PNG chunk that runs past the file's end is told before the header is
  // read by Qt's reader, which would reserve and read for its length.
  if (walk.format == "PNG" && walk.fault == PictureFault::kEndsEarly) throw refuse(WalkReason(walk));
  if (std::optional<std::string> tooLarge = TooLargeReason(device, head, walk)) throw refuse(*tooLarge);
  if (walk.fault != PictureFault::kNone) throw refuse(WalkReason(walk));
}

}  // namespace platform
