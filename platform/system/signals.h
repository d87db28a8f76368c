// Process-wide signal settings both programs make at start-up.
#pragma once

namespace platform {

// Ignores SIGXFSZ, so a write beyond the process's file-size limit fails with
// EFBIG (reported by the file writers as a failed write, the previous file
// kept) instead of ending the program. Call once at the start of main.
void IgnoreFileSizeSignal();

}  // namespace platform
