// Makes the sample district: make_sample_district <base folder> [--width N]
// [--height N] [--buildings N] [--seed N] [--name NAME] [--image .png|.jpg]
// [--roads 0|1] writes <base folder>/<NAME>/初期状態/ (NAME defaults to
// "SampleData"), with the road network unless --roads 0.
#include <QCoreApplication>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "tools/command_line.h"
#include "tools/sample_district.h"

namespace {

// The usage goes to standard output when it is asked for and to standard error after a wrong
// command line.
const std::string kUsage =
    "usage: make_sample_district <base folder> [--width N] [--height N] [--buildings N] [--seed N]"
    " [--name NAME] [--image .png|.jpg] [--roads 0|1]\n"
    "Writes the sample district into <base folder>/<NAME>/初期状態 (NAME defaults to SampleData).";

// Prints the message under this tool's name, then the usage, and returns exit code 2 through
// tools::WrongCommandLine.
int Wrong(const std::string& what) { return tools::WrongCommandLine("make_sample_district", what, kUsage); }

// A whole number given for an option, all of the text.
template <class T>
std::optional<T> Whole(const std::string& text) {
  T v{};
  // std::from_chars takes no blanks or leading '+', and takes no '-' for an unsigned type, so "-1"
  // is refused for --seed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Text after the digits leaves `end` short, so "12px" is refused. A value out of range sets
  // `ec`, so "5000000000" for a uint32 is refused too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for in every argument first, so "out --width --help" prints the usage and
  // returns 0.
  if (tools::AsksForHelp(argc, argv)) return tools::PrintUsage(kUsage, true);
  if (argc < 2) return Wrong("no base folder given");
  // The base folder must come first. An option in its place is refused rather than taken as a
  // folder name.
  if (argv[1][0] == '-') return Wrong(std::string("unknown option ") + argv[1]);
  tools::SampleOptions options;
  options.roadNetwork = true;  // the sample beside the programs offers evacuation
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Points at the field one of the three int options fills, so a single parse step below serves
    // all three. It is null for every other option.
    int* number = arg == "--width"       ? &options.width
                  : arg == "--height"    ? &options.height
                  : arg == "--buildings" ? &options.buildings
                                         : nullptr;
    const bool known = number != nullptr || arg == "--seed" || arg == "--name" || arg == "--image" || arg == "--roads";
    if (!known)
      return Wrong(!arg.empty() && arg.front() == '-' ? "unknown option " + arg : "unexpected argument " + arg);
    // Each known option takes the next argument as its value, so an option given last with nothing
    // after it is refused.
    if (i + 1 >= argc) return Wrong(arg + " needs a value");
    const std::string value = argv[++i];
    if (number != nullptr) {
      const auto v = Whole<int>(value);
      if (!v) return Wrong(arg + " needs a whole number, not " + value);
      *number = *v;
    } else if (arg == "--seed") {
      const auto v = Whole<std::uint32_t>(value);
      if (!v) return Wrong(arg + " needs a whole number, not " + value);
      options.seed = *v;
    } else if (arg == "--name") {
      options.dataName = value;
    } else if (arg == "--image") {
      options.imageType = value;
    } else if (value == "0" || value == "1") {
      options.roadNetwork = value == "1";
    } else {
      return Wrong("--roads takes 0 or 1");
    }
  }
  // The application object is made only after the command line is accepted.
  QCoreApplication app(argc, argv);  // image plugins are found through it
  const std::string base = argv[1];
  try {
    // Any exception from making the district, such as a bad name or a failed write, ends the tool
    // with exit code 1.
    const tools::SampleReport r = tools::MakeSampleDistrict(base, options);
    std::cout << r.stateFolder.string() << ": " << r.buildings << " buildings, " << r.blocks << " blocks";
    if (r.divisionFaults > 0) std::cout << ", " << r.divisionFaults << " buildings without blocks";
    if (r.intersections > 0) std::cout << ", " << r.intersections << " intersections, " << r.roads << " roads";
    if (r.overflowedCells > 0) std::cout << ", " << r.overflowedCells << " cells with more than ten blocks";
    std::cout << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_sample_district: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
