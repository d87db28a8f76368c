// The new-state-name dialog's rules: the name it proposes and when its
// "決定" may be pressed.
#pragma once

#include <filesystem>
#include <string>

namespace data_change {

// "変更" followed by the smallest n >= 1 for which nothing (folder or file)
// named so exists in <baseFolder>/<dataName>.
std::string ProposeStateName(const std::filesystem::path& baseFolder, const std::string& dataName);

// "決定" is enabled exactly when the text is not empty and holds none of
// \ / : * ? < > | (blanks around the name do not matter to this).
bool StateNameAccepted(const std::string& text);

}  // namespace data_change
