/*
 * Works out the program's folder once, when a ProgramFolder is built, from the target of the
 * executable's link, falling back in turn when that gives no folder.
 */
#include "platform/services/program_folder.h"

#include <QCoreApplication>
#include <system_error>

#include "platform/texts/qt_text.h"

namespace platform {

ProgramFolder::ProgramFolder() : path_(OfRunningExecutable()) {}

std::filesystem::path ProgramFolder::OfRunningExecutable() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path();
  if (QCoreApplication::instance() != nullptr) return ToPath(QCoreApplication::applicationDirPath());
  // An empty path when even the current folder cannot be read.
  return std::filesystem::current_path(ec);
}

}  // namespace platform
