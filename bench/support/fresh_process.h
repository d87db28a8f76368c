// The first action of its kind in a process, as a user meets it: the
// benchmark program runs itself again, once per sample, with arguments that
// name the one action to time. The new process prints its figures on one line
// of its standard output, which the caller reads back.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/number.h"

namespace bench_support {

// The text in single quotes for the shell, each quote in it written as '\''.
inline std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out.append("'\\''");
    else
      out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

// Runs this program anew with `args` and returns the numbers of the last line
// it printed. Ends the benchmark with a message when the run fails.
inline std::vector<double> FreshRun(const std::vector<std::string>& args) {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) std::abort();
  std::string command = ShellQuoted(std::string(self, static_cast<std::size_t>(n)));
  for (const std::string& a : args) {
    command.push_back(' ');
    command.append(ShellQuoted(a));
  }
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) std::abort();
  std::string last, line;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      if (line.size() > 1) last = line;
      line.clear();
    }
  }
  if (!line.empty()) last = line;
  if (::pclose(pipe) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  // Read through the number module: the child wrote them so, whatever the
  // C locale of either process.
  std::vector<double> numbers;
  std::string_view rest = last;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    if (const auto v = common::ParseNumber(rest.substr(0, end))) numbers.push_back(*v);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return numbers;
}

// The page faults the process has taken so far that needed no disk read, on
// all its threads: each is a fresh page the system supplied. Their number does
// not depend on the machine's load; what each costs does, from a fraction of a
// microsecond to tens of microseconds on a busy virtual machine.
inline double MinorFaults() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_minflt);
}

// The time a user takes between the start of a program and the first heavy
// action (a press in its first window); the process settles meanwhile.
inline void UsersPause() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

// Prints the figures of a fresh run for FreshRun to read.
inline void PrintFigures(const std::vector<double>& figures) {
  // Through the number module: a program that took the user's C locale
  // would otherwise write a decimal comma.
  std::string line;
  for (double v : figures) line += common::FormatNumber(v) + " ";
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace bench_support
