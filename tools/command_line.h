// The command line of the small tools: "--help" or "-h" prints the usage and
// ends the tool with 0; an option the tool does not know, or a wrong number of
// arguments, prints what is wrong and the usage and ends it with 2, before
// anything is written.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

inline constexpr int kWrongCommandLine = 2;

inline bool IsHelpOption(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// True when some argument asks for the usage.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (IsHelpOption(argv[i])) return true;
  return false;
}

// Prints the usage to standard output (asked for) or to standard error (after
// a wrong command line) and gives the exit code for each case.
inline int PrintUsage(const std::string& usage, bool asked) {
  (asked ? std::cout : std::cerr) << usage << "\n";
  return asked ? 0 : kWrongCommandLine;
}

// Reports a wrong command line with the usage; gives the exit code.
inline int WrongCommandLine(const std::string& tool, const std::string& what, const std::string& usage) {
  std::cerr << tool << ": " << what << "\n";
  return PrintUsage(usage, false);
}

// The arguments of a tool that takes exactly `count` of them and no option:
// empty when the tool is to end, with `exitCode` set.
inline std::optional<std::vector<std::string>> PlainArguments(int argc, char** argv, std::size_t count,
                                                              const std::string& tool, const std::string& usage,
                                                              int& exitCode) {
  if (AsksForHelp(argc, argv)) {
    exitCode = PrintUsage(usage, true);
    return std::nullopt;
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && arg.front() == '-') {
      exitCode = WrongCommandLine(tool, "unknown option " + arg, usage);
      return std::nullopt;
    }
    args.push_back(arg);
  }
  if (args.size() != count) {
    exitCode = WrongCommandLine(tool, "wrong number of arguments", usage);
    return std::nullopt;
  }
  return args;
}

}  // namespace tools
