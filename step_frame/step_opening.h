// What the steps of the data program share in reading their files: the rule
// by which steps 5 to 7 read the files they need, within their opening
// (store::OpenAndRead, store/opening.h), and the texts that tell of a file
// missing or unreadable.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "common/codes.h"
#include "store/data_files.h"
#include "store/data_store.h"

namespace step_frame {

// "　<name>ファイルが見つかりません！　": a file a step needs is not there.
std::string MissingFileText(const std::string& name);
// "　<name>ファイルが読み込めません！　" and the reason on a line of its own.
std::string UnreadableFileText(const std::string& name, const store::DataFileError& e);

// Within a step's read: the files of `codes`, in that order, each of which
// must be in the state folder of `s`, read by the one rule the steps share
// (the buildings and the blocks while the store holds none, the mesh layout
// while the mesh width is 0, the mesh properties always; any other file is
// only looked for). The first that is missing or cannot be read ends it, and
// what the user is to be told of it comes back.
std::optional<std::string> ReadRequiredFiles(store::DataStore& s, std::initializer_list<common::DataFileCode> codes);

}  // namespace step_frame
