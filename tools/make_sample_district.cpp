// Makes the sample district: make_sample_district <base folder> [--width N]
// [--height N] [--buildings N] [--seed N] [--name NAME] [--image .png|.jpg]
// writes <base folder>/<NAME>/初期状態/ (NAME defaults to "SampleData").
#include <QCoreApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/sample_district.h"

namespace {

int Usage() {
  std::cerr << "usage: make_sample_district <base folder> [--width N] [--height N] [--buildings N] [--seed N]"
               " [--name NAME] [--image .png|.jpg]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image plugins are found through it
  if (argc < 2) return Usage();
  tools::SampleOptions options;
  const std::string base = argv[1];
  try {
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      if (i + 1 >= argc) return Usage();
      const std::string value = argv[++i];
      if (arg == "--width")
        options.width = std::stoi(value);
      else if (arg == "--height")
        options.height = std::stoi(value);
      else if (arg == "--buildings")
        options.buildings = std::stoi(value);
      else if (arg == "--seed")
        options.seed = static_cast<std::uint32_t>(std::stoul(value));
      else if (arg == "--name")
        options.dataName = value;
      else if (arg == "--image")
        options.imageType = value;
      else
        return Usage();
    }
    const tools::SampleReport r = tools::MakeSampleDistrict(base, options);
    std::cout << r.stateFolder.string() << ": " << r.buildings << " buildings, " << r.blocks << " blocks";
    if (r.divisionFaults > 0) std::cout << ", " << r.divisionFaults << " buildings without blocks";
    if (r.overflowedCells > 0) std::cout << ", " << r.overflowedCells << " cells with more than ten blocks";
    std::cout << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_sample_district: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
