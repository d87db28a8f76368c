// Pixels held once for a background picture and for the image drawn over it.
//
// A surface shows its background picture with the map drawn over it. A copy
// of the picture for the drawing would double the memory of the largest
// pictures (a gigabyte each), while the map's shapes cover only part of it.
// So the picture's pixels lie in a memory file of the system (memfd): the
// picture maps them shared, and the image drawn on maps them privately, so
// that the system copies a page (4 KB) of them only when something is drawn
// on it. Clearing that image gives back the pages drawn on.
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>

namespace platform {

// Whether a picture of `bytes` bytes of pixels is held in a memory file. A
// smaller one (below 256 MB) is copied for the drawing: the two fit within
// the room the picture limit leaves the program (300 MB), and clearing that
// copy rewrites memory it holds already, where the pages of a memory file's
// copy come back one fault at a time as the map is drawn again.
bool WorthSharing(std::uint64_t bytes);
// For tests: pictures of `bytes` bytes or more are held in a memory file.
// Returns the bound set before.
std::uint64_t SetSharedPixelsFrom(std::uint64_t bytes);

// A new image of `size`, `format` and `bytesPerLine` over a memory file, or a
// null image when the system gives none. Its pages read as zero until
// written. `everyPixelWritten`: the caller writes every pixel at once, so all
// pages are made in one go, which costs less than a fault for each.
QImage SharedPixelsImage(QSize size, QImage::Format format, std::size_t bytesPerLine, bool everyPixelWritten);

// Gives `to` everything of `from` besides its pixels: resolution, offset,
// colour space, texts.
void CopyImageSettings(const QImage& from, QImage& to);

// Whether `image` is one made by SharedPixelsImage() (or shares its data).
bool HasSharedPixels(const QImage& image);

// An image of the pixels of `picture` (HasSharedPixels) that holds only the
// pages written to it: each is copied at its first write. Writing to it
// leaves `picture` as it is. A null image when the system maps none.
QImage DrawnCopy(const QImage& picture);

// Brings `copy`, a DrawnCopy() of `picture` whose data no other image shares,
// back to the pixels of `picture`, giving back the pages written to it.
// False (and `copy` unchanged) when `copy` is no such image.
bool RevertDrawnCopy(QImage& copy, const QImage& picture);

// Drops this process's view of the pages of `image` (HasSharedPixels): they
// stay in the memory file and come back at the next read. The process's
// resident memory counts a page once for each view of it, so a picture read
// through its drawn copy would be counted twice without this.
void ForgetSharedView(const QImage& image);

// Gives back to the system the pages that lie wholly within rows
// [top, bottom) of `image`: they read as zero afterwards. For an image whose
// rows were copied elsewhere and that is dropped after; its data must be
// heap or mapped memory of its own, shared with no other image.
void GiveBackRows(QImage& image, int top, int bottom);

}  // namespace platform
