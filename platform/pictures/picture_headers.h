// What the bytes of a picture file say about it before any decoder reads
// it. A background comes with a data set from elsewhere, so its file is
// judged here first, by its structure alone:
// - its kind, where Qt's readers cannot read it (a lossless, hierarchical or
//   12-bit JPEG, which would otherwise reach Qt's reader with a header it
//   cannot name);
// - its data ending early: Qt's JPEG, GIF and BMP readers take a file cut
//   short without a word, filling the missing part (grey, or the background)
//   and reporting success; a PNG chunk running past the end of its file has
//   Qt's reader reserve and read for as long as the chunk claims;
// - its data too few to fill the picture its header declares, which a
//   decoder would still decode at its full size, for seconds and gigabytes.
// A file found so is refused as a damaged one is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The fields of a BMP file's header (its first 54 bytes suffice), or nothing
// when `head` does not start a BMP file of a width and height from 1 up.
struct BmpHeader {
  std::uint64_t width = 0;
  std::uint64_t height = 0;  // of either sign in the file: rows stored top first or last
  std::uint32_t bits = 0;    // a pixel
  std::uint32_t compression = 0;
  std::uint32_t pixelsAt = 0;  // where the pixel data start in the file
  std::uint32_t infoSize = 0;  // the bytes of the header after the file's own 14
  std::uint64_t tableEnd = 0;  // where its bit masks and colour table end, as Qt's reader reads them
};
std::optional<BmpHeader> ReadBmpHeader(std::string_view head);

// The width and height of a GIF file's logical screen, the size of the image
// Qt's reader makes of it; nothing when `head` does not start a GIF file.
struct GifScreen {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<GifScreen> ReadGifScreen(std::string_view head);

// What the walk over a picture file found wrong with it.
enum class PictureFault {
  kNone,
  kEndsEarly,    // its data end before its picture's do, or a part runs past the file's end
  kNoEndMarker,  // a JPEG whose data end without the end-of-image marker: whole, or cut short
  kCannotFill,   // its data are too few to make the picture its header declares
  // Kinds Qt's readers here do not read.
  kLosslessJpeg,         // a lossless frame (SOF3, SOF7, SOF11, SOF15)
  kHierarchicalJpeg,     // a hierarchical frame (SOF5 to SOF7, SOF13 to SOF15, DHP)
  kJpegPrecision,        // samples of other than 8 bits (`detail`: the bits)
  kJpegComponents,       // other than 1, 3 or 4 colour components (`detail`: how many)
  kJpegHeightLater,      // a height of 0 in the frame, given after the first scan (DNL)
  kJpegScans,            // scans coding far more blocks than an encoder's (`detail`: how many scans)
  kPngRgb16Transparent,  // 16-bit RGB with a transparent colour, which Qt's reader decodes wrongly
  kPngChunksTooLarge,    // PNG chunks besides the image data past the bounds libpng keeps to
};

// Whether `fault` is a kind of picture the program does not read, rather
// than damage.
bool UnsupportedKind(PictureFault fault);

// How a JPEG's frame divides its picture into 8 x 8 blocks, and whether its
// decoder keeps the coefficients of the whole image.
struct JpegLayout {
  int components = 0;
  int across[4] = {}, down[4] = {};  // each component's sampling factors
  bool progressive = false;
  // Progressive, or a first scan that codes some components only: the
  // decoder keeps the coefficients of every block until the last scan.
  bool wholeImage = false;
};

// The bytes a JPEG decoder holds besides its image for a picture of `layout`
// and `width` x `height`: the coefficients of every block (64 of 2 bytes), each
// component's blocks rounded up to whole units, where it keeps them; 0 where
// it decodes a row of units at a time.
std::uint64_t JpegDecoderBytes(const JpegLayout& layout, std::uint64_t width, std::uint64_t height);

// What a walk over a picture file found.
struct PictureWalk {
  std::string_view format;  // "JPEG", "PNG", "GIF" or "BMP" when the file starts as one; else empty
  PictureFault fault = PictureFault::kNone;
  int detail = 0;
  // A JPEG's width and height as its frame gives them, where the walk reached it.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegSize;
  // A JPEG's layout, where the walk read its frame whole.
  JpegLayout jpegLayout;
};

// Walks the picture file `fd` of `size` bytes, starting with `head` (its
// first bytes, 64 or all when fewer): a JPEG's segments and scans to its
// end-of-image marker, a PNG's chunks to IEND, a GIF's blocks to the end of
// its first image, a BMP's rows or run-length codes. Reads the file through at
// most once, a window at a time, jumping over what it need not look at; a
// file that cannot be read is found whole (its decoding then reports the
// fault). The rules:
// - JPEG (from its start-of-image marker, stray bytes after it skipped as
//   the decoder skips them): the first frame names a kind Qt's reader takes
//   (baseline, extended or progressive, Huffman or arithmetic coded, 8-bit,
//   1, 3 or 4 components); the walk reaches the end-of-image marker; every
//   component is coded in a scan (a progressive file's in its first DC
//   scan); each scan of a Huffman-coded file holds, in its data bytes
//   alone, two bits for each 8 x 8 block it codes (a sequential scan: a DC
//   code and an end-of-block code at least) or one (a progressive DC scan);
//   and the blocks its scans code, summed, are at most 100 times the image's,
//   the most libjpeg's tools write (the decoder goes over each block of every
//   scan, however few bytes code it).
//   An arithmetic-coded file can code a plain picture in a few bytes, so no
//   count of its data bounds its size.
// - PNG: no chunk runs past the end of the file (a damaged length would have
//   Qt's reader reserve up to 2 GB and read on); a 16-bit RGB picture with a
//   transparent colour (tRNS of 6 bytes before the image data) is a kind the
//   caller does not give Qt's reader, and another tRNS there is damage; the
//   image data are at least 1/1032 of the filtered rows the header
//   declares, deflate's largest ratio, and where they would make 256 times
//   their bytes or more, their codes make them; the chunks besides the
//   image data are within libpng's bounds (platform/pictures/png_bounds.h).
//   A file ending at a chunk's end without IEND is left to the decoder.
// - GIF: the first image's data blocks end before the file does, and their
//   LZW codes, up to the end code, make every pixel of the image; the
//   logical screen exceeds the image by no more than the image's size again
//   or a million pixels.
// - BMP: its pixels start after its headers and colour table and within
//   the file;
//   uncompressed, its last row with the padding after it (Qt's reader
//   reads each row whole, padding and all, and leaves a row it cannot read
//   whole as the memory held, whatever that was); run-length coded, its codes
//   reach the end-of-bitmap code or the last row, every row holds a code, and
//   their runs, blocks of pixels and moves right cover the picture's pixels.
PictureWalk WalkPicture(int fd, std::uint64_t size, std::string_view head);
// The same for a file's bytes read whole.
PictureWalk WalkPicture(std::string_view file);

namespace picture_walk {
class FileBytes;
// The walk over a JPEG file's bytes from its start-of-image marker, for
// WalkPicture (picture_headers_jpeg.cpp).
PictureWalk WalkJpeg(FileBytes& b);
}  // namespace picture_walk

}  // namespace platform
