// Conversions between the UTF-8 strings and paths of the logic and Qt's strings.
#pragma once

#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The size is passed explicitly, so the view needs no terminating NUL and any embedded NUL bytes
// are kept.
inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string ToUtf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// u8string gives the path as UTF-8 on every platform, so the QString does not depend on the
// locale's narrow encoding.
inline QString PathToQString(const std::filesystem::path& path) {
  const std::u8string u8 = path.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), static_cast<qsizetype>(u8.size()));
}

// Building the path from a u8string makes the standard library read the bytes as UTF-8 rather than
// in the current locale's encoding.
inline std::filesystem::path ToPath(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
}

}  // namespace platform
