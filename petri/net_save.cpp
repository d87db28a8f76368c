#include "petri/net_save.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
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

// BitmapBytes in a buffer that is not zeroed first: the conversion writes
// every byte of it, the padding of the rows included, so the pages of a large
// bitmap are first touched by the threads that fill them. Empty when the
// image cannot be converted.
Bitmap BitmapOf(const QImage& image) {
  const std::uint64_t size = 54 + std::uint64_t{(static_cast<std::uint32_t>(image.width()) * 3 + 3) / 4 * 4} *
                                      static_cast<std::uint32_t>(image.height());
  const bool usual = (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32) &&
                     image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0 && size < 0xFFFFFFFFu;
  if (usual) {
    // The pictures of backgrounds decode to these formats. Their bitmap, 24
    // bits per pixel, is written here in one pass into a buffer of its final
    // size: the same bytes as QImage::save(..., "BMP") gives, several times
    // faster for a large picture. Anything else is left to QImage::save.
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kHeaders = 14 + 40;
    Bitmap out;
    out.size = kHeaders + std::size_t{rowBytes} * height;
    out.bytes = std::make_unique_for_overwrite<char[]>(out.size);
    auto* b = reinterpret_cast<unsigned char*>(out.bytes.get());
    auto put = [&b](std::uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k) *b++ = static_cast<unsigned char>(v >> (8 * k));
    };
    *b++ = 'B';
    *b++ = 'M';
    put(static_cast<std::uint32_t>(out.size), 4);  // file size
    put(0, 4);                                     // reserved
    put(kHeaders, 4);                              // offset of the pixels
    put(40, 4);                                    // info header size
    put(width, 4);
    put(height, 4);  // positive: rows from the bottom up
    put(1, 2);       // planes
    put(24, 2);      // bits per pixel
    put(0, 4);       // no compression
    put(rowBytes * height, 4);
    put(static_cast<std::uint32_t>(image.dotsPerMeterX()), 4);
    put(static_cast<std::uint32_t>(image.dotsPerMeterY()), 4);
    put(0, 4);  // colours used
    put(0, 4);  // important colours
    // Rows from the bottom up, each padded with zeros to its four bytes.
    unsigned char* const pixels = b;
    auto convert = [&](std::uint32_t first, std::uint32_t end) {
      for (std::uint32_t k = first; k < end; ++k) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(height - 1 - k)));
        unsigned char* row = pixels + std::size_t{rowBytes} * k;
        for (std::uint32_t x = 0; x < width; ++x) {
          *row++ = static_cast<unsigned char>(qBlue(p[x]));
          *row++ = static_cast<unsigned char>(qGreen(p[x]));
          *row++ = static_cast<unsigned char>(qRed(p[x]));
        }
        for (std::uint32_t pad = width * 3; pad < rowBytes; ++pad) *row++ = 0;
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
    std::string text = FormatSdata(net, counts);
    return std::make_pair(counts, std::move(text));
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
  auto stage = [&set](const fs::path& path, std::string_view bytes) {
    try {
      set.Write(path, bytes);
    } catch (const platform::FolderBusyError& e) {
      throw store::DataFileError(path, "ファイルを書き込めません（" + e.Reason() + "）。");
    } catch (const platform::FileError&) {
      throw store::DataFileError(path, "ファイルを書き込めません。");
    }
  };
  stage(WithSuffix(stem, s.ImageType), picture);
  stage(WithSuffix(stem, ".bmp"), bitmap.Get().View());
  stage(WithSuffix(stem, ".Ndata"), ndata.Get());
  const auto [counts, sdataText] = sdata.Get();
  stage(WithSuffix(stem, ".Sdata"), sdataText);
  for (const auto& [path, bytes] : sideFiles) stage(path, bytes);
  for (const fs::path& path : obsolete) set.Remove(path);
  store::CommitDataFiles(set);
  static_cast<store::PetriNet&>(s).TokenHeaderCount = counts.TokenHeaderCount;
  s.GeneCount = counts.GeneCount;
  s.GenerateTranZCount = counts.GenerateTranZCount;
  static_cast<store::PetriSideTables&>(s) = std::move(side);
}

}  // namespace petri
