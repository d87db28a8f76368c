// Feeds arbitrary bytes to the Petri-net readers. Byte 0 picks the reader:
// 0 the net (the ".Sdata" text, a NUL byte, the ".Ndata" text), 1 to 5 the side
// files (transition analysis, households, shelters, obstructions, danger
// zones). A read may fail only with store::DataFileError; what reads must
// write, and the written text must read back and write again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "petri/net_files.h"
#include "petri/side_files.h"
#include "store/data_files.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void FuzzNet(std::string_view input) {
  const std::size_t split = input.find('\0');
  const std::string_view sdata = input.substr(0, split);
  const std::string_view ndata = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  store::PetriNet net;
  try {
    petri::ParseNet(net, sdata, "fuzz.Sdata", ndata, "fuzz.Ndata");
  } catch (const store::DataFileError&) {
    return;
  }
  const std::string s1 = petri::FormatSdata(net);
  const std::string n1 = petri::FormatNdata(net);
  store::PetriNet again;
  petri::ParseNet(again, s1, "again.Sdata", n1, "again.Ndata");  // must not throw
  Check(petri::FormatSdata(again) == s1);
  Check(petri::FormatNdata(again) == n1);
}

void FuzzSide(petri::SideFile kind, std::string_view bytes) {
  store::PetriSideTables tables;
  store::PetriNet net;
  try {
    if (!petri::ParseSideFile(kind, bytes, "fuzz.csv", tables)) return;
  } catch (const store::DataFileError&) {
    return;
  }
  std::string first;
  try {
    first = petri::FormatSideFile(kind, tables, net, 10, 2, "fuzz.csv");
  } catch (const store::DataFileError&) {
    return;  // a value that reads but cannot be written (a time too large for the text form)
  }
  store::PetriSideTables again;
  Check(petri::ParseSideFile(kind, first, "again.csv", again));
  Check(petri::FormatSideFile(kind, again, net, 10, 2, "again.csv") == first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int which = data[0] % 6;
  if (which == 0) {
    FuzzNet(input);
  } else {
    FuzzSide(static_cast<petri::SideFile>(which - 1), input);
  }
  return 0;
}
