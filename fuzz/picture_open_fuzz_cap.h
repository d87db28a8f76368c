// The inputs picture_open_fuzz leaves out, and its seed writer with it: a
// picture the walk before decoding finds sound and whose header declares more
// than kLargestDecoded pixels, up to the largest that opens.
//
// Decoding takes as long as the picture is large, and the fuzzer decodes each
// input three times under AddressSanitizer: a picture of a few million pixels
// takes seconds, and a corpus grown from such pictures runs a few inputs a
// second. What the opening does with a picture's bytes (the walk's bounds,
// the readers' handling of damage) shows in small pictures as in large ones,
// so the fuzzer decodes small ones only. Every file the walk refuses is still
// opened, whatever the size it declares, as its refusal comes before any
// decoding; so are headers past the largest picture that opens, refused from
// the header alone.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdint>
#include <string_view>

#include "platform/pictures/picture_headers.h"
#include "platform/pictures/png_reading.h"

namespace picture_open_fuzz {

// The most pixels of a picture the fuzzer decodes: 256 x 256.
inline constexpr std::uint64_t kLargestDecoded = std::uint64_t{1} << 16;

// The most pixels of a picture that opens: 1 GB at 4 bytes a pixel, as Qt's
// readers count a pixel at least. A header declaring more is refused from
// the header.
inline constexpr std::uint64_t kLargestOpened = std::uint64_t{1} << 28;

// The pixels of the picture the header of `bytes` declares, by its kind
// (`walk` is the walk over them); 0 when no header says.
inline std::uint64_t DeclaredPixels(std::string_view bytes, const platform::PictureWalk& walk) {
  const std::string_view head = bytes.substr(0, 64);
  if (const auto png = platform::PngHeaderSize(head)) return std::uint64_t{png->width} * png->height;
  if (const auto gif = platform::ReadGifScreen(head)) return std::uint64_t{gif->width} * gif->height;
  if (const auto bmp = platform::ReadBmpHeader(head)) return bmp->width * bmp->height;
  if (walk.format == "JPEG") {
    if (!walk.jpegSize) return 0;
    return std::uint64_t{walk.jpegSize->first} * walk.jpegSize->second;
  }
  // Another kind one of Qt's readers takes (an icon, PPM, XPM, ...): the size
  // its reader gives from the header.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QSize size = reader.size();
  if (size.width() <= 0 || size.height() <= 0) return 0;
  return static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
}

// Whether the picture file `bytes` is left out (see above).
inline bool LeftOut(std::string_view bytes) {
  const platform::PictureWalk walk = platform::WalkPicture(bytes);
  // A 16-bit RGB PNG with a transparent colour is decoded by our own reader
  // all the same.
  const bool decoded =
      walk.fault == platform::PictureFault::kNone || walk.fault == platform::PictureFault::kPngRgb16Transparent;
  if (!decoded) return false;
  const std::uint64_t declared = DeclaredPixels(bytes, walk);
  return declared > kLargestDecoded && declared <= kLargestOpened;
}

}  // namespace picture_open_fuzz
