// The decoding of a PNG file's rows for the PNG reader (platform/pictures/png_reading.h):
// the deflate stream inflated into a ring of rows on the calling thread while
// workers check the stream, undo the row filters and copy the rows into the
// image. Only the reader's own sources use this header.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pictures/png_kinds.h"
#include "platform/pictures/png_tuning.h"

namespace platform::png {

// Decodes the deflate stream in `pieces` (the IDAT chunks' data, the first
// `skip` bytes of the first being the zlib header) into `image`, made for
// header `h` and layout `layout`, with `threads` workers besides the caller.
// Returns the Adler-32 checksum of the rows and, in `trailer`, the bytes after
// the deflate stream; nothing when the stream or a row is amiss.
std::optional<std::uint32_t> DecodeRows(const Header& h, const Layout& layout, QImage& image,
                                        const PngReadingTuning& tuning, const std::vector<std::string_view>& pieces,
                                        std::size_t skip, std::string& trailer, int threads);

}  // namespace platform::png
