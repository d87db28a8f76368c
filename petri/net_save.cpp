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
#include "platform/files/file_set.h"
#include "platform/files/files.h"
#include "platform/pictures/band_painting.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/system/memory.h"
#include "platform/system/parallel.h"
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

// The file and info headers of `image`'s bitmap in `layout`, and its colour
// table.
std::string BitmapHeaders(const QImage& image, const BitmapLayout& layout) {
  const auto width = static_cast<std::uint32_t>(image.width());
  const auto height = static_cast<std::uint32_t>(image.height());
  const std::uint32_t headers = 14 + 40 + layout.colours * 4;
  std::string out;
  out.reserve(headers);
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>(static_cast<unsigned char>(v >> (8 * k))));
  };
  out += "BM";
  put(headers + layout.rowBytes * height, 4);  // file size
  put(0, 4);                                   // reserved
  put(headers, 4);                             // offset of the pixels
  put(40, 4);                                  // info header size
  put(width, 4);
  put(height, 4);  // positive: rows from the bottom up
  put(1, 2);       // planes
  put(layout.bits, 2);
  put(0, 4);  // no compression
  put(layout.rowBytes * height, 4);
  put(static_cast<std::uint32_t>(image.dotsPerMeterX()), 4);
  put(static_cast<std::uint32_t>(image.dotsPerMeterY()), 4);
  put(layout.colours, 4);  // colours used
  put(layout.colours, 4);  // important colours
  // The colour table: blue, green, red and a zero for each entry.
  const QList<QRgb> table = image.colorTable();
  for (std::uint32_t k = 0; k < layout.colours; ++k) {
    const QRgb c = table[static_cast<qsizetype>(k)];
    put(static_cast<std::uint32_t>(qBlue(c)) | static_cast<std::uint32_t>(qGreen(c)) << 8 |
            static_cast<std::uint32_t>(qRed(c)) << 16,
        4);
  }
  return out;
}

// Converts the rows [first, end) of `image`'s bitmap in `layout` (counted as
// the file stores them, from the picture's bottom row up) into `out`, each
// padded with zeros to its four bytes; a large run of rows in bands on several
// threads (the rows left over when threads cannot be started, or there is no
// memory for one, are converted by the threads there are). Every byte of
// `out` up to the end of the rows is written.
void ConvertRows(const QImage& image, const BitmapLayout& layout, std::uint32_t first, std::uint32_t end,
                 unsigned char* out) {
  const auto width = static_cast<std::uint32_t>(image.width());
  const auto height = static_cast<std::uint32_t>(image.height());
  const std::uint32_t rowBytes = layout.rowBytes;
  const std::uint32_t bits = layout.bits;
  // The sizes are the lambda's own copies: a store through a row (a char
  // pointer) could otherwise change them, and the loops would not be
  // vectorized.
  auto convert = [&image, out, first, width, height, rowBytes, bits](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t k = from; k < to; ++k) {
      const uchar* const line = image.constScanLine(static_cast<int>(height - 1 - k));
      unsigned char* const row = out + std::size_t{rowBytes} * (k - first);
      std::uint32_t filled = 0;
      if (bits == 24) {
        const auto* p = reinterpret_cast<const QRgb*>(line);
        for (std::size_t x = 0; x < width; ++x) {
          row[3 * x] = static_cast<unsigned char>(qBlue(p[x]));
          row[3 * x + 1] = static_cast<unsigned char>(qGreen(p[x]));
          row[3 * x + 2] = static_cast<unsigned char>(qRed(p[x]));
        }
        filled = 3 * width;
      } else if (bits == 8) {
        std::copy(line, line + width, row);
        filled = width;
      } else {
        // Two pixels a byte, the first in the high half.
        const std::uint32_t pairs = width / 2;
        for (std::size_t x = 0; x < pairs; ++x)
          row[x] = static_cast<unsigned char>((line[2 * x] << 4) | (line[2 * x + 1] & 0x0f));
        filled = pairs;
        if (width % 2 != 0) row[filled++] = static_cast<unsigned char>(line[width - 1] << 4);
      }
      std::fill(row + filled, row + rowBytes, static_cast<unsigned char>(0));
    }
  };
  const int rows = static_cast<int>(end - first);
  if (platform::WorthBands(QSize(image.width(), rows))) {
    platform::ForEachBand(rows, [&convert, first](int top, int bottom) {
      convert(first + static_cast<std::uint32_t>(top), first + static_cast<std::uint32_t>(bottom));
    });
  } else {
    convert(first, end);
  }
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
    const std::string headers = BitmapHeaders(image, *layout);
    const auto height = static_cast<std::uint32_t>(image.height());
    Bitmap out;
    out.size = headers.size() + std::size_t{layout->rowBytes} * height;
    out.bytes = std::make_unique_for_overwrite<char[]>(out.size);
    platform::AskLargePages(out.bytes.get(), out.size);
    std::copy(headers.begin(), headers.end(), out.bytes.get());
    ConvertRows(image, *layout, 0, height, reinterpret_cast<unsigned char*>(out.bytes.get() + headers.size()));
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

// The bitmap of a picture with a layout of its own (OwnLayout), made piece by
// piece as the save writes it (platform::FileSet::PieceSource): the headers,
// then runs of rows of about a megabyte. A run is converted (in bands, on the
// work threads) into one of two buffers while the run before it, in the
// other, is written; the first as soon as the pieces are made. The bytes are
// BitmapOf's, without a buffer of the whole bitmap: a large picture's bitmap
// is tens of megabytes of memory fresh from the system, written once and
// copied once more into the file.
class BitmapPieces {
 public:
  BitmapPieces(const QImage& image, const BitmapLayout& layout)
      : image_(image),
        layout_(layout),
        headers_(BitmapHeaders(image, layout)),
        height_(static_cast<std::uint32_t>(image.height())),
        rowsAtOnce_(std::clamp<std::uint32_t>(kPieceBytes / layout.rowBytes, 1, std::max<std::uint32_t>(height_, 1))) {
    const std::size_t bytes = std::size_t{rowsAtOnce_} * layout.rowBytes;
    for (std::unique_ptr<unsigned char[]>& buffer : buffers_)
      buffer = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    Convert(0);
  }

  std::optional<std::string_view> Next() {
    if (!headersGiven_) {
      headersGiven_ = true;
      return headers_;
    }
    if (row_ == height_) return std::nullopt;
    if (converting_.Valid()) converting_.Get();
    const std::uint32_t end = std::min(height_, row_ + rowsAtOnce_);
    const std::string_view piece(reinterpret_cast<const char*>(buffers_[row_ / rowsAtOnce_ % 2].get()),
                                 std::size_t{end - row_} * layout_.rowBytes);
    row_ = end;
    if (row_ < height_) Convert(row_);  // into the other buffer, while this run is written
    return piece;
  }

 private:
  // Starts converting the run of rows from `first` (a multiple of
  // rowsAtOnce_) into its buffer; converts it here when there is no memory
  // to hand the work over.
  void Convert(std::uint32_t first) {
    const std::uint32_t end = std::min(height_, first + rowsAtOnce_);
    unsigned char* const out = buffers_[first / rowsAtOnce_ % 2].get();
    try {
      converting_ = platform::StartTask([this, first, end, out] { ConvertRows(image_, layout_, first, end, out); });
    } catch (const std::bad_alloc&) {
      ConvertRows(image_, layout_, first, end, out);
    }
  }

  // Small enough that the two buffers take memory the process has had before
  // (every page fresh from the system costs a fault on its first touch),
  // large enough for the conversion of a run to be worth the work threads.
  static constexpr std::uint32_t kPieceBytes = 1u << 20;
  const QImage& image_;
  const BitmapLayout layout_;
  const std::string headers_;
  const std::uint32_t height_;
  const std::uint32_t rowsAtOnce_;
  std::unique_ptr<unsigned char[]> buffers_[2];
  bool headersGiven_ = false;
  std::uint32_t row_ = 0;  // the first row of the next piece, counted as the file stores them
  // Declared last: a conversion under way is waited for before the buffers go.
  platform::Task<void> converting_;
};

}  // namespace

std::string BitmapBytes(const QImage& image) { return std::string(BitmapOf(image).View()); }

namespace {

// The picture of a file's bytes. Throws store::DataFileError naming
// `background` when they are no picture.
// They are decoded as an opening decodes the file: a picture cut short or
// too large is refused here as it is there.
QImage DecodedPicture(const std::string& picture, const fs::path& background) {
  try {
    return platform::DecodePictureBytes(picture, background);
  } catch (const platform::FileError& e) {
    throw store::DataFileError(background, "背景画像を読み込めません。" + e.Reason());
  }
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

// The source of a file written whole from `bytes`.
platform::FileSet::PieceSource WholeFile(std::string_view bytes) {
  return [bytes, given = false]() mutable {
    std::optional<std::string_view> piece;
    if (!given) piece = bytes;
    given = true;
    return piece;
  };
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
  // The .Sdata text is started here: the arc lists its lines need are
  // gathered on the work threads while the background is read and the side
  // files are encoded. The texts are declared before the files that take
  // them: a text under way is let go of (its parts waited for) only once the
  // staging is over; the .Ndata text is started by the staging of its file.
  SdataCounts counts;
  TextInParts sdata = StartSdata(net, counts);
  std::optional<TextInParts> ndata;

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

  // The decoding of the picture when none is held is handed to the work
  // threads while the side files are encoded (or done here when no thread
  // takes it first). The task is declared after what it reads, so one under
  // way is waited for before it goes, also when the save stops early.
  auto decoding = platform::StartTask(
      [&picture, &s, held] { return held != nullptr ? QImage() : DecodedPicture(picture, s.BackgroundPath); });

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
  // set or the whole new one. They are written at once, each on a thread of
  // its own, the largest first (this thread takes it): the two net files,
  // whose texts are formatted in parts on the other threads a few ahead of
  // their writing (the .Sdata text's arc lists from the start of the save)
  // and written a part after the other as each is made, the bitmap as it is
  // converted, and the copy of the picture.
  platform::FileSet set(s.StateFolder, store::StateFolderRule());
  const auto staged = [&stem](auto&& write) {
    try {
      write();
    } catch (const platform::KeyError& e) {
      throw store::KeyFileError(e);
    } catch (const platform::StagingError& e) {
      throw store::DataFileError(e.Target(),
                                 "ファイルを書き込めません（" + e.Reason() + "）。どのファイルもそのままです");
    } catch (const platform::FileError& e) {
      // The set as a whole (its folder held by another program, no staging
      // folder to be made): the text names the folder and why.
      throw store::DataFileError(WithSuffix(stem, ".Sdata"), "ファイルを書き込めません（" + std::string(e.what()) +
                                                                 "）。どのファイルもそのままです");
    }
  };
  // The bitmap of the picture held is converted as it is written; that of a
  // picture decoded now, once the decoding is done. The picture goes after
  // the pieces that read it.
  const QImage decodedNow = decoding.Get();
  const QImage& image = held != nullptr ? *held : decodedNow;
  std::optional<BitmapPieces> pieces;
  Bitmap bitmap;
  if (const std::optional<BitmapLayout> layout = OwnLayout(image)) {
    pieces.emplace(image, *layout);
  } else {
    bitmap = BitmapOf(image);
    if (bitmap.size == 0) throw store::DataFileError(s.BackgroundPath, "背景画像をビットマップにできません。");
  }
  std::vector<platform::FileSet::Staging> files;
  files.push_back({WithSuffix(stem, ".Sdata"), [&sdata] { return sdata.Next(); }});
  files.push_back({WithSuffix(stem, ".Ndata"), [&ndata, &net] {
                     if (!ndata) ndata = StartNdata(net);
                     return ndata->Next();
                   }});
  if (pieces) {
    files.push_back({WithSuffix(stem, ".bmp"), [&pieces] { return pieces->Next(); }});
  } else {
    files.push_back({WithSuffix(stem, ".bmp"), WholeFile(bitmap.View())});
  }
  // The copy goes first and the bitmap is saved over it: for a background
  // that is a bitmap itself (ImageType ".bmp") the bitmap is the file that
  // remains, so the copy is not written.
  if (WithSuffix(stem, s.ImageType) != WithSuffix(stem, ".bmp"))
    files.push_back({WithSuffix(stem, s.ImageType), WholeFile(picture)});
  for (const auto& [path, bytes] : sideFiles) files.push_back({path, WholeFile(bytes)});
  staged([&] { set.WriteTogether(files); });
  for (const fs::path& path : obsolete) set.Remove(path);
  store::CommitDataFiles(set);
  static_cast<store::PetriNet&>(s).TokenHeaderCount = counts.TokenHeaderCount;
  s.GeneCount = counts.GeneCount;
  s.GenerateTranZCount = counts.GenerateTranZCount;
  static_cast<store::PetriSideTables&>(s) = std::move(side);
}

}  // namespace petri
