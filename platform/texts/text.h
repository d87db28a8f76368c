// Shift_JIS (CP932) text, as the Windows programs wrote it: strict both ways.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/error.h"

namespace platform {

// A byte sequence that does not decode, or a character with no CP932 form.
class EncodingError : public common::Error {
 public:
  using common::Error::Error;
};

// CP932 bytes to UTF-8. Throws EncodingError on bytes that do not decode.
std::string Cp932ToUtf8(std::string_view bytes);

// UTF-8 to CP932 bytes. Throws EncodingError on a character without a CP932
// form (for example U+301C) or on invalid UTF-8.
std::string Utf8ToCp932(std::string_view utf8);

// True when the UTF-8 text survives CP932 unchanged (encodes and decodes back).
bool RoundTripsCp932(std::string_view utf8);

}  // namespace platform
