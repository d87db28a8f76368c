/*
 * FilterNumericKey ignores its arguments and returns a value-initialised KeyDecision.
 */
#include "store/key_filter.h"

namespace store {

KeyDecision FilterNumericKey(std::string_view, int, std::string_view, std::int16_t) { return {}; }

}  // namespace store
