// Writes the seeds of picture_open_fuzz into the folder given as the only
// argument, every one a small picture (picture_open_fuzz_cap.h):
// - the pictures of tests/platform/pictures the fuzzer decodes, and damaged
//   ones made from them: cut in half, a JPEG without its end marker and one
//   cut and then ended by it, a PNG whose chunk after the header claims more
//   bytes than the file holds;
// - one-colour pictures at the least data their sizes need, as encoders write
//   them: JPEGs of 2 bits a block, sequential and progressive, run-length
//   coded BMPs of one run a row, PNGs near deflate's largest ratio;
// - the files that cost the most for their bytes, made small: progressive
//   JPEGs with many AC scans without data, PNGs with a large text or unknown
//   chunk or thousands of small ones, run-length coded BMPs of one end-of-row
//   code a row (or a move over it), PNGs whose image data are cut at the least
//   the walk lets through (1/1032 of the rows) and one byte below it.
#include <zlib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/picture_open_fuzz_cap.h"
#include "tests/support/png_claiming.h"

namespace {

using test_support::BigEndian32;
using test_support::PngChunk;

std::filesystem::path folder;

// Writes the seed `name`; a picture the fuzzer would leave out is no seed.
void Write(const std::string& name, const std::string& bytes) {
  if (picture_open_fuzz::LeftOut(bytes)) {
    std::fprintf(stderr, "the seed %s is larger than the fuzzer decodes\n", name.c_str());
    std::exit(1);
  }
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `image` as Qt's writer saves it in `format`.
std::string Saved(const QImage& image, const char* format, bool progressive = false, bool optimized = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.setOptimizedWrite(optimized);
  if (!writer.write(image)) {
    std::fprintf(stderr, "cannot write a %s picture\n", format);
    std::exit(1);
  }
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QImage Gradient(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) & 0xff));
  return picture;
}

// The committed pictures the fuzzer decodes, and damaged ones made from them.
void CommittedPictures(const std::filesystem::path& pictures) {
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".png" && ext != ".gif" && ext != ".bmp" && ext != ".ppm") continue;
    const std::string bytes = Read(entry.path());
    if (!picture_open_fuzz::LeftOut(bytes)) Write(entry.path().filename().string(), bytes);
  }
  for (const char* name :
       {"jpeg_progressive.jpg", "png_interlaced.png", "gif_interlaced.gif", "bmp_24.bmp", "bmp_rle8.bmp"}) {
    const std::string bytes = Read(pictures / name);
    Write(std::string("cut_") + name, bytes.substr(0, bytes.size() / 2));
  }
  const std::string jpeg = Read(pictures / "jpeg_baseline.jpg");
  Write("no_end_marker.jpg", jpeg.substr(0, jpeg.size() - 2));
  Write("cut_then_end_marker.jpg", jpeg.substr(0, jpeg.size() / 2) + "\xff\xd9");
  const std::string png = Read(pictures / "png_text.png");
  Write("chunk_past_end.png", png.substr(0, 33) + std::string("\x7f\xff\x00\x00", 4) + png.substr(37));
}

// The progressive JPEG `jpeg` with `scans` more AC scans before its end, each
// of one component's coefficients 1 to 63 and without data: the decoder
// passes over every block of the component again for each.
std::string WithEmptyAcScans(const std::string& jpeg, int scans) {
  const std::size_t frame = jpeg.find("\xff\xc2");
  if (frame == std::string::npos) std::exit(1);
  const int components = static_cast<unsigned char>(jpeg[frame + 9]);
  std::string added;
  for (int k = 0; k < scans; ++k) {
    const int c = k % components;
    const char id = jpeg[frame + 10 + 3 * static_cast<std::size_t>(c)];
    // Y takes the first AC table, Cb and Cr the second, as Qt's writer sets them.
    const char tables = c == 0 ? '\x00' : '\x11';
    added += std::string("\xff\xda\x00\x08\x01", 5) + id + tables + std::string("\x01\x3f\x00", 3);
  }
  return jpeg.substr(0, jpeg.size() - 2) + added + "\xff\xd9";
}

void Jpegs() {
  const QImage grey = Gradient(64, 48).convertToFormat(QImage::Format_Grayscale8);
  const QImage colour = Gradient(64, 48);
  for (const int scans : {50, 200, 1000, 3000}) {
    Write("jpeg_grey_ac_scans_" + std::to_string(scans) + ".jpg", WithEmptyAcScans(Saved(grey, "JPEG", true), scans));
  }
  for (const int scans : {60, 300, 1500}) {
    Write("jpeg_colour_ac_scans_" + std::to_string(scans) + ".jpg",
          WithEmptyAcScans(Saved(colour, "JPEG", true), scans));
  }
  QImage plain(240, 180, QImage::Format_RGB32);
  plain.fill(qRgb(90, 140, 60));
  Write("jpeg_plain_optimized.jpg", Saved(plain, "JPEG", false, true));
  Write("jpeg_plain_progressive.jpg", Saved(plain, "JPEG", true, true));
  Write("jpeg_plain_grey_optimized.jpg", Saved(plain.convertToFormat(QImage::Format_Grayscale8), "JPEG", false, true));
}

// `png` with `before` inserted ahead of its first image data chunk and
// `after` after its last one.
std::string PngWith(const std::string& png, const std::string& before, const std::string& after) {
  const std::size_t first = png.find("IDAT") - 4;
  const std::size_t iend = png.rfind("IEND") - 4;
  return png.substr(0, first) + before + png.substr(first, iend - first) + after + png.substr(iend);
}

void PngChunks() {
  const std::string palette = Saved(Gradient(32, 24).convertToFormat(QImage::Format_Indexed8), "PNG");
  const std::string rgb = Saved(Gradient(32, 24), "PNG");
  const std::string big(40000, 'x');
  Write("png_large_text.png", PngWith(palette, PngChunk("tEXt", "Comment" + std::string(1, '\0') + big), ""));
  Write("png_large_text_after.png", PngWith(rgb, "", PngChunk("tEXt", "Comment" + std::string(1, '\0') + big)));
  Write("png_large_itxt.png", PngWith(palette, PngChunk("iTXt", "Comment" + std::string(5, '\0') + big), ""));
  Write("png_large_unknown.png", PngWith(palette, PngChunk("prVt", big), ""));
  Write("png_large_exif.png", PngWith(rgb, "", PngChunk("eXIf", "MM" + std::string(1, '\0') + "*" + big)));
  std::string texts, empty;
  for (int k = 0; k < 3000; ++k) texts += PngChunk("tEXt", "k" + std::string(1, '\0') + std::to_string(k % 10));
  for (int k = 0; k < 1500; ++k) empty += PngChunk("prVt", "");
  Write("png_many_texts.png", PngWith(palette, texts, ""));
  Write("png_many_unknown.png", PngWith(rgb, "", empty));
}

// A PNG of `width` x `height` pixels of colour type `colour` (a palette of
// two colours with type 3) and 8 bits, its rows unfiltered and made by
// `pixel`, deflated as tightly as zlib can; its image data are cut to
// `keep(bytes of the whole stream, the least the walk lets through)`.
template <class Pixel, class Keep>
std::string Png(int colour, std::uint32_t width, std::uint32_t height, Pixel&& pixel, Keep&& keep) {
  const std::uint32_t channels = colour == 2 ? 3 : 1;
  std::string rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    rows += '\0';
    for (std::uint32_t x = 0; x < width * channels; ++x) rows += static_cast<char>(pixel(x, y));
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string stream(size, '\0');
  compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  stream.resize(size);
  const std::size_t least = (rows.size() + 1031) / 1032;
  stream.resize(keep(stream.size(), least));
  const std::string header =
      BigEndian32(width) + BigEndian32(height) + std::string{8, static_cast<char>(colour), 0, 0, 0};
  const std::string table = colour == 3 ? PngChunk("PLTE", std::string("\x20\x40\x60\xff\xff\xff", 6)) : "";
  return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + table + PngChunk("IDAT", stream) + PngChunk("IEND", "");
}

void PngsAtTheBound() {
  const auto zero = [](std::uint32_t, std::uint32_t) { return 0; };
  const auto varied = [](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 13 + x * y) & 0xff; };
  const auto whole = [](std::size_t bytes, std::size_t) { return bytes; };
  const auto atBound = [](std::size_t bytes, std::size_t least) { return std::min(bytes, least); };
  const auto belowBound = [](std::size_t bytes, std::size_t least) { return std::min(bytes, least - 1); };
  Write("png_plain_grey.png", Png(0, 256, 255, zero, whole));
  Write("png_plain_palette.png", Png(3, 256, 255, zero, whole));
  Write("png_grey_cut_at_bound.png", Png(0, 256, 255, zero, atBound));
  Write("png_grey_cut_below_bound.png", Png(0, 256, 255, zero, belowBound));
  Write("png_palette_cut_at_bound.png", Png(3, 256, 255, zero, atBound));
  Write("png_rgb_cut_at_bound.png", Png(2, 147, 147, varied, atBound));
  Write("png_rgb_cut_below_bound.png", Png(2, 147, 147, varied, belowBound));
}

std::string Little32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A run-length coded BMP (`bits` 8 or 4) of `width` x `height` pixels and a
// table of two colours whose every row holds the codes `row` and ends with
// an end-of-row code, the last with the end of the bitmap.
std::string RleBmp(int bits, std::uint32_t width, std::uint32_t height, const std::string& row) {
  std::string codes;
  for (std::uint32_t y = 0; y < height; ++y) codes += row + (y + 1 < height ? std::string(2, '\0') : "");
  codes += std::string("\x00\x01", 2);
  const std::uint32_t pixelsAt = 14 + 40 + 8;
  return "BM" + Little32(pixelsAt + static_cast<std::uint32_t>(codes.size())) + Little32(0) + Little32(pixelsAt) +
         Little32(40) + Little32(width) + Little32(height) + std::string{1, 0, static_cast<char>(bits), 0} +
         Little32(bits == 8 ? 1 : 2) + Little32(static_cast<std::uint32_t>(codes.size())) + Little32(2835) +
         Little32(2835) + Little32(2) + Little32(2) + std::string("\x20\x40\x60\x00\xff\xff\xff\x00", 8) + codes;
}

void RleBmps() {
  // One run of 250 pixels a row: the least an encoder writes for the row.
  Write("bmp_rle8_one_run_a_row.bmp", RleBmp(8, 250, 200, std::string("\xfa\x01", 2)));
  Write("bmp_rle4_one_run_a_row.bmp", RleBmp(4, 250, 200, std::string("\xfa\x11", 2)));
  // Rows of 600 pixels: runs of 255, 255 and 90.
  Write("bmp_rle8_wide.bmp", RleBmp(8, 600, 100, std::string("\xff\x01\xff\x01\x5a\x01", 6)));
  // Nothing but the end of each row, or a move over it.
  Write("bmp_rle8_row_ends.bmp", RleBmp(8, 250, 200, ""));
  Write("bmp_rle4_row_ends.bmp", RleBmp(4, 250, 200, ""));
  Write("bmp_rle8_row_ends_tall.bmp", RleBmp(8, 60, 1000, ""));
  Write("bmp_rle8_moves.bmp", RleBmp(8, 250, 200, std::string("\x00\x02\xfa\x00", 4)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED_FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  folder = argv[1];
  CommittedPictures(VARMO_PICTURES_FOLDER);
  Jpegs();
  PngChunks();
  PngsAtTheBound();
  RleBmps();
  return 0;
}
