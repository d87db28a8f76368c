#include "petri/net_save.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <system_error>
#include <utility>
#include <vector>

#include "petri/net_files.h"
#include "petri/side_files.h"
#include "platform/files.h"
#include "store/data_files.h"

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

std::string BackgroundBitmap(const fs::path& background) {
  QImageReader reader(QString::fromStdString(background.string()));
  reader.setDecideFormatFromContent(true);
  const QImage image = reader.read();
  if (image.isNull()) throw store::DataFileError(background, "背景画像を読み込めません。");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) throw store::DataFileError(background, "背景画像をビットマップにできません。");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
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

  std::vector<fs::path> temps;
  auto removeTemps = [&temps] {
    for (const fs::path& t : temps) {
      std::error_code ignored;
      fs::remove(t, ignored);
    }
  };
  for (const auto& [path, bytes] : files) {
    fs::path temp = path;
    temp += ".saving";
    try {
      platform::AtomicWriteFile(temp, bytes);
    } catch (const platform::FileError&) {
      removeTemps();
      throw store::DataFileError(path, "ファイルを書き込めません。");
    }
    temps.push_back(temp);
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    fs::rename(temps[k], files[k].first, ec);
    if (ec) {
      removeTemps();
      throw store::DataFileError(files[k].first, "ファイルを置き換えられません。");
    }
  }
  for (const fs::path& path : obsolete) {
    fs::remove(path, ec);
    if (ec) throw store::DataFileError(path, "古いファイルを削除できません。");
  }
  static_cast<store::PetriNet&>(s).TokenHeaderCount = counts.TokenHeaderCount;
  s.GeneCount = counts.GeneCount;
  s.GenerateTranZCount = counts.GenerateTranZCount;
  static_cast<store::PetriSideTables&>(s) = std::move(side);
}

}  // namespace petri
