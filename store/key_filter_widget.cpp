/*
 * DropNumericKey ignores the field, the key and the text and returns false.
 */
#include "store/key_filter_widget.h"

namespace store {

bool DropNumericKey(const QLineEdit&, const QKeyEvent&, std::string_view) { return false; }

}  // namespace store
