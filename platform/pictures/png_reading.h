// A fast reader for the kinds of PNG file a district's plan is saved in:
// RGB and RGBA of 8 or 16 bits a sample, palette (1, 2, 4 or 8 bits), grey
// (1 to 16 bits) and grey with alpha; with transparent palette entries, a
// transparent grey or a transparent colour (tRNS); not interlaced
// (platform/pictures/png_kinds.cpp has the table of the kinds). The ancillary chunks
// the tools write besides (gamma, chromaticities, ICC profile, background
// colour, time, texts and others) are read past, and what Qt's reader takes
// from them to the image (the colour space, the texts, the offset) is taken
// here too, within the bounds libpng sets on such chunks; no other chunk is
// copied.
// A district's background picture is such a file, and at 100,000 buildings
// it decodes to up to 190 MB: Qt's reader takes a third of a second or more
// for it, row after row on one thread. This one inflates on the calling
// thread while other threads check the stream, undo the row filters and fill
// the image.
//
// Whatever it does not take as it is (another kind, a chunk it does not
// know, a bad checksum, a stream that ends early or runs on) it leaves to the
// caller, which decodes the file with Qt's reader: that gives the picture, or
// says what is wrong with the file. For a file it takes, the image is the one
// Qt's reader gives: the same format (RGB32, ARGB32, Indexed8, Mono,
// Grayscale8, Grayscale16, RGBX64 or RGBA64, as Qt's reader chooses for the
// kind), colour table, pixels, resolution, colour space and texts. But for
// one kind, which Qt's reader (6.4) gets wrong: 16-bit RGB with a
// transparent colour, of which it makes an RGBA64 image but fills its rows
// with 6 bytes a pixel, the pixels shifted and the end of each row left as
// the memory had it. This reader gives the RGBA64 image of the colours as
// stored, of alpha 0xffff but where all three samples equal the transparent
// colour's in all 16 bits, there of alpha 0: as Qt's reader does 16-bit grey
// with a transparent grey.
#pragma once

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pictures/png_tuning.h"

namespace platform {

// The number of bytes of a PNG file that PlainPngHeader() looks at.
inline constexpr std::size_t kPngHeaderBytes = 8 + 8 + 13 + 4;

// The longest side of a PNG picture Qt's reader opens (the PNG library under
// it refuses a longer one), and so the longest this program opens.
inline constexpr std::uint32_t kPngLongestSide = 1'000'000;

// The width and height the header of a PNG file gives (its first
// kPngHeaderBytes), or nothing when `head` does not start with a PNG
// signature and a well-formed IHDR chunk (its checksum holding). The size may be any a header can
// hold, however large.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PngSize> PngHeaderSize(std::string_view head);

// Whether the first kPngHeaderBytes of a file (fewer when the file is
// shorter) start a PNG of a kind DecodePlainPng() reads, whose decoded image
// takes at most `limitBytes` as Qt's reader counts it (4 bytes a pixel, 8 for
// 16-bit samples): so the caller reads the whole file only when it is worth
// it.
bool PlainPngHeader(std::string_view head, std::uint64_t limitBytes);

// The part of the PNG file `bytes` from which Qt's reader takes the size and
// the format of its image: the file up to its first image data chunk's length
// and type, but for the ancillary chunks (ReadPast in png_reading.cpp) other
// than tRNS and pHYs. A reader asked for the header alone reads this instead
// of the file, so that a text or profile of megabytes costs it nothing (Qt's
// reader turns every text it reads into a description). Nothing when the
// chunks run past the file's end or lead to no image data, or more than
// 64 KB of them are kept.
std::optional<std::string> PngHeaderPart(std::string_view bytes);

// The image of the PNG file `bytes`, or a null image when the file is not of
// a kind this reader takes, its image would take more than `limitBytes`, or
// anything in it is amiss.
QImage DecodePlainPng(std::string_view bytes, std::uint64_t limitBytes, const PngReadingTuning& tuning = {});

}  // namespace platform
