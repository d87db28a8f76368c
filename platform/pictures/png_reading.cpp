// The PNG reader's entry points and its walk over a file's chunks: the
// header checked against the kinds it takes (platform/pictures/png_kinds.h), the
// chunks before, between and after the image data checked, and the image
// data handed to the row decoding (platform/pictures/png_rows.h).
#include "platform/pictures/png_reading.h"

#include <zlib.h>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pictures/png_bounds.h"
#include "platform/pictures/png_kinds.h"
#include "platform/pictures/png_rows.h"
#include "platform/system/memory.h"
#include "platform/system/parallel.h"

namespace platform {

namespace {

using png::Header;
using png::Layout;

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t BigEndian(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool Named(const unsigned char* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

void AppendBigEndian(std::string& out, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(word >> shift));
}

// Appends the chunk of `type` (4 letters) and `data`, its CRC made.
void AppendChunk(std::string& out, const char* type, std::string_view data) {
  AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t from = out.size();
  out.append(type, 4);
  out.append(data);
  AppendBigEndian(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(out.data() + from),
                                                        static_cast<uInt>(out.size() - from))));
}

std::uint32_t Sample16(const unsigned char* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// The fields of an IHDR chunk's 13 bytes when they are of a kind this reader
// takes and the image fits in `limitBytes` as Qt's reader counts it (4 bytes
// a pixel at least, 8 for the kinds it makes 64-bit pixels of: whatever has
// 16-bit samples is counted so here, the grey one too, which Qt's reader
// opens up to the 4-byte size when it has no transparent grey).
std::optional<Header> PlainHeader(const unsigned char* d, std::uint64_t limitBytes) {
  Header h;
  h.width = BigEndian(d);
  h.height = BigEndian(d + 4);
  h.depth = d[8];
  h.colour = d[9];
  const int compression = d[10], filter = d[11], interlace = d[12];
  if (compression != 0 || filter != 0 || interlace != 0) return {};
  if (!png::TakesDepth(h.colour, h.depth)) return {};
  const int depth = h.depth;
  h.channels = png::ChannelsOf(h.colour);
  // A longer side is left to Qt's reader, to be refused there.
  if (h.width == 0 || h.height == 0 || h.width > kPngLongestSide || h.height > kPngLongestSide) return {};
  if (std::uint64_t{h.width} * h.height * (depth == 16 ? 8 : 4) > limitBytes) return {};
  const std::uint64_t bits = std::uint64_t{h.width} * static_cast<std::uint64_t>(depth * h.channels);
  h.rowBytes = static_cast<std::size_t>((bits + 7) / 8);
  h.filterBytes = std::max(1, depth * h.channels / 8);
  return h;
}

// The transparency (tRNS) of a file of header `h` with this palette fits it:
// an alpha for each of the first palette entries, or the one grey or colour
// that is transparent, each sample within the depth's range; a picture
// with alpha has none.
bool TransparencyFits(const Header& h, std::optional<std::string_view> palette, std::string_view chunk) {
  const auto* d = reinterpret_cast<const unsigned char*>(chunk.data());
  const std::size_t length = chunk.size();
  const std::uint32_t end = std::uint32_t{1} << h.depth;
  switch (h.colour) {
    case 3:
      return palette && length >= 1 && length <= palette->size() / 3;
    case 0:
      return length == 2 && Sample16(d) < end;
    case 2:
      return length == 6 && Sample16(d) < end && Sample16(d + 2) < end && Sample16(d + 4) < end;
    default:
      return false;
  }
}

// Whether a chunk of this type is read past: an ancillary one (its first
// letter small), whatever it holds, but for those of an animation (APNG),
// which a PNG library may be built to read. Qt's reader (6.4, its gamma left
// unset as the programs leave it) changes no pixel for any of them: not for
// gAMA, cHRM, sRGB, iCCP, sBIT, bKGD, hIST, sPLT, eXIf, tIME, the texts, nor
// for a chunk it does not know. What it takes from some of them to the image
// (colour space, texts, offset) is taken by OnePixelDetails() below. The four
// bytes of the type are letters, as libpng requires.
bool ReadPast(const unsigned char* type) {
  for (int i = 0; i < 4; ++i) {
    if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
  }
  const bool ancillary = (type[0] & 0x20) != 0;
  return ancillary && !Named(type, "acTL") && !Named(type, "fcTL") && !Named(type, "fdAT");
}

// The chunks read past from which Qt's reader takes something to the image:
// the colour space (iCCP, sRGB, gAMA, cHRM), the texts (tEXt, zTXt, iTXt)
// and the offset (oFFs). Only these are handed to it (OnePixelDetails), and
// only within the bounds below; any other is never copied. The plain texts
// (tEXt) within the bounds are taken here instead, unless a compressed text
// shares a keyword with one (Details::OwnTexts).
bool HandedOn(const unsigned char* type) {
  for (const char* name : {"iCCP", "sRGB", "gAMA", "cHRM", "tEXt", "zTXt", "iTXt", "oFFs"}) {
    if (Named(type, name)) return true;
  }
  return false;
}

// The bounds of what is handed on, as libpng's on what it keeps of a file
// (platform/pictures/png_bounds.h), so that the image carries what Qt's
// reader gives for the whole file while no chunk costs more than libpng
// lets it:
// - A chunk of more than kPngLargestChunk bytes is read past: libpng takes
//   no profile and no compressed text that inflates past it, and warns that
//   the data of a plain text that large are too large. (The walk over the
//   file refuses such a file before it comes here.)
// - libpng keeps 998 text and suggested-palette (sPLT) chunks at most (its
//   chunk cache of 1000 counts down to 1) and reads past the later ones; so
//   does this reader, counting both kinds, though it hands on texts alone.
// - The chunks handed on hold kPngChunkBytes at most; later ones are read
//   past.
constexpr int kCachedChunks = 998;

// The keyword of a text chunk's data (up to its first zero byte) and, of a
// plain text (tEXt), the text: what follows up to the next zero byte, as
// libpng keeps it.
std::string_view Keyword(std::string_view data) { return data.substr(0, data.find('\0')); }
std::string_view PlainText(std::string_view data) {
  const std::size_t start = std::min(data.size(), Keyword(data).size() + 1);
  return Keyword(data.substr(start));
}

// The chunks of a file handed to Qt's reader with one pixel, each whole (its
// length, type, data and CRC), before the image data and after them.
struct Details {
  std::vector<std::string_view> before, after;
  std::size_t bytes = 0;  // of the handed-on chunks
  int cached = 0;         // text and sPLT chunks, as libpng counts them
  bool any = false;       // a chunk read past was handed on, other than a plain text
  // The plain texts (tEXt) within the bounds, in the file's order, and the
  // keywords of the compressed and international ones (zTXt, iTXt).
  std::vector<std::string_view> plain, otherKeys;

  // Hands on the chunk `whole` of `type` (one read past), `afterData` or
  // before the image data, within the bounds above.
  void Offer(const unsigned char* type, std::string_view whole, bool afterData) {
    const bool text = Named(type, "tEXt") || Named(type, "zTXt") || Named(type, "iTXt");
    if (text || Named(type, "sPLT")) ++cached;
    if (!HandedOn(type) || (text && cached > kCachedChunks) || whole.size() - 12 > kPngLargestChunk ||
        whole.size() > kPngChunkBytes - bytes)
      return;
    bytes += whole.size();
    (afterData ? after : before).push_back(whole);
    const std::string_view data = whole.substr(8, whole.size() - 12);
    if (Named(type, "tEXt")) {
      plain.push_back(data);
      return;
    }
    any = true;
    if (text) otherKeys.push_back(Keyword(data));
  }

  // Whether the plain texts are taken here rather than by Qt's reader, which
  // gives each as the text after the keyword in Latin-1, up to a zero byte,
  // and besides makes a description of all texts, their blanks made single:
  // for a text of megabytes that costs it several times what the picture
  // does. A keyword a compressed text has as well leaves them all to it, so
  // that the last of the two holds, as in its image.
  bool OwnTexts() const {
    for (const std::string_view data : plain) {
      if (std::find(otherKeys.begin(), otherKeys.end(), Keyword(data)) != otherKeys.end()) return false;
    }
    return true;
  }
};

// The image Qt's reader gives for a file of one pixel with the chunks of
// `details` (of a file of header `h` whose chunks were checked, beginning
// with `bytes`): the same header but for the size, the chunks before the
// image data (the palette, tRNS and pHYs among them) and after them in their
// order, and a row of zeros for the data. Qt's reader takes from these
// chunks what it takes from them in the whole file, as libpng takes or
// leaves each (a chunk out of its place, a profile it does not hold for
// sound): the colour space (iCCP, sRGB, gAMA and cHRM), the texts (tEXt,
// zTXt, iTXt, before the image data and after it), the offset (oFFs), the
// resolution, the format and the colour table. The colour space and the
// texts go with the image to the JPEG snapshot (an ICC profile and a
// comment), so they are the ones Qt's reader gives. A null image when Qt's
// reader takes no such file.
QImage OnePixelDetails(std::string_view bytes, const Header& h, const Details& details) {
  std::string head(bytes.substr(0, 8));
  std::string ihdr(bytes.substr(8 + 8, 13));
  ihdr.replace(0, 8, std::string("\0\0\0\1\0\0\0\1", 8));  // 1 x 1
  AppendChunk(head, "IHDR", ihdr);
  // The row: its filter byte and one pixel, all zero.
  const std::string row(1 + static_cast<std::size_t>((h.depth * h.channels + 7) / 8), '\0');
  std::string stream(64, '\0');
  uLongf streamSize = static_cast<uLongf>(stream.size());
  if (compress(reinterpret_cast<Bytef*>(stream.data()), &streamSize, reinterpret_cast<const Bytef*>(row.data()),
               static_cast<uLong>(row.size())) != Z_OK)
    return {};
  stream.resize(streamSize);
  std::string data;
  AppendChunk(data, "IDAT", stream);
  std::string end;
  AppendChunk(end, "IEND", {});
  std::size_t bytesInAll = head.size() + data.size() + end.size();
  const bool ownTexts = details.OwnTexts();
  const auto handed = [ownTexts](std::string_view chunk) {
    return !ownTexts || !Named(reinterpret_cast<const unsigned char*>(chunk.data() + 4), "tEXt");
  };
  for (const auto* part : {&details.before, &details.after}) {
    for (const std::string_view chunk : *part) bytesInAll += handed(chunk) ? chunk.size() : 0;
  }
  QByteArray file;
  file.reserve(static_cast<qsizetype>(bytesInAll));
  const auto append = [&file](std::string_view part) { file.append(part.data(), static_cast<qsizetype>(part.size())); };
  append(head);
  for (const std::string_view chunk : details.before) {
    if (handed(chunk)) append(chunk);
  }
  append(data);
  for (const std::string_view chunk : details.after) {
    if (handed(chunk)) append(chunk);
  }
  append(end);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

// DecodePlainPng, which may run out of memory.
QImage Decode(std::string_view bytes, std::uint64_t limitBytes, const PngReadingTuning& tuning) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  if (!PlainPngHeader(bytes.substr(0, kPngHeaderBytes), limitBytes)) return {};
  const Header h = *PlainHeader(p + 16, limitBytes);

  // The chunks: IHDR; before the image data at most one pHYs in metres, the
  // palette (PLTE) of a palette picture and one tRNS; the IDAT run; IEND and
  // nothing after it. Ancillary chunks (ReadPast) may come anywhere but
  // between the IDATs: the colour space, texts and the like they carry are
  // taken further below. Every chunk's CRC must hold.
  std::vector<std::string_view> pieces;
  bool dataSeen = false;  // an IDAT met, empty or not
  std::optional<std::pair<int, int>> dotsPerMetre;
  std::optional<std::string_view> palette, transparency;
  bool ended = false;
  std::size_t dataEnd = 0;  // where the IDAT run ends
  Details details;          // the chunks handed to Qt's reader, if any is read past
  std::size_t pos = 8;
  while (pos < size && !ended) {
    if (size - pos < 12) return {};
    const std::uint32_t length = BigEndian(p + pos);
    if (length > size - pos - 12) return {};
    const unsigned char* type = p + pos + 4;
    const unsigned char* data = type + 4;
    if (crc32(0L, type, length + 4) != BigEndian(data + length)) return {};
    const std::string_view chunk(reinterpret_cast<const char*>(data), length);
    const std::string_view whole(reinterpret_cast<const char*>(p + pos), 12 + std::size_t{length});
    const bool afterData = dataSeen;
    if (pos == 8) {
      // IHDR, checked above
    } else if (Named(type, "IDAT")) {
      if (dataEnd != 0) return {};  // a second run
      dataSeen = true;
      // An empty chunk adds nothing to the stream: listing it would let a
      // file of empty chunks make the list larger than the file.
      if (length > 0) pieces.push_back(chunk);
    } else {
      if (afterData && dataEnd == 0) dataEnd = pos;
      if (Named(type, "IEND")) {
        if (length != 0 || !afterData) return {};
        ended = true;
      } else if (Named(type, "pHYs")) {
        if (afterData || dotsPerMetre || length != 9) return {};
        const std::uint32_t x = BigEndian(data), y = BigEndian(data + 4);
        if (data[8] != 1 || x == 0 || y == 0 || x > INT_MAX || y > INT_MAX) return {};
        dotsPerMetre = {static_cast<int>(x), static_cast<int>(y)};
        details.before.push_back(whole);
      } else if (Named(type, "PLTE")) {
        // Whole entries, no more than the depth can index, before the alphas.
        if (h.colour != 3 || afterData || palette || transparency || length == 0 || length % 3 != 0 ||
            length / 3 > (1u << h.depth))
          return {};
        palette = chunk;
        details.before.push_back(whole);
      } else if (Named(type, "tRNS")) {
        if (afterData || transparency || !TransparencyFits(h, palette, chunk)) return {};
        transparency = chunk;
        details.before.push_back(whole);
      } else if (ReadPast(type)) {
        details.Offer(type, whole, afterData);
      } else {
        return {};  // a critical chunk of no other name, or one Qt's reader takes more of
      }
    }
    pos += 12 + std::size_t{length};
  }
  if (!ended || pos != size || (h.colour == 3 && !palette)) return {};
  // A kind the reader takes, with a tRNS chunk or without as the file has it.
  if (png::KindOf(h.colour, h.depth, transparency.has_value()) == nullptr) return {};
  const Layout layout = png::LayoutOf(h, palette, transparency);
  // Chunks read past: what Qt's reader takes from those handed on, taken
  // first (one pixel, at no cost beside the picture's).
  QImage carried;
  if (details.any) {
    carried = OnePixelDetails(bytes, h, details);
    if (carried.isNull()) return {};
  }

  // The zlib header: deflate, a window of at most 32 KB, no preset dictionary.
  unsigned char head[2] = {0, 0};
  std::size_t got = 0, first = 0, skip = 0;
  while (got < 2 && first < pieces.size()) {
    if (skip < pieces[first].size()) {
      head[got++] = static_cast<unsigned char>(pieces[first][skip++]);
    } else {
      ++first;
      skip = 0;
    }
  }
  if (got < 2 || (head[0] & 0x0f) != 8 || (head[0] >> 4) > 7 || (head[0] * 256 + head[1]) % 31 != 0 ||
      (head[1] & 0x20) != 0)
    return {};
  const std::vector<std::string_view> stream(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());

  QImage image = png::NewPicture(h, layout, palette, transparency);
  if (image.isNull()) return {};
  AskLargePages(image);
  if (dotsPerMetre) {
    image.setDotsPerMeterX(dotsPerMetre->first);
    image.setDotsPerMeterY(dotsPerMetre->second);
  }
  if (details.any) {
    // All but the pixels as Qt's reader has them for these chunks; a file of
    // which it makes another image than this one's is left to it.
    if (carried.format() != image.format() || carried.colorTable() != image.colorTable() ||
        carried.dotsPerMeterX() != image.dotsPerMeterX() || carried.dotsPerMeterY() != image.dotsPerMeterY())
      return {};
    if (carried.colorSpace().isValid()) image.setColorSpace(carried.colorSpace());
    image.setOffset(carried.offset());
    for (const QString& key : carried.textKeys()) image.setText(key, carried.text(key));
  }
  if (details.OwnTexts()) {
    for (const std::string_view data : details.plain) {
      const std::string_view key = Keyword(data), text = PlainText(data);
      image.setText(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())),
                    QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
  }

  // Threads only where there is work for them: one per 4 MB of rows.
  int helpers = tuning.threads;
  if (helpers < 0) {
    const std::uint64_t rowsBytes = std::uint64_t{h.height} * (1 + std::uint64_t{h.rowBytes});
    const int machine = WorkThreads() - 1;
    helpers = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(machine), rowsBytes >> 22));
  }

  std::string trailer;
  const std::optional<std::uint32_t> checksum =
      png::DecodeRows(h, layout, image, tuning, stream, skip, trailer, helpers);
  if (!checksum || trailer.size() != 4 ||
      BigEndian(reinterpret_cast<const unsigned char*>(trailer.data())) != *checksum)
    return {};
  return image;
}

}  // namespace

std::optional<PngSize> PngHeaderSize(std::string_view head) {
  if (head.size() < kPngHeaderBytes) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (std::memcmp(p, kSignature, 8) != 0 || BigEndian(p + 8) != 13 || !Named(p + 12, "IHDR") ||
      crc32(0L, p + 12, 4 + 13) != BigEndian(p + 29))
    return std::nullopt;
  // A side must be from 1 to 2^31 - 1 pixels; any other is a damaged header.
  const PngSize size{BigEndian(p + 16), BigEndian(p + 20)};
  if (size.width == 0 || size.height == 0 || size.width > INT_MAX || size.height > INT_MAX) return std::nullopt;
  return size;
}

std::optional<std::string> PngHeaderPart(std::string_view bytes) {
  // Chunks kept whole hold a palette, its alphas and the like: a few
  // kilobytes. More is left to a reader of the whole file.
  constexpr std::size_t kMostKept = 1 << 16;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 8 || std::memcmp(p, kSignature, 8) != 0) return std::nullopt;
  std::string part(bytes.substr(0, 8));
  for (std::size_t pos = 8; bytes.size() - pos >= 12;) {
    const std::uint32_t length = BigEndian(p + pos);
    if (length > bytes.size() - pos - 12) return std::nullopt;
    const unsigned char* type = p + pos + 4;
    if (Named(type, "IDAT")) return part.append(bytes.substr(pos, 8));
    if (pos == 8 || !ReadPast(type) || Named(type, "tRNS") || Named(type, "pHYs")) {
      if (length > kMostKept - part.size()) return std::nullopt;
      part.append(bytes.substr(pos, 12 + std::size_t{length}));
    }
    pos += 12 + std::size_t{length};
  }
  return std::nullopt;
}

bool PlainPngHeader(std::string_view head, std::uint64_t limitBytes) {
  if (head.size() < kPngHeaderBytes) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(head.data());
  if (std::memcmp(p, kSignature, 8) != 0 || BigEndian(p + 8) != 13 || !Named(p + 12, "IHDR")) return false;
  return PlainHeader(p + 16, limitBytes).has_value();
}

QImage DecodePlainPng(std::string_view bytes, std::uint64_t limitBytes, const PngReadingTuning& tuning) {
  try {
    return Decode(bytes, limitBytes, tuning);
  } catch (const std::bad_alloc&) {
    return {};  // Qt's reader then tries, and says what it lacks
  }
}

}  // namespace platform
