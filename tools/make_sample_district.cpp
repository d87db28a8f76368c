// Makes the sample district: make_sample_district <base folder> [--width N]
// [--height N] [--buildings N] [--seed N] [--name NAME] [--image .png|.jpg]
// [--roads 0|1] writes <base folder>/<NAME>/初期状態/ (NAME defaults to
// "SampleData"), with the road network unless --roads 0.
#include <QCoreApplication>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/sample_district.h"

namespace {

int Usage() {
  std::cerr << "usage: make_sample_district <base folder> [--width N] [--height N] [--buildings N] [--seed N]"
               " [--name NAME] [--image .png|.jpg] [--roads 0|1]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // image plugins are found through it
  if (argc < 2) return Usage();
  tools::SampleOptions options;
  options.roadNetwork = true;  // the sample beside the programs offers evacuation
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
      else if (arg == "--roads" && (value == "0" || value == "1"))
        options.roadNetwork = value == "1";
      else
        return Usage();
    }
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
