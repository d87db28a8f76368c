// Why a background picture cannot be opened, in the user's words, for the
// opening of pictures (drawing_surface_files.cpp): the refusals told before
// anything is decoded, and the reason Qt's reader could not read a picture.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pictures/picture_headers.h"

namespace platform {

// Largest decoded picture an opening accepts, in megabytes: about 16000 x
// 16000 pixels, well above any district map, yet no file can make the box ask
// for more memory than that.
inline constexpr int kPictureLimitMb = 1024;

// The bytes Qt's reader counts against its allocation limit for an image of
// `width` x `height` pixels of `depth` bits (rows padded to 4 bytes); nothing
// when QImage cannot hold so wide an image at all.
std::optional<std::uint64_t> ImageBytes(std::uint64_t width, std::uint64_t height, int depth);

// The format Qt's reader `reader` names for its picture, or nothing: for a
// file its reader cannot read the header of (a lossless JPEG, say), the
// value it gives is no format at all.
std::optional<QImage::Format> NamedFormat(const QImageReader& reader);

// The reason given for a picture of the format `format` (as Qt's reader
// names it; empty when it names none) whose data are damaged or cut short.
std::string Damaged(const std::string& format);

// Why `reader` could not read the picture of `file`, whose walk found `walk`.
std::string UnreadableReason(const QImageReader& reader, QIODevice& file, const PictureWalk& walk);

// Refuses the picture of `device`, whose first bytes are `head` and whose
// walk found `walk`, before anything is decoded: a kind Qt's readers here
// cannot read, a picture too large to open (from its header), and one whose
// data end early or cannot fill it. Throws FileError, `cannot` followed by
// the reason.
void RefuseBeforeDecoding(QIODevice& device, std::string_view head, const PictureWalk& walk, const std::string& cannot);

}  // namespace platform
