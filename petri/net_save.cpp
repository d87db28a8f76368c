#include "petri/net_save.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdint>
#include <system_error>
#include <utility>
#include <vector>

#include "petri/net_files.h"
#include "petri/side_files.h"
#include "platform/file_set.h"
#include "platform/files.h"
#include "store/data_files.h"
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

std::string BitmapBytes(const QImage& image) {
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
    std::string out(kHeaders + std::size_t{rowBytes} * height, '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    auto put = [&b](std::uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k) *b++ = static_cast<unsigned char>(v >> (8 * k));
    };
    *b++ = 'B';
    *b++ = 'M';
    put(static_cast<std::uint32_t>(out.size()), 4);  // file size
    put(0, 4);                                       // reserved
    put(kHeaders, 4);                                // offset of the pixels
    put(40, 4);                                      // info header size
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
    for (std::uint32_t y = height; y-- > 0;) {
      const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
      unsigned char* row = b;
      for (std::uint32_t x = 0; x < width; ++x) {
        *row++ = static_cast<unsigned char>(qBlue(p[x]));
        *row++ = static_cast<unsigned char>(qGreen(p[x]));
        *row++ = static_cast<unsigned char>(qRed(p[x]));
      }
      b += rowBytes;  // the padding stays zero
    }
    return out;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return {};
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string BackgroundBitmap(const fs::path& background) {
  QImageReader reader(QString::fromStdString(background.string()));
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  if (image.isNull()) throw store::DataFileError(background, "背景画像を読み込めません。");
  std::string bytes = BitmapBytes(image);
  if (bytes.empty()) throw store::DataFileError(background, "背景画像をビットマップにできません。");
  return bytes;
}

void SaveNetFiles(store::DataStore& s) {
  const fs::path stem = NetStem(s);
  std::error_code ec;
  const bool replacingSet = fs::exists(WithSuffix(stem, ".Sdata"), ec);

  // Everything is encoded before any file is touched. The net is written as
  // it is; its header counts and the side tables (which the side files update)
  // are stored only once every file is in place.
  const store::PetriNet& net = s;
  const SdataCounts counts = CountSdata(net);
  store::PetriSideTables side = s;
  std::vector<std::pair<fs::path, std::string>> files;
  files.emplace_back(WithSuffix(stem, ".Sdata"), FormatSdata(net, counts));
  files.emplace_back(WithSuffix(stem, ".Ndata"), FormatNdata(net));
  try {
    files.emplace_back(WithSuffix(stem, s.ImageType), platform::ReadWholeFile(s.BackgroundPath));
  } catch (const platform::FileError&) {
    throw store::DataFileError(s.BackgroundPath, "背景画像を読み込めません。");
  }
  files.emplace_back(WithSuffix(stem, ".bmp"), BackgroundBitmap(s.BackgroundPath));
  std::vector<fs::path> obsolete;
  for (SideFile kind :
       {SideFile::TranAnalysis, SideFile::Household, SideFile::Shelter, SideFile::Obstruction, SideFile::DangerZone}) {
    const fs::path path = SideFilePath(stem, kind);
    if (SideCount(side, kind) > 0) {
      files.emplace_back(path, FormatSideFile(kind, side, net, s.MeshWidth, s.PixelsPerMetre, path));
    } else if (replacingSet) {
      obsolete.push_back(path);
    }
  }

  // The files are staged and then replaced as one set: a failure or a kill
  // leaves the whole previous set or the whole new one.
  platform::FileSet set(s.StateFolder);
  for (const auto& [path, bytes] : files) {
    try {
      set.Write(path, bytes);
    } catch (const platform::FileError&) {
      throw store::DataFileError(path, "ファイルを書き込めません。");
    }
  }
  for (const fs::path& path : obsolete) set.Remove(path);
  store::CommitDataFiles(set);
  static_cast<store::PetriNet&>(s).TokenHeaderCount = counts.TokenHeaderCount;
  s.GeneCount = counts.GeneCount;
  s.GenerateTranZCount = counts.GenerateTranZCount;
  static_cast<store::PetriSideTables&>(s) = std::move(side);
}

}  // namespace petri
