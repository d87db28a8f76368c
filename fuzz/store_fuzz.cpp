// Feeds arbitrary bytes to the reader of every file code. A read may fail only
// with store::DataFileError; a file that reads must write, read back to the
// same tables and write again to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_input.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "store/table_files.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path base = fs::temp_directory_path() / ("varmo_store_fuzz_" + std::to_string(::getpid()));
    fs::path state = base / "Sample" / "初期状態";
    fs::create_directories(state);
    return state;
  }();
  return folder;
}

void Put(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Prepare(store::DataStore& s, std::uint8_t shape) {
  s.StateFolder = Folder();
  s.StatusFilePath = Folder() / "データ作成状況.csv";
  store_fuzz::PrepareStore(s, shape);
}

// Reads the file of `code` into `s` and writes it back: the data program's way,
// or for codes 1 to 8 with `simulator` set, the simulator's (no rounding of the
// shares, the check column of "メッシュ＿ブロック.csv" written as "False").
void Load(store::DataStore& s, int code, bool simulator) {
  if (simulator) {
    store::LoadTableFile(Folder(), common::ToDataFileCode(code), s, store::FormatOptions::Simulator());
  } else {
    store::LoadDataFile(s, common::ToDataFileCode(code));
  }
}
void Write(store::DataStore& s, int code, bool simulator) {
  if (simulator) {
    store::WriteTableFile(Folder(), common::ToDataFileCode(code), s, store::FormatOptions::Simulator());
  } else {
    store::WriteDataFile(s, common::ToDataFileCode(code));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int code = store_fuzz::kCodes[data[0] % store_fuzz::kCodeCount];
  const std::uint8_t shape = data[1];
  const bool simulator = store_fuzz::SimulatorOptions(shape) && code >= 1 && code <= 8;
  const fs::path file = store::DataFilePath(Folder(), common::ToDataFileCode(code));
  Put(file, data + 2, size - 2);

  store::DataStore s;
  Prepare(s, shape);
  try {
    Load(s, code, simulator);
  } catch (const store::DataFileError&) {
    return 0;
  }
  // What was read writes, reads back the same and writes the same bytes again.
  try {
    Write(s, code, simulator);
  } catch (const store::DataFileError&) {
    return 0;  // texts the format cannot hold (a quote inside an unquoted field)
  }
  const std::string first = Get(file);
  store::DataStore again;
  Prepare(again, shape);
  Load(again, code, simulator);  // must not throw
  Write(again, code, simulator);
  if (Get(file) != first) std::abort();
  return 0;
}
