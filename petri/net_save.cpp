#include "petri/net_save.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "petri/net_files.h"
#include "petri/side_files.h"
#include "platform/band_painting.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "platform/parallel.h"
#include "store/data_files.h"
#include "store/set_rules.h"
#include "store/staged_files.h"

namespace petri {

namespace fs = std::filesystem;

fs::path NetStem(const store::DataStore& s) {
  if (!store::IsSafeFolderName(s.DataName)) {
    throw store::DataFileError(s.StatusFilePath, "データ名がファイル名として使えません。");
  }
  if (!store::IsSafeImageType(s.ImageType)) {
    throw store::DataFileError(s.StatusFilePath, "画像タイプがファイル名の拡張子として使えません。");
  }
  return s.StateFolder / fs::path(s.DataName);
}

namespace {

// The bytes of a bitmap file, in a buffer of their own.
struct Bitmap {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view View() const { return {bytes.get(), size}; }
};

// How the bitmap of a picture is laid out, as QImage::save(..., "BMP") lays
// it out: 24 bits per pixel for a full-colour picture; for a picture of a
// colour table, 4 bits per pixel when the table has at most 16 colours, else
// 8, with the table before the pixels.
struct BitmapLayout {
  std::uint32_t bits = 0;      // bits per pixel
  std::uint32_t rowBytes = 0;  // bytes per row, padded to four
  std::uint32_t colours = 0;   // entries of the colour table
};

// The layout of `image`'s bitmap when it is written here; none for the
// pictures left to QImage::save (other formats, a resolution of zero, which Qt
// replaces by its own, or a bitmap of 4 GB or more).
std::optional<BitmapLayout> OwnLayout(const QImage& image) {
  if (image.isNull() || image.dotsPerMeterX() <= 0 || image.dotsPerMeterY() <= 0) return std::nullopt;
  const auto width = std::uint64_t{static_cast<std::uint32_t>(image.width())};
  BitmapLayout layout;
  if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) {
    layout.bits = 24;
  } else if (image.format() == QImage::Format_Indexed8 && image.colorCount() > 0) {
    layout.bits = image.colorCount() <= 16 ? 4 : 8;
    layout.colours = static_cast<std::uint32_t>(image.colorCount());
  } else {
    return std::nullopt;
  }
  const std::uint64_t rowBytes = (width * layout.bits + 31) / 32 * 4;
  const std::uint64_t size =
      14 + 40 + std::uint64_t{layout.colours} * 4 + rowBytes * static_cast<std::uint32_t>(image.height());
  if (size >= 0xFFFFFFFFu) return std::nullopt;
  layout.rowBytes = static_cast<std::uint32_t>(rowBytes);
  return layout;
}

// BitmapBytes in a buffer that is not zeroed first: the conversion writes
// every byte of it, the padding of the rows included, so the pages of a large
// bitmap are first touched by the threads that fill them. Empty when the
// image cannot be converted.
Bitmap BitmapOf(const QImage& image) {
  if (const std::optional<BitmapLayout> layout = OwnLayout(image)) {
    // The pictures of backgrounds decode to these formats. Their bitmap is
    // written here in one pass into a buffer of its final size, several times
    // faster for a large picture: the same bytes as QImage::save(..., "BMP")
    // gives, but for the padding of the rows, which is zero here where Qt
    // copies a palette picture's own (whatever its decoder left there).
    // Anything else is left to QImage::save.
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t rowBytes = layout->rowBytes;
    const std::uint32_t headers = 14 + 40 + layout->colours * 4;
    Bitmap out;
    out.size = headers + std::size_t{rowBytes} * height;
    out.bytes = std::make_unique_for_overwrite<char[]>(out.size);
    auto* b = reinterpret_cast<unsigned char*>(out.bytes.get());
    auto put = [&b](std::uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k) *b++ = static_cast<unsigned char>(v >> (8 * k));
    };
    *b++ = 'B';
    *b++ = 'M';
    put(static_cast<std::uint32_t>(out.size), 4);  // file size
    put(0, 4);                                     // reserved
    put(headers, 4);                               // offset of the pixels
    put(40, 4);                                    // info header size
    put(width, 4);
    put(height, 4);  // positive: rows from the bottom up
    put(1, 2);       // planes
    put(layout->bits, 2);
    put(0, 4);  // no compression
    put(rowBytes * height, 4);
    put(static_cast<std::uint32_t>(image.dotsPerMeterX()), 4);
    put(static_cast<std::uint32_t>(image.dotsPerMeterY()), 4);
    put(layout->colours, 4);  // colours used
    put(layout->colours, 4);  // important colours
    // The colour table: blue, green, red and a zero for each entry.
    const QList<QRgb> table = image.colorTable();
    for (std::uint32_t k = 0; k < layout->colours; ++k) {
      const QRgb c = table[static_cast<qsizetype>(k)];
      *b++ = static_cast<unsigned char>(qBlue(c));
      *b++ = static_cast<unsigned char>(qGreen(c));
      *b++ = static_cast<unsigned char>(qRed(c));
      *b++ = 0;
    }
    // Rows from the bottom up, each padded with zeros to its four bytes.
    unsigned char* const pixels = b;
    auto convert = [&](std::uint32_t first, std::uint32_t end) {
      for (std::uint32_t k = first; k < end; ++k) {
        const uchar* line = image.constScanLine(static_cast<int>(height - 1 - k));
        unsigned char* row = pixels + std::size_t{rowBytes} * k;
        unsigned char* const rowEnd = row + rowBytes;
        if (layout->bits == 24) {
          const auto* p = reinterpret_cast<const QRgb*>(line);
          for (std::uint32_t x = 0; x < width; ++x) {
            *row++ = static_cast<unsigned char>(qBlue(p[x]));
            *row++ = static_cast<unsigned char>(qGreen(p[x]));
            *row++ = static_cast<unsigned char>(qRed(p[x]));
          }
        } else if (layout->bits == 8) {
          row = std::copy(line, line + width, row);
        } else {
          // Two pixels a byte, the first in the high half.
          std::uint32_t x = 0;
          for (; x + 1 < width; x += 2) *row++ = static_cast<unsigned char>((line[x] << 4) | (line[x + 1] & 0x0f));
          if (x < width) *row++ = static_cast<unsigned char>(line[x] << 4);
        }
        std::fill(row, rowEnd, static_cast<unsigned char>(0));
      }
    };
    // A large picture is converted in bands of rows on several threads (the
    // rows left over when threads cannot be started, or there is no memory
    // for one, are converted by the threads there are); a small one here.
    if (platform::WorthBands(image.size())) {
      platform::ForEachBand(image.height(), [&convert](int top, int bottom) {
        convert(static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom));
      });
    } else {
      convert(0, height);
    }
    return out;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return {};
  Bitmap out;
  out.size = static_cast<std::size_t>(bytes.size());
  out.bytes = std::make_unique_for_overwrite<char[]>(out.size);
  std::copy(bytes.constData(), bytes.constData() + bytes.size(), out.bytes.get());
  return out;
}

}  // namespace

std::string BitmapBytes(const QImage& image) { return std::string(BitmapOf(image).View()); }

namespace {

// The bitmap of a picture's file bytes. Throws store::DataFileError naming
// `background` when they are no picture.
Bitmap PictureBitmap(const std::string& picture, const fs::path& background) {
  // The bytes are read in place: the picture is not copied for the decoder.
  QByteArray data = QByteArray::fromRawData(picture.data(), static_cast<qsizetype>(picture.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  if (image.isNull()) throw store::DataFileError(background, "背景画像を読み込めません。");
  Bitmap bitmap = BitmapOf(image);
  if (bitmap.size == 0) throw store::DataFileError(background, "背景画像をビットマップにできません。");
  return bitmap;
}

// Whether `decoded` is what the decoding of `picture`, the bytes of its file,
// gives: the header says the same format and size. A window may hold a
// picture made opaque for showing in place of the one decoded; its format
// then differs from the file's.
bool DecodesAs(const std::string& picture, const QImage& decoded) {
  QByteArray data = QByteArray::fromRawData(picture.data(), static_cast<qsizetype>(picture.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  return !decoded.isNull() && reader.imageFormat() == decoded.format() && reader.size() == decoded.size();
}

std::string ReadBackground(const fs::path& background) {
  try {
    return platform::ReadWholeFile(background);
  } catch (const platform::FileError&) {
    throw store::DataFileError(background, "背景画像を読み込めません。");
  }
}

}  // namespace

void SaveNetFiles(store::DataStore& s, const DecodedBackground* decoded) {
  const fs::path stem = NetStem(s);
  std::error_code ec;
  const bool replacingSet = fs::exists(WithSuffix(stem, ".Sdata"), ec);

  // The net is written as it is; its header counts and the side tables (which
  // the side files update) are stored only once every file is in place.
  const store::PetriNet& net = s;
  store::PetriSideTables side = s;

  // The background is read once: its copy and its bitmap come from the same
  // bytes, or from the picture decoded before when the file is unchanged
  // since (its stamp is the same before and after the read).
  const bool stamped =
      decoded != nullptr && decoded->path == s.BackgroundPath && platform::StampOf(s.BackgroundPath) == decoded->stamp;
  const std::string picture = ReadBackground(s.BackgroundPath);
  const QImage* held =
      stamped && platform::StampOf(s.BackgroundPath) == decoded->stamp && DecodesAs(picture, decoded->picture)
          ? &decoded->picture
          : nullptr;

  // The slow parts, the bitmap (the largest file, started first) and the two
  // net files, are handed to the work threads while the rest is encoded and
  // staged (or done here when no thread takes them first). The tasks are
  // declared after what they read, so one under way is waited for before it
  // goes, also when the save stops early.
  auto bitmap = platform::StartTask([&picture, &s, held] {
    if (held == nullptr) return PictureBitmap(picture, s.BackgroundPath);
    Bitmap bitmap = BitmapOf(*held);
    if (bitmap.size == 0) throw store::DataFileError(s.BackgroundPath, "背景画像をビットマップにできません。");
    return bitmap;
  });
  auto sdata = platform::StartTask([&net] {
    SdataCounts counts;
    std::vector<std::string> parts = FormatSdataParts(net, counts);
    return std::make_pair(counts, std::move(parts));
  });
  auto ndata = platform::StartTask([&net] { return FormatNdata(net); });

  // The side files are encoded before anything is staged (their records may
  // refuse to be written).
  std::vector<std::pair<fs::path, std::string>> sideFiles;
  std::vector<fs::path> obsolete;
  for (SideFile kind :
       {SideFile::TranAnalysis, SideFile::Household, SideFile::Shelter, SideFile::Obstruction, SideFile::DangerZone}) {
    const fs::path path = SideFilePath(stem, kind);
    if (SideCount(side, kind) > 0) {
      sideFiles.emplace_back(path, FormatSideFile(kind, side, net, s.MeshWidth, s.PixelsPerMetre, path));
    } else if (replacingSet) {
      obsolete.push_back(path);
    }
  }

  // The files are staged (each one's write-back starts as it is written) and
  // then replaced as one set: a failure or a kill leaves the whole previous
  // set or the whole new one. They are staged as they become ready: the copy
  // of the picture at once, then the bitmap (the largest file), so the disk
  // writes them while the net files are still being formatted.
  platform::FileSet set(s.StateFolder, store::StateFolderRule());
  auto stage = [&set](const fs::path& path, const auto& bytes) {
    try {
      set.Write(path, bytes);
    } catch (const platform::KeyError& e) {
      throw store::KeyFileError(e);
    } catch (const platform::FileError& e) {
      throw store::DataFileError(path, "ファイルを書き込めません（" + e.Reason() + "）。どのファイルもそのままです");
    }
  };
  stage(WithSuffix(stem, s.ImageType), picture);
  stage(WithSuffix(stem, ".bmp"), bitmap.Get().View());
  stage(WithSuffix(stem, ".Ndata"), ndata.Get());
  const auto [counts, sdataParts] = sdata.Get();
  stage(WithSuffix(stem, ".Sdata"), sdataParts);
  for (const auto& [path, bytes] : sideFiles) stage(path, bytes);
  for (const fs::path& path : obsolete) set.Remove(path);
  store::CommitDataFiles(set);
  static_cast<store::PetriNet&>(s).TokenHeaderCount = counts.TokenHeaderCount;
  s.GeneCount = counts.GeneCount;
  s.GenerateTranZCount = counts.GenerateTranZCount;
  static_cast<store::PetriSideTables&>(s) = std::move(side);
}

}  // namespace petri
