// The opening of a background picture as every window and the Petri-net
// save do it, over the kinds of picture a planner's tools write
// (tests/platform/pictures) and over damaged ones: each opens as Qt's reader
// gives it on a fresh image, or is refused with a reason in Japanese; a
// damaged one before anything is decoded; and what opens is a function of
// the file alone, byte for byte.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/pictures/picture_headers.h"
#include "tests/support/gui_application.h"
#include "tests/support/png_claiming.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Picture(const char* name) {
  return ReadWholeFile(test_support::SourcePath("tests/platform/pictures") / name);
}

// The image Qt's reader gives for `bytes` on an image it makes itself.
QImage QtFresh(const std::string& bytes) {
  QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  return reader.read();
}

// Leaves `bytes` of the heap full of `fill`, where the next image of that
// size is likely to be made: a reader that leaves part of it unwritten then
// shows it in a second decoding.
void DirtyHeap(std::size_t bytes, unsigned char fill) {
  void* block = std::malloc(bytes);
  ASSERT_NE(block, nullptr);
  std::memset(block, fill, bytes);
  std::free(block);
}

bool SameBytes(const QImage& a, const QImage& b) {
  return a.format() == b.format() && a.size() == b.size() && a.bytesPerLine() == b.bytesPerLine() &&
         a.colorTable() == b.colorTable() && std::memcmp(a.constBits(), b.constBits(), a.sizeInBytes()) == 0;
}

class PictureOpeningTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test_support::EnsureGuiApplication(); }

  // A picture file and what its opening gives: empty when it opens.
  struct Opening {
    std::string file;
    std::string bytes;
    std::string reason;
    // Compared with Qt's reader; else `check` judges the image.
    bool likeQt = true;
    std::function<void(const QImage&)> check = {};
  };

  // Opens each picture four times, twice as a file (as the windows do: the
  // second time decoded ahead on a work thread, as a step window has it) and
  // twice from its bytes (as the Petri-net save does), with the heap left
  // dirty between them: each gives the same refusal, or the same image byte
  // for byte, the one Qt's reader gives.
  void ExpectOpenings(std::span<const Opening> openings) {
    for (const Opening& c : openings) {
      SCOPED_TRACE(c.file);
      const fs::path path = dir_ / c.file;
      AtomicWriteFile(path, c.bytes);
      const QImage qt = c.reason.empty() && c.likeQt ? QtFresh(c.bytes) : QImage();
      QImage first;
      for (int round = 0; round < 4; ++round) {
        if (!first.isNull()) DirtyHeap(static_cast<std::size_t>(first.sizeInBytes()), round % 2 ? 0xaa : 0x55);
        try {
          DrawingSurface surface;
          if (round == 1) PrefetchPicture(path);
          const QImage image = round < 2 ? surface.LoadPicture(path) : DecodePictureBytes(c.bytes, path);
          ASSERT_EQ(c.reason, "") << "opened";
          if (first.isNull()) {
            first = image.copy();
            if (c.likeQt) {
              EXPECT_EQ(image, qt);
              EXPECT_EQ(image.colorSpace(), qt.colorSpace());
              EXPECT_EQ(image.dotsPerMeterX(), qt.dotsPerMeterX());
            } else if (c.check) {
              c.check(image);
            }
          } else {
            EXPECT_TRUE(SameBytes(image, first)) << "round " << round;
          }
        } catch (const FileError& e) {
          // The reason ends the box as a sentence of its own.
          EXPECT_EQ(e.Reason(), c.reason + "。");
          EXPECT_EQ(std::string(e.what()),
                    "画像ファイル「" + PathText(path) + "」を読み込めません: " + c.reason + "。");
        }
      }
    }
  }

  test_support::TempFolder temp_;
  const fs::path dir_ = temp_.Path();
};

std::string Unsupported(const std::string& kind) {
  return "対応していない画像形式（" + kind + "）です。画像ソフトで通常の JPEG か 8 ビットの PNG に保存し直すと開けます";
}

std::string Damaged(const char* format) {
  return std::string(format) +
         " 形式の画像のデータが壊れているか、途中で切れています。元のファイルからもう一度コピーするか、画像ソフトで開い"
         "て保"
         "存し直すと開けることがあります";
}

// What a refusal of a picture too large to open says to do.
const std::string kReduce = "画像ソフトで縮小して保存し直すと開けます";

const std::string kNoEndMarker =
    "JPEG 形式の画像の終わりを示す印がありません。画像は欠けていないかもしれませんが、途中で切れたファイルと見分けら"
    "れないため開きません。画像ソフトで開いて保存し直すと開けるようになります";

// The image of 16-bit RGB with a transparent colour (the top left pixel's),
// which Qt's reader gives shifted and partly unwritten: the colours as
// stored, the transparent one clear.
void ExpectKeyedAsStored(const QImage& image) {
  ASSERT_EQ(image.format(), QImage::Format_RGBA64);
  const QRgba64 key = image.pixelColor(0, 0).rgba64();
  EXPECT_EQ(key.alpha(), 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgba64 p = image.pixelColor(x, y).rgba64();
      const bool keyed = p.red() == key.red() && p.green() == key.green() && p.blue() == key.blue();
      EXPECT_EQ(p.alpha(), keyed ? 0 : 0xffff) << x << "," << y;
    }
  }
}

// Every kind of picture a planner's tools write opens as Qt's reader gives
// it, or is refused with the kind named.
TEST_F(PictureOpeningTest, EveryKindOpensAsQtReadsItOrIsRefusedByName) {
  const auto kind = [](const char* file, std::string reason = "") {
    return Opening{file, Picture(file), std::move(reason)};
  };
  const Opening openings[] = {
      kind("jpeg_baseline.jpg"),
      kind("jpeg_progressive.jpg"),
      kind("jpeg_arithmetic.jpg"),
      kind("jpeg_grey.jpg"),
      kind("jpeg_restart_444.jpg"),
      kind("jpeg_cmyk.jpg"),
      kind("jpeg_lossless.jpg", Unsupported("ロスレス JPEG")),
      kind("jpeg_hierarchical.jpg", Unsupported("階層型 JPEG")),
      kind("jpeg_12bit.jpg", Unsupported("12 ビット JPEG")),
      kind("jpeg_plain_large_optimized.jpg"),
      kind("jpeg_plain_large_progressive.jpg"),
      kind("jpeg_plain_large_arithmetic.jpg"),
      kind("jpeg_colour_100_scans.jpg"),
      kind("png_interlaced.png"),
      kind("png_colour_space.png"),
      kind("png_text.png"),
      kind("png_itxt_ztxt.png"),
      kind("png_grey16_key_gamma.png"),
      kind("png_im_palette.png"),
      kind("png_im_grey.png"),
      kind("png_im_rgb.png"),
      kind("png_im_rgb16.png"),
      kind("png_editor_palette.png"),
      kind("png_editor_grey.png"),
      kind("png_editor_rgb.png"),
      kind("png_editor_rgb16.png"),
      // Qt's reader gives this kind shifted and partly unwritten; ours gives
      // the colours as stored, the transparent one (the top left pixel's)
      // clear.
      Opening{"png_rgb16_key.png", Picture("png_rgb16_key.png"), "", false, ExpectKeyedAsStored},
      Opening{"png_rgb16_key_text.png", Picture("png_rgb16_key_text.png"), "", false, ExpectKeyedAsStored},
      kind("png_rgb16_key_interlaced.png",
           Unsupported("透明色を指定した 16 ビット RGB の PNG "
                       "で、インターレースのもの、またはアニメーションか規格どおりでない並びの情報を含むもの")),
      kind("gif_plain.gif"),
      kind("gif_interlaced.gif"),
      kind("gif_animated.gif"),
      kind("gif_transparent.gif"),
      kind("gif_part_of_screen.gif"),
      kind("gif_plain_large.gif"),
      kind("bmp_1.bmp"),
      kind("bmp_4.bmp"),
      kind("bmp_8.bmp"),
      kind("bmp_24.bmp"),
      kind("bmp_16_bitfields.bmp"),
      kind("bmp_16_bitfields_v3.bmp"),
      kind("bmp_32.bmp"),
      kind("bmp_32_bitfields.bmp"),
      kind("bmp_rle8.bmp"),
      kind("bmp_rle4.bmp"),
      kind("bmp_os2.bmp"),
      kind("bmp_topdown.bmp"),
      // Real tools' files at the least data their sizes need.
      kind("bound_jpeg_colour_optimized.jpg"),
      kind("bound_jpeg_colour_progressive.jpg"),
      kind("bound_jpeg_colour_separate_scans.jpg"),
      kind("bound_jpeg_grey_100_scans.jpg"),
      kind("bound_png_plain_rgb.png"),
      kind("bound_png_plain_grey.png"),
      kind("bound_png_optipng.png"),
      kind("bound_gif_screen_twice.gif"),
      kind("bound_bmp_rle8_plain.bmp"),
  };
  ExpectOpenings(openings);
}

std::string Big16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// `jpeg` with its frame (the first SOF0 or SOF2 segment) changed by `change`,
// given the frame's position (its marker).
std::string WithFrame(std::string jpeg, const std::function<void(std::string&, std::size_t)>& change) {
  std::size_t frame = jpeg.find("\xff\xc0");
  if (frame == std::string::npos) frame = jpeg.find("\xff\xc2");
  EXPECT_NE(frame, std::string::npos);
  change(jpeg, frame);
  return jpeg;
}

std::string JpegSized(const std::string& jpeg, unsigned width, unsigned height) {
  return WithFrame(jpeg, [&](std::string& j, std::size_t at) { j.replace(at + 5, 4, Big16(height) + Big16(width)); });
}

// `gif` with its screen and its first image declaring `width` x `height`.
std::string GifSized(std::string gif, unsigned width, unsigned height) {
  const auto little = [](unsigned v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  gif.replace(6, 4, little(width) + little(height));
  const std::size_t table = (gif[10] & 0x80) != 0 ? std::size_t{3} << ((gif[10] & 7) + 1) : 0;
  std::size_t pos = 13 + table;
  while (gif[pos] == 0x21) {  // extensions before the image
    pos += 2;
    while (gif[pos] != 0) pos += static_cast<unsigned char>(gif[pos]) + 1;
    ++pos;
  }
  EXPECT_EQ(gif[pos], 0x2c);
  gif.replace(pos + 5, 4, little(width) + little(height));
  return gif;
}

// `png` with a chunk of `type` put before its first IDAT, whose length field
// says `length` while it holds `data`.
std::string WithChunk(const std::string& png, const std::string& type, const std::string& data, std::uint32_t length) {
  const std::size_t idat = png.find("IDAT") - 4;
  std::string chunk = test_support::PngChunk(type, data);
  chunk.replace(0, 4, test_support::BigEndian32(length));
  return png.substr(0, idat) + chunk + png.substr(idat);
}

// A damaged picture is refused by the walk over its file, before any
// decoder reads it: a length, a size or a marker no real file has would have
// Qt's reader reserve gigabytes and decode or read for seconds, or crash.
TEST_F(PictureOpeningTest, ADamagedPictureIsRefusedBeforeItIsDecoded) {
  const std::string jpeg = Picture("jpeg_baseline.jpg");
  const std::string progressive = Picture("jpeg_progressive.jpg");
  const std::string png = Picture("png_text.png");
  const std::string gif = Picture("gif_plain.gif");
  const auto segmentLength = [&](unsigned length) {
    // The first segment after the start of image, an APP0, claims `length`.
    std::string j = jpeg;
    j.replace(4, 2, Big16(length));
    return j;
  };
  const std::string text = "Comment";
  // The 16-bit RGB picture with its tRNS chunk (its transparent colour, 6
  // bytes) holding `key`, before its image data or after them.
  const auto rgb16Key = [](const std::string& key, bool after) {
    const std::string file = Picture("png_rgb16_key.png");
    const std::size_t trns = file.find("tRNS") - 4, idat = file.find("IDAT") - 4, iend = file.find("IEND") - 4;
    const std::string chunk = test_support::PngChunk("tRNS", key);
    return file.substr(0, trns) + (after ? "" : chunk) + file.substr(idat, iend - idat) + (after ? chunk : "") +
           file.substr(iend);
  };
  const std::string key = Picture("png_rgb16_key.png").substr(Picture("png_rgb16_key.png").find("tRNS") + 4, 6);
  const Opening openings[] = {
      // A transparent colour of 16-bit RGB, short, long or after the image
      // data: no kind of file a tool writes.
      {"short tRNS.png", rgb16Key(key.substr(0, 4), false), Damaged("PNG")},
      {"long tRNS.png", rgb16Key(key + "ab", false), Damaged("PNG")},
      {"tRNS after IDAT.png", rgb16Key(key, true), Damaged("PNG")},
      // Sizes no data can fill: 16384 x 16384 from a file of 1 KB.
      {"filled.jpg", JpegSized(jpeg, 16384, 16384), Damaged("JPEG")},
      {"filled progressive.jpg", JpegSized(progressive, 12000, 10000), Damaged("JPEG")},
      {"filled.gif", GifSized(gif, 11000, 11000), Damaged("GIF")},
      // Lengths past the end of the file.
      {"tEXt.png", WithChunk(png, "tEXt", text + '\0' + "plan", 0x7fff0000), Damaged("PNG")},
      {"zTXt.png", WithChunk(png, "zTXt", text + std::string(2, '\0') + "x", 824), Damaged("PNG")},
      {"iTXt.png", WithChunk(png, "iTXt", text + std::string(5, '\0') + "plan", 0x01000000), Damaged("PNG")},
      {"over 2 GB.png", WithChunk(png, "tEXt", text + '\0' + "plan", 0x80000000), Damaged("PNG")},
      {"segment 0.jpg", segmentLength(0), Damaged("JPEG")},
      {"segment 1.jpg", segmentLength(1), Damaged("JPEG")},
      {"segment past the end.jpg", segmentLength(0xfff0), Damaged("JPEG")},
      // Frames Qt's reader cannot read the header of.
      {"frame of 2 bytes.jpg", WithFrame(jpeg, [](std::string& j, std::size_t at) { j.replace(at + 2, 2, Big16(2)); }),
       Damaged("JPEG")},
      {"no pixels.jpg", JpegSized(jpeg, 0, 16), Damaged("JPEG")},
      {"height later.jpg", JpegSized(jpeg, 41, 0), Unsupported("高さを画像データの後に記した JPEG")},
      {"65535.jpg", JpegSized(jpeg, 65535, 65535),
       "JPEG 形式の画像が大きすぎます（65535 × 65535 ピクセル。開ける幅と高さは 65,500 ピクセルまでです）。" + kReduce},
      {"two components.jpg", WithFrame(jpeg, [](std::string& j, std::size_t at) { j[at + 9] = 2; }),
       Unsupported("色の成分が 2 個の JPEG")},
      {"16-bit.jpg", WithFrame(jpeg, [](std::string& j, std::size_t at) { j[at + 4] = 16; }),
       Unsupported("16 ビット JPEG")},
      {"lossless arithmetic.jpg", WithFrame(jpeg, [](std::string& j, std::size_t at) { j[at + 1] = '\xcb'; }),
       Unsupported("ロスレス JPEG")},
      {"differential.jpg", WithFrame(jpeg, [](std::string& j, std::size_t at) { j[at + 1] = '\xcd'; }),
       Unsupported("階層型 JPEG")},
  };
  ExpectOpenings(openings);
  for (const Opening& c : openings) {
    EXPECT_NE(WalkPicture(c.bytes).fault, PictureFault::kNone) << c.file;
  }
}

std::string Little16(unsigned v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Little32(unsigned v) { return Little16(v & 0xffff) + Little16(v >> 16); }

// A GIF of a 1 x 1 image on a screen of `width` x `height`, its data the
// codes of one pixel and the end code.
std::string GifOfOnePixel(unsigned width, unsigned height) {
  return "GIF89a" + Little16(width) + Little16(height) + std::string("\x80\0\0\0\0\0\xff\xff\xff", 9) + "," +
         Little32(0) + Little16(1) + Little16(1) + std::string(1, '\0') + std::string("\2\2\x44\x01\0;", 6);
}

// An RLE8 BMP of `width` x `height` of two colours whose pixel data are
// `codes`.
std::string Rle8Bmp(unsigned width, unsigned height, const std::string& codes) {
  const std::string palette = Little32(0) + Little32(0xffffff);
  const unsigned offset = 14 + 40 + static_cast<unsigned>(palette.size());
  return "BM" + Little32(offset + static_cast<unsigned>(codes.size())) + Little32(0) + Little32(offset) + Little32(40) +
         Little32(width) + Little32(height) + Little16(1) + Little16(8) + Little32(1) +
         Little32(static_cast<unsigned>(codes.size())) + Little32(2835) + Little32(2835) + Little32(2) + Little32(2) +
         palette + codes;
}

// An RLE8 BMP of `width` x `height` whose codes are `moves` moves 255 rows
// down, then the end of the bitmap.
std::string BmpOfMoves(unsigned width, unsigned height, int moves) {
  std::string codes;
  for (int i = 0; i < moves; ++i) codes += std::string("\0\2\0\xff", 4);
  return Rle8Bmp(width, height, codes + std::string("\0\1", 2));
}

// `jpeg` with only the scans numbered in `keep` (from 0) of its scans.
std::string JpegWithScans(const std::string& jpeg, const std::vector<int>& keep) {
  std::vector<std::size_t> scans;
  for (std::size_t at = jpeg.find("\xff\xda"); at != std::string::npos; at = jpeg.find("\xff\xda", at + 2))
    scans.push_back(at);
  const std::size_t end = jpeg.rfind("\xff\xd9");
  std::string out = jpeg.substr(0, scans.at(0));
  for (const int k : keep) {
    const std::size_t from = scans.at(static_cast<std::size_t>(k));
    const std::size_t to =
        static_cast<std::size_t>(k) + 1 < scans.size() ? scans[static_cast<std::size_t>(k) + 1] : end;
    out += jpeg.substr(from, to - from);
  }
  return out + jpeg.substr(end);
}

// Files a step aside of real ones whose headers claim more than their data
// fill are refused by the walk, before any decoder reads them (each within a
// few milliseconds, where Qt's readers took seconds to minutes and
// gigabytes); files of the same kinds at the bound open (the table of every
// kind above).
TEST_F(PictureOpeningTest, HeadersClaimingMoreThanTheirDataFillAreRefusedByTheWalk) {
  const std::string optimized = Picture("bound_jpeg_colour_optimized.jpg");
  const std::string separate = Picture("bound_jpeg_colour_separate_scans.jpg");
  const std::string grey = Picture("jpeg_plain_large_optimized.jpg");
  const std::string gif = Picture("gif_plain.gif");
  const std::string png = Picture("bound_png_plain_grey.png");
  // A JPEG with one byte more after its start-of-image marker, which Qt's
  // reader and its decoder skip.
  const auto stray = [](const std::string& jpeg) { return jpeg.substr(0, 2) + 'x' + jpeg.substr(2); };
  // gif_plain.gif's image on a screen of 11000 x 11000, zero bytes after its
  // end code in blocks of their own, as many as an old count took for codes.
  std::string zeros = GifSized(gif, 11000, 11000);
  {
    const std::size_t end = zeros.size() - 2;  // the image's last (empty) block, before the trailer
    std::string blocks;
    for (int i = 0; i < 300; ++i) blocks += '\xff' + std::string(255, '\0');
    zeros.insert(end, blocks);
  }
  const Opening openings[] = {
      // A sequential JPEG codes two bits a block of every component.
      {"frame 16384.jpg", JpegSized(optimized, 16384, 16384), Damaged("JPEG")},
      // 2 bits for each of 101400 blocks, where its data hold 2 for 70500
      // (but 8 for each block of Cb alone).
      {"frame 2400 x 1800.jpg", JpegSized(optimized, 2400, 1800), Damaged("JPEG")},
      {"frame 12000.jpg", JpegSized(grey, 12000, 12000), Damaged("JPEG")},
      {"stray byte, frame 16384.jpg", stray(JpegSized(optimized, 16384, 16384)), Damaged("JPEG")},
      {"stray byte, lossless.jpg", stray(Picture("jpeg_lossless.jpg")), Unsupported("ロスレス JPEG")},
      {"stray byte.jpg", stray(Picture("jpeg_baseline.jpg")), ""},
      // Of the scans of Y (4 x 4), Cb and Cr (1 x 1), the Cb scan alone, or
      // without Cr.
      {"Cb scan alone.jpg", JpegWithScans(separate, {1}), Damaged("JPEG")},
      {"Cb scan alone, frame 8000.jpg", JpegSized(JpegWithScans(separate, {1}), 8000, 8000), Damaged("JPEG")},
      {"no Cr scan.jpg", JpegWithScans(separate, {0, 1}), Damaged("JPEG")},
      // Restart markers and fill bytes are no data: a scan of 551 data bytes
      // for the 3 x 1024 blocks of 256 x 256 at 4:4:4 (768 bytes at 2 bits a
      // block), filled up with 4 KB of them.
      {"restarts.jpg",
       [] {
         std::string jpeg = JpegSized(Picture("jpeg_restart_444.jpg"), 256, 256);
         const std::size_t end = jpeg.rfind("\xff\xd9");
         std::string markers;
         for (int i = 0; i < 1000; ++i) markers += std::string("\xff\xff", 2) + static_cast<char>(0xd0 + i % 8);
         return jpeg.insert(end, markers);
       }(),
       Damaged("JPEG")},
      // A GIF's codes up to its end code, on a screen not far beyond them.
      {"zeros after the end code.gif", zeros, Damaged("GIF")},
      {"1 x 1 on 11000 x 11000.gif", GifOfOnePixel(11000, 11000), Damaged("GIF")},
      {"1 x 1 on 16383 x 16384.gif", GifOfOnePixel(16383, 16384),
       "GIF 形式の画像が大きすぎます（16383 × 16384 ピクセル。開ける大きさは 11585 × 11585 ピクセル、画素数 "
       "134,217,728 "
       "までです）。" +
           kReduce},
      // An RLE bitmap codes each row.
      {"moves.bmp", BmpOfMoves(11000, 11000, 44), Damaged("BMP")},
      // ... and each pixel of it, in runs and blocks of at most 255 pixels:
      // a row of an end-of-row code alone covers none, and the real tool's
      // file of one colour covers its 2000 pixels a row, not 2001.
      {"an end-of-row code a row.bmp",
       [] {
         std::string codes;
         for (int row = 0; row < 3000; ++row) codes += std::string(2, '\0');
         return Rle8Bmp(4000, 3000, codes + std::string("\0\1", 2));
       }(),
       Damaged("BMP")},
      {"one pixel wider.bmp",
       [] {
         std::string bmp = Picture("bound_bmp_rle8_plain.bmp");
         return bmp.replace(18, 4, Little32(2001));
       }(),
       Damaged("BMP")},
      {"moves 16384.bmp", BmpOfMoves(16384, 16384, 65),
       "BMP 形式の画像が大きすぎます（16384 × 16384 ピクセル。開ける大きさは 14654 × 14654 ピクセル、画素数 "
       "214,748,364 "
       "までです）。" +
           kReduce},
      // PNG image data inflate to 1032 times their bytes at most.
      {"inflated.png",
       [&] {
         std::string p = png;
         p.replace(16, 8, test_support::BigEndian32(4000) + test_support::BigEndian32(1500));
         // The header's checksum, for its new size.
         const std::string header = p.substr(12, 17);
         const auto crc = static_cast<std::uint32_t>(
             ::crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size())));
         return p.replace(29, 4, test_support::BigEndian32(crc));
       }(),
       Damaged("PNG")},
      {"claiming.png", test_support::PngClaiming(11000, 11000, 8, 6), Damaged("PNG")},
  };
  ExpectOpenings(openings);
  for (const Opening& c : openings) {
    if (c.reason.find("壊れている") != std::string::npos) {
      EXPECT_EQ(WalkPicture(c.bytes).fault, PictureFault::kCannotFill) << c.file;
    }
  }
}

std::string TooManyScans(const std::string& kind, const std::string& scans) {
  return kind + " 形式の画像で、スキャン（画像を分けて記録する区切り）が " + scans +
         " 個と多すぎます。画像ソフトで通常の（プログレッシブでない）JPEG として保存し直すと開けます";
}

// The decoder goes over every block a scan codes, however few bytes code it:
// more than 100 scans, or scans coding more blocks than 100 passes over the
// whole image, the most libjpeg's tools write (jpegtran's script of 100 scans of a grey picture
// opens in the table of every kind above), are refused before anything is
// decoded, naming the kind and what to do. Without the bound each file
// opens, the large ones after seconds to minutes.
TEST_F(PictureOpeningTest, ScansPastWhatEncodersWriteAreRefusedByName) {
  const std::string grey100 = Picture("bound_jpeg_grey_100_scans.jpg");
  const std::string progressive = Picture("bound_jpeg_colour_progressive.jpg");
  // `jpeg` with its scans (numbered from 0), then its last scan `more` times again.
  const auto repeated = [](const std::string& jpeg, int scans, int more) {
    std::vector<int> keep;
    for (int k = 0; k < scans; ++k) keep.push_back(k);
    keep.insert(keep.end(), static_cast<std::size_t>(more), scans - 1);
    return JpegWithScans(jpeg, keep);
  };
  const Opening openings[] = {
      {"101 scans.jpg", repeated(grey100, 100, 1), TooManyScans("プログレッシブ JPEG", "101")},
      // Of 2000 AC scans of a few bytes, each makes the decoder go over all
      // the blocks of the component again: a minute at 12384 x 12384.
      {"2010 scans.jpg", repeated(progressive, 10, 2000), TooManyScans("プログレッシブ JPEG", "2,010")},
      // Scans of one component of a colour picture: more scans than a tool
      // writes, though fewer than 100 passes over the whole image.
      {"101 scans, the last of one component.jpg", repeated(progressive, 10, 91),
       TooManyScans("プログレッシブ JPEG", "101")},
      {"2010 scans, 12384.jpg", JpegSized(repeated(progressive, 10, 2000), 12384, 12384),
       TooManyScans("プログレッシブ JPEG", "2,010")},
      // An arithmetic-coded scan codes a plain picture in a few bytes, a
      // sequential one as well as a progressive one.
      {"arithmetic, 101 scans.jpg", repeated(Picture("jpeg_plain_large_arithmetic.jpg"), 1, 100),
       TooManyScans("JPEG", "101")},
  };
  ExpectOpenings(openings);
  for (const Opening& c : openings) {
    EXPECT_EQ(WalkPicture(c.bytes).fault, PictureFault::kJpegScans) << c.file;
  }
}

// The limit counts what an opening holds besides the image: the
// coefficients of every block a progressive JPEG's decoder keeps, and the
// opaque copy of a picture that is not opaque RGB. A picture beyond it is
// refused naming the largest of its kind that opens; one within it goes on
// to the walk (here refusing these files' data as too few).
TEST_F(PictureOpeningTest, TheLimitCountsWhatTheOpeningHolds) {
  const std::string progressive = Picture("bound_jpeg_colour_progressive.jpg");
  const std::string optimized = Picture("bound_jpeg_colour_optimized.jpg");
  const std::string tooLarge = "形式の画像が大きすぎます（";
  const Opening openings[] = {
      // A progressive picture opens larger saved as an ordinary JPEG.
      {"progressive 12385.jpg", JpegSized(progressive, 12385, 12385),
       "プログレッシブ JPEG " + tooLarge +
           "12385 × 12385 ピクセル。開ける大きさは 12384 × 12384 ピクセル、画素数 153,391,689 までです）。画像ソフトで"
           "通常の（プログレッシブでない）JPEG として保存し直すと開けます"},
      {"progressive 16385.jpg", JpegSized(progressive, 16385, 16384),
       "プログレッシブ JPEG " + tooLarge +
           "16385 × 16384 ピクセル。開ける大きさは 12384 × 12384 ピクセル、画素数 153,391,689 までです）。" + kReduce},
      {"progressive 12384.jpg", JpegSized(progressive, 12384, 12384), Damaged("JPEG")},
      {"sequential 16384.jpg", JpegSized(optimized, 16384, 16384), Damaged("JPEG")},
      {"grey 14655.jpg", JpegSized(Picture("jpeg_plain_large_optimized.jpg"), 14655, 14655),
       "JPEG " + tooLarge +
           "14655 × 14655 ピクセル。開ける大きさは 14654 × 14654 ピクセル、画素数 214,748,364 までです）。" + kReduce},
      {"RGBA 11586.png", test_support::PngClaiming(11586, 11586, 8, 6),
       "PNG " + tooLarge +
           "11586 × 11586 ピクセル。開ける大きさは 11585 × 11585 ピクセル、画素数 134,217,728 までです）。" + kReduce},
      {"RGBA 11585.png", test_support::PngClaiming(11585, 11585, 8, 6), Damaged("PNG")},
  };
  ExpectOpenings(openings);
}

// Every pixel of a picture names a colour of its table: a painter reads the
// colour of each from the table without a bound.
void ExpectIndicesInTable(const QImage& image) {
  ASSERT_EQ(image.format(), QImage::Format_Indexed8);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ASSERT_LT(image.pixelIndex(x, y), image.colorCount()) << x << "," << y;
  }
}

// Damaged pictures the fuzzer found: pixels naming colours past their table
// open with those pixels in the first colour, as Qt's PNG reader has them;
// pixels said to lie past the file's end, inside its header or under its
// colour table are refused;
// a JPEG whose damaged data Qt's reader decodes by how it is fed gives the
// same picture from its file and from its bytes.
TEST_F(PictureOpeningTest, WhatTheFuzzerFoundOpensAlikeEveryTimeOrIsRefused) {
  const auto found = [](const char* file, std::string reason = "", bool likeQt = true,
                        std::function<void(const QImage&)> check = {}) {
    return Opening{file, Picture(file), std::move(reason), likeQt, std::move(check)};
  };
  const Opening openings[] = {
      found("damaged_bmp_index_past_table.bmp", "", false, ExpectIndicesInTable),
      // Of 131078 rows, two coded: refused; with its height two and its
      // width 17 (its runs cover 19 and 16 pixels of them), it opens.
      found("damaged_bmp_rle4_index_past_table.bmp", Damaged("BMP")),
      {"rle4 index past table, two rows.bmp",
       [] {
         std::string bmp = Picture("damaged_bmp_rle4_index_past_table.bmp");
         bmp.replace(18, 8, std::string("\x11\0\0\0\2\0\0\0", 8));
         return bmp;
       }(),
       "", false, ExpectIndicesInTable},
      found("damaged_bmp_pixels_past_end.bmp", Damaged("BMP")),
      found("damaged_bmp_rle4_pixels_in_header.bmp", Damaged("BMP")),
      found("damaged_bmp_rle4_table_over_pixels.bmp", Damaged("BMP")),
      // Half the data its 4000 x 3000 blocks need.
      found("damaged_jpeg_huffman_table.jpg", Damaged("JPEG")),
  };
  ExpectOpenings(openings);
}

// A PNG is refused for chunks besides its image data past the bounds libpng
// keeps to (8,000,000 bytes for one, 16,000,000 in all), before either
// reader copies or reads them: our own reader (the palette picture) or Qt's
// (the interlaced one). Within them, it opens as Qt reads it, texts and all.
TEST_F(PictureOpeningTest, PngChunksPastLibpngsBoundsAreRefused) {
  const std::string tooLarge =
      "PNG "
      "形式の画像に付いている情報（文字、色の設定、撮影情報など）が大きすぎます。画像ソフトで、付いている情報を含めずに"
      "保存し直すと開けます";
  const std::string text = "Comment" + std::string(1, '\0');
  std::vector<Opening> openings;
  for (const char* file : {"png_im_palette.png", "png_interlaced.png"}) {
    const std::string png = Picture(file);
    const auto with = [&png](const std::string& chunks) {
      const std::size_t idat = png.find("IDAT") - 4;
      return png.substr(0, idat) + chunks + png.substr(idat);
    };
    const std::string name(file);
    openings.push_back({name + ", a text of 8,000,001 bytes",
                        with(test_support::PngChunk("tEXt", text + std::string(8'000'001 - text.size(), 'x'))),
                        tooLarge});
    openings.push_back({name + ", an unknown chunk of 8,000,001 bytes",
                        with(test_support::PngChunk("abCd", std::string(8'000'001, 'a'))), tooLarge});
    openings.push_back({name + ", EXIF in three chunks of 6 MB",
                        with(test_support::PngChunk("eXIf", "MM" + std::string(6'000'000, '\0')) +
                             test_support::PngChunk("eXIf", "MM" + std::string(6'000'000, '\0')) +
                             test_support::PngChunk("eXIf", "MM" + std::string(6'000'000, '\0'))),
                        tooLarge});
    openings.push_back({name + ", a text of 8,000,000 bytes",
                        with(test_support::PngChunk("tEXt", text + std::string(8'000'000 - text.size(), 'x'))), ""});
    std::string texts;
    for (int i = 0; i < 20'000; ++i)
      texts += test_support::PngChunk("tEXt", "key " + std::to_string(i) + '\0' + "value");
    openings.push_back({name + ", 20,000 texts", with(texts), ""});
  }
  ExpectOpenings(openings);
  for (const Opening& c : openings) {
    const PictureFault expected = c.reason.empty() ? PictureFault::kNone : PictureFault::kPngChunksTooLarge;
    EXPECT_EQ(WalkPicture(c.bytes).fault, expected) << c.file;
  }
}

// The CPU time this process has used so far, in seconds.
double CpuSecondsSoFar() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Texts of megabytes within libpng's bounds cost an opening about their bytes
// (Qt's reader, which makes a description of every text it reads, takes
// about a second of CPU for them where it reads them before decoding and
// again for the texts), and the image carries them as Qt's reader gives them.
TEST_F(PictureOpeningTest, TextsOfMegabytesCostTheOpeningLittle) {
  // Latin-1 letters, which Qt's description checks one by one for blanks.
  std::mt19937 random(7);
  std::string letters(7'900'000, '\0');
  for (char& c : letters) c = static_cast<char>(0xa0 + random() % 0x60);
  const std::string png = Picture("png_im_palette.png");
  const std::size_t idat = png.find("IDAT") - 4;
  const std::string bytes = png.substr(0, idat) + test_support::PngChunk("tEXt", "Comment" + ('\0' + letters)) +
                            test_support::PngChunk("tEXt", "Title" + ('\0' + letters.substr(1))) + png.substr(idat);
  const fs::path path = dir_ / "texts.png";
  AtomicWriteFile(path, bytes);
  const QImage qt = QtFresh(bytes);
  ASSERT_TRUE(qt.textKeys().contains("Comment") && qt.textKeys().contains("Title"));
  const double start = CpuSecondsSoFar();
  DrawingSurface surface;
  const QImage loaded = surface.LoadPicture(path);
  const QImage decoded = DecodePictureBytes(bytes, path);
  // Twice the opening of the picture without them, several times over on a loaded machine.
  EXPECT_LT(CpuSecondsSoFar() - start, 0.5);
  for (const QImage& image : {loaded, decoded}) {
    EXPECT_EQ(image, qt);
    EXPECT_EQ(image.textKeys(), qt.textKeys());
    EXPECT_TRUE(image.text("Comment") == qt.text("Comment"));
    EXPECT_TRUE(image.text("Title") == qt.text("Title"));
  }
}

// The bytes this process has read from files so far (rchar of
// /proc/self/io: every read and pread, cached or not).
std::uint64_t BytesReadSoFar() {
  const std::string io = ReadWholeFile("/proc/self/io");
  std::size_t at = io.find("rchar:");
  if (at == std::string::npos) return 0;
  at = io.find_first_not_of(' ', at + 6);
  std::uint64_t read = 0;
  // std::from_chars reads no locale.
  std::from_chars(io.data() + at, io.data() + io.size(), read);
  return read;
}

// A PNG the fast reader would read whole, with a chunk of a gigabyte besides
// its image data (a sparse file, so it costs no disk), is refused by the walk
// where it lies: its gigabyte is never read.
TEST_F(PictureOpeningTest, ALargeFileTheWalkRefusesIsNotReadWhole) {
  const std::string png = Picture("png_im_palette.png");
  const std::size_t idat = png.find("IDAT") - 4;
  constexpr std::uint32_t kChunk = 1u << 30;
  const std::string length{static_cast<char>(kChunk >> 24), 0, 0, 0};
  const fs::path path = dir_ / "large_chunk.png";
  {
    std::ofstream out(path, std::ios::binary);
    out << png.substr(0, idat) << length << "abCd";
    out.seekp(static_cast<std::streamoff>(kChunk), std::ios::cur);  // the chunk's data: a hole
    out << std::string(4, '\0') << png.substr(idat);
    ASSERT_TRUE(out.good());
  }
  ASSERT_GT(fs::file_size(path), std::uintmax_t{kChunk});
  const std::uint64_t before = BytesReadSoFar();
  DrawingSurface surface;
  try {
    surface.LoadPicture(path);
    ADD_FAILURE() << "a chunk of a gigabyte opened";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("付いている情報"), std::string::npos) << e.what();
  }
  EXPECT_LT(BytesReadSoFar() - before, std::uint64_t{64} << 20);
}

// A grey PNG of `side` x `side` pixels, all black, its rows (interlaced or
// not) deflated at zlib's best, to 1/1030 of their bytes; or `cut` exactly
// at 1/1032 of them, the least the walk takes, as a download cut short (IEND
// after them, as a tool that mends such files adds).
std::string FlatGreyPng(std::uint32_t side, bool interlaced, bool cut) {
  std::uint64_t rows = 0;
  if (interlaced) {
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : kPasses) {
      const std::uint64_t across =
          (side + static_cast<std::uint32_t>(p[2] - p[0] - 1)) / static_cast<std::uint32_t>(p[2]);
      const std::uint64_t down =
          (side + static_cast<std::uint32_t>(p[3] - p[1] - 1)) / static_cast<std::uint32_t>(p[3]);
      if (across > 0) rows += down * (1 + across);
    }
  } else {
    rows = std::uint64_t{side} * (1 + side);
  }
  const std::string zeros(rows, '\0');
  uLongf size = compressBound(static_cast<uLong>(zeros.size()));
  std::string stream(size, '\0');
  compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(zeros.data()),
            static_cast<uLong>(zeros.size()), 9);
  stream.resize(cut ? (rows + 1031) / 1032 : size);
  std::string png = "\x89PNG\r\n\x1a\n" +
                    test_support::PngChunk("IHDR", test_support::BigEndian32(side) + test_support::BigEndian32(side) +
                                                       std::string{8, 0, 0, 0, static_cast<char>(interlaced)});
  for (std::size_t at = 0; at < stream.size(); at += 65536)
    png += test_support::PngChunk("IDAT", stream.substr(at, 65536));
  return png + test_support::PngChunk("IEND", "");
}

// Image data cut exactly where they still hold 1/1032 of the rows (or
// anywhere above, where a plain picture's data make many times their bytes) are refused
// by the walk, which reads their codes, before a decoder makes and writes
// the rows they hold: the same picture whole opens, for our reader and for
// Qt's (interlaced).
TEST_F(PictureOpeningTest, ImageDataEndingBeforeTheRowsAreRefusedBeforeDecoding) {
  std::vector<Opening> openings;
  for (const bool interlaced : {false, true}) {
    const std::string name = interlaced ? "interlaced" : "plain";
    openings.push_back({name + " whole.png", FlatGreyPng(3000, interlaced, false), ""});
    openings.push_back({name + " cut at the bound.png", FlatGreyPng(3000, interlaced, true), Damaged("PNG")});
  }
  // Real tools' files (one colour, their data 1/737 and 1/973 of their
  // rows), cut at the bound: their one IDAT chunk's data cut short.
  const auto cut = [](const std::string& png, std::uint64_t rows) {
    const std::size_t idat = png.find("IDAT") - 4;
    const auto length = static_cast<std::size_t>(static_cast<unsigned char>(png[idat + 2]) << 8 |
                                                 static_cast<unsigned char>(png[idat + 3]));
    return png.substr(0, idat) + test_support::PngChunk("IDAT", png.substr(idat + 8, (rows + 1031) / 1032)) +
           png.substr(idat + 12 + length);
  };
  openings.push_back({"bound RGB cut.png", cut(Picture("bound_png_plain_rgb.png"), 1500 * 6001), Damaged("PNG")});
  openings.push_back({"optipng cut.png", cut(Picture("bound_png_optipng.png"), 1500 * 251), Damaged("PNG")});
  ExpectOpenings(openings);
  for (const Opening& c : openings) {
    const PictureFault expected = c.reason.empty() ? PictureFault::kNone : PictureFault::kCannotFill;
    EXPECT_EQ(WalkPicture(c.bytes).fault, expected) << c.file;
  }
}

// A JPEG without its end-of-image marker may be whole, or cut anywhere in
// its data: the walk cannot tell, so it is refused with a reason that says
// so and what to do. A PNG without IEND is refused by Qt's reader as by ours.
TEST_F(PictureOpeningTest, AFileWithoutItsEndMarkerIsRefusedAndSaysWhatToDo) {
  const std::string jpeg = Picture("jpeg_baseline.jpg");
  const std::string png = Picture("png_text.png");
  const Opening openings[] = {
      {"no end marker.jpg", jpeg.substr(0, jpeg.size() - 2), kNoEndMarker},
      {"half an end marker.jpg", jpeg.substr(0, jpeg.size() - 1), kNoEndMarker},
      {"cut in its data.jpg", jpeg.substr(0, jpeg.size() * 2 / 3), kNoEndMarker},
      {"cut in its header.jpg", jpeg.substr(0, 100), Damaged("JPEG")},
      {"no IEND.png", png.substr(0, png.size() - 12), Damaged("PNG")},
  };
  ExpectOpenings(openings);
}

}  // namespace
}  // namespace platform
