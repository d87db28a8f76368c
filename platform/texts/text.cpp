/*
 * Converts between CP932 bytes and UTF-8 through Qt's named converters, strictly: a byte that does
 * not decode, or a character with no CP932 form, throws EncodingError rather than passing through
 * replaced. Input that is all ASCII is returned as it is, without a converter. RoundTripsCp932
 * chains both directions and turns any EncodingError into false.
 */
#include "platform/texts/text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

namespace {
// Stateless: each decode or encode call starts afresh, so no partial multibyte sequence carries
// over from an earlier call.
constexpr auto kFlags = QStringConverter::Flag::Stateless;
}

std::string Cp932ToUtf8(std::string_view bytes) {
  // Plain ASCII needs no conversion (0x5C stays a backslash in CP932).
  bool ascii = true;
  for (unsigned char c : bytes) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  // For example "abc" comes back unchanged, even when this Qt has no CP932 converter.
  if (ascii) return std::string(bytes);
  QStringDecoder decoder("CP932", kFlags);
  // isValid is false when this Qt offers no converter under the name "CP932".
  if (!decoder.isValid()) throw EncodingError("Shift_JIS（CP932）の文字コード変換を使えません");
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) throw EncodingError("Shift_JIS（CP932）の文字として読めないバイトがあります");
  QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

std::string Utf8ToCp932(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) return std::string(utf8);
  // The UTF-8 is decoded on its own first, so invalid UTF-8 is reported separately from a
  // character that CP932 cannot hold.
  QStringDecoder fromUtf8(QStringConverter::Utf8, kFlags);
  QString text = fromUtf8.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  if (fromUtf8.hasError()) throw EncodingError("UTF-8 の文字として正しくないバイトがあります");
  QStringEncoder encoder("CP932", kFlags);
  if (!encoder.isValid()) throw EncodingError("Shift_JIS（CP932）の文字コード変換を使えません");
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) throw EncodingError("Shift_JIS（CP932）で表せない文字があります");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool RoundTripsCp932(std::string_view utf8) {
  try {
    // Comparing with the input catches a character that encodes but decodes back as a different
    // one.
    return Cp932ToUtf8(Utf8ToCp932(utf8)) == utf8;
  } catch (const EncodingError&) {
    return false;
  }
}

}  // namespace platform
