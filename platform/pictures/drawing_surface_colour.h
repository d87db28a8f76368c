// The colour conversion shared by the drawing surface's sources and the
// picture box that shows a surface; not part of their interfaces.
#pragma once

#include <QColor>

#include "common/codes.h"

namespace platform {

// An opaque Qt colour of the surface's colour.
inline QColor ToQColor(common::Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace platform
