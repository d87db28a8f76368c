// What the first bytes of the picture files Qt's readers take say about
// them, and whether a file ends before its picture data does. Qt's JPEG,
// GIF and BMP readers take a file cut short without a word: they fill the
// missing part (grey, or the background) and report success. A file whose
// data end early is found here, before it is decoded, so it is refused as a
// damaged one is.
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
};
std::optional<BmpHeader> ReadBmpHeader(std::string_view head);

// The width and height of a GIF file's logical screen, the size of the image
// Qt's reader makes of it; nothing when `head` does not start a GIF file.
struct GifScreen {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<GifScreen> ReadGifScreen(std::string_view head);

// The name of the format ("JPEG", "GIF" or "BMP") of the file `fd`, of `size`
// bytes and starting with `head`, when its data end early: a JPEG without
// its end-of-image marker (bytes after that marker do not matter), a GIF
// whose first image's data blocks are cut, a BMP shorter than its rows of
// pixels or whose run-length data end before the picture's end. Empty for a
// whole file, for any other format and for a file that cannot be read (the
// decoding then reports the fault). Reads the file through once, a window at a
// time, jumping over what it need not look at.
std::string_view FormatEndingEarly(int fd, std::uint64_t size, std::string_view head);
// The same for a file's bytes read whole.
std::string_view FormatEndingEarly(std::string_view file);

}  // namespace platform
