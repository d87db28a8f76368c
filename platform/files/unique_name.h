// Names no other writer picks, for temporary files and work folders beside the
// files they replace: "<pid><sep><serial><sep><random>". The process id lets a
// later process tell the leftovers of a writer that died (its process is gone);
// the serial keeps apart the names of one process, its threads included; the
// random part keeps apart a process that got the pid of an earlier one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

// A new suffix "<pid><sep><serial><sep><random>" of this process.
std::string UniqueSuffix(char separator);

// The process id of `text` when it is exactly one suffix made by
// UniqueSuffix(separator) (three groups of digits, a valid process id first);
// 0 for any other text.
pid_t UniqueSuffixOwner(std::string_view text, char separator);

}  // namespace platform
