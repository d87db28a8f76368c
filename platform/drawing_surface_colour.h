// The colour conversion shared by the sources of the drawing surface
// (drawing_surface.cpp and drawing_surface_files.cpp); not part of its
// interface.
#pragma once

#include <QColor>

#include "common/codes.h"

namespace platform {

// An opaque Qt colour of the surface's colour.
inline QColor ToQColor(common::Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace platform
