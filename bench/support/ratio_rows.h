// Rows of "action against its floor" for the data benchmarks: every sample
// times the action and its floor back to back, so a load change on the
// machine touches both alike. After the run each row is printed as one
// Markdown table line with min / median / max of the action, the floor and
// their ratio, and of the page faults the action took where they were counted
// (the rows of first actions); a row of a first action may have a second
// floor, the same floor made once more in the process, printed in a table of
// their own with both ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bench_rows {

struct Sample {
  double action = 0;   // seconds
  double floor = 0;    // seconds
  double faults = -1;  // page faults of the action; -1: not counted
  double again = -1;   // seconds of the floor made a second time in the process; -1: not made
};

inline std::map<std::string, std::vector<Sample>>& Rows() {
  static std::map<std::string, std::vector<Sample>> rows;
  return rows;
}

inline void Add(const std::string& row, double actionSeconds, double floorSeconds, double faults = -1) {
  Rows()[row].push_back({actionSeconds, floorSeconds, faults});
}

// A row of a first action of a process with two floors: the floor made first
// in the process, after the action, and made once more (the first large
// write of a process can cost several times the next on a virtual machine).
inline void AddTwoFloors(const std::string& row, double actionSeconds, double firstSeconds, double againSeconds,
                         double faults) {
  Rows()[row].push_back({actionSeconds, firstSeconds, faults, againSeconds});
}

// Seconds taken by f().
template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string MinMedianMax(std::vector<double> v, const char* format) {
  std::sort(v.begin(), v.end());
  char text[128];
  std::snprintf(text, sizeof text, "%s / %s / %s", format, format, format);
  char out[160];
  std::snprintf(out, sizeof out, text, v.front(), v[v.size() / 2], v.back());
  return out;
}

// Whether every sample of a row has its floor made a second time.
inline bool TwoFloors(const std::vector<Sample>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.again >= 0; });
}

// Prints the table (one line per row), then that of the rows with two floors,
// with the current load average.
inline void Print() {
  bool oneFloor = false, twoFloors = false;
  for (const auto& [row, samples] : Rows()) (TwoFloors(samples) ? twoFloors : oneFloor) = true;
  if (oneFloor) {
    std::printf(
        "\n| action | samples | action s (min / median / max) | page faults (min / median / max) | "
        "floor s (min / median / max) | ratio (min / median / max) |\n|---|---|---|---|---|---|\n");
  }
  for (const auto& [row, samples] : Rows()) {
    if (TwoFloors(samples)) continue;
    std::vector<double> action, floor, ratio, faults;
    for (const Sample& s : samples) {
      action.push_back(s.action);
      floor.push_back(s.floor);
      ratio.push_back(s.floor > 0 ? s.action / s.floor : 0);
      if (s.faults >= 0) faults.push_back(s.faults);
    }
    const std::string counted = faults.size() == samples.size() ? MinMedianMax(faults, "%.0f") : "-";
    std::printf("| %s | %zu | %s | %s | %s | %s |\n", row.c_str(), samples.size(), MinMedianMax(action, "%.3f").c_str(),
                counted.c_str(), MinMedianMax(floor, "%.3f").c_str(), MinMedianMax(ratio, "%.2f").c_str());
  }
  if (twoFloors) {
    std::printf(
        "\n| action | samples | action s (min / median / max) | page faults (min / median / max) | "
        "floor made first in the process s (min / median / max) | ratio to it (min / median / max) | "
        "floor made again s (min / median / max) | ratio to it (min / median / max) |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (const auto& [row, samples] : Rows()) {
      if (!TwoFloors(samples)) continue;
      std::vector<double> action, first, firstRatio, again, againRatio, faults;
      for (const Sample& s : samples) {
        action.push_back(s.action);
        first.push_back(s.floor);
        firstRatio.push_back(s.floor > 0 ? s.action / s.floor : 0);
        again.push_back(s.again);
        againRatio.push_back(s.again > 0 ? s.action / s.again : 0);
        if (s.faults >= 0) faults.push_back(s.faults);
      }
      const std::string counted = faults.size() == samples.size() ? MinMedianMax(faults, "%.0f") : "-";
      std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s |\n", row.c_str(), samples.size(),
                  MinMedianMax(action, "%.3f").c_str(), counted.c_str(), MinMedianMax(first, "%.3f").c_str(),
                  MinMedianMax(firstRatio, "%.2f").c_str(), MinMedianMax(again, "%.3f").c_str(),
                  MinMedianMax(againRatio, "%.2f").c_str());
    }
  }
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char load[128] = {};
    if (std::fgets(load, sizeof load, f)) std::printf("load average: %s", load);
    std::fclose(f);
  }
}

// The body of a data benchmark's main: runs the benchmarks the command line
// names, prints the table and removes `workFolder` (when not empty), the
// folder the benchmarks made their districts in.
inline int RunAndPrint(int argc, char** argv, const std::filesystem::path& workFolder = {}) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Print();
  benchmark::Shutdown();
  if (!workFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(workFolder, ec);
  }
  return 0;
}

}  // namespace bench_rows
