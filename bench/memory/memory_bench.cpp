// What each program holds after a large state and then a small one, and how
// fast a large state opens again, with the allocator settings of both mains
// (platform::KeepFreedMemory, and the memory given back when a state is closed
// or replaced) against the C library's defaults.
//
// Every figure comes from a new process that runs this program again with the
// case to measure: the resident memory (VmRSS) after the last action, and the
// time of the repeated action with the page faults it took (the fresh pages
// the system supplied: their count does not depend on the machine, their cost
// does, from a fraction of a microsecond to about 10 us a page). The cases, on sample districts of 100,000 and
// 1,000 buildings (see MakeDistrict):
//   simulator: open 100 k, then 1 k from the other-data menu -> memory;
//              open 100 k, then reset it twice (the same state again) -> the
//              time of each reset;
//              read 100 k into a model three times, as the load does before
//              the map is drawn -> the time of the second and third read;
//   data program: open the 100 k data set and steps 4 and 5 twice, then the
//              1 k data set and its steps 4 and 5 -> memory;
//              the same without the 1 k data set -> the time of each step 5.
// Each in three kinds of process: as the programs are (KeepFreedMemory, and
// the memory given back when a state is closed or replaced), with the settings
// but nothing given back, and with the C library's defaults. Prints one
// Markdown table with the load average beside each figure.
//   memory_bench [samples]      (default 3)
#include <dlfcn.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/fresh_process.h"
#include "bench/support/unattended.h"
#include "common/number.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/services.h"
#include "platform/system/memory.h"
#include "simulator/scenario/loader.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "store/data_store.h"
#include "tools/sample_district.h"
#include "wizard/ui/program.h"
#include "wizard/ui/step_windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLarge = 100000;
constexpr int kSmall = 1000;

fs::path StatusOf(const fs::path& base, int buildings) {
  return base / "Data" / ("D" + std::to_string(buildings)) / "初期状態" / "データ作成状況.csv";
}

// A sample district with its street network: 100 k on 7920 x 5940 pixels (a
// 188 MB picture, the large district of the drawing benchmark), 1 k at the
// same density.
void MakeDistrict(const fs::path& base, int buildings) {
  tools::SampleOptions o;
  const double scale = std::sqrt(buildings / 100000.0);
  o.width = static_cast<int>(std::lround(7920 * scale));
  o.height = static_cast<int>(std::lround(5940 * scale));
  o.buildings = buildings;
  o.roadNetwork = true;
  o.dataName = "D" + std::to_string(buildings);
  const tools::SampleReport r = tools::MakeSampleDistrict(base / "Data", o);
  std::cerr << "district: " << r.buildings << " buildings, " << r.blocks << " blocks\n";
}

double ResidentMegabytes() { return static_cast<double>(platform::ResidentBytes()) / (1024.0 * 1024.0); }

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Appends the faults that `f` took to `faults` and returns its seconds.
template <class F>
double Counted(std::vector<double>& faults, F&& f) {
  const double before = bench_support::MinorFaults();
  const double seconds = Seconds(std::forward<F>(f));
  faults.push_back(bench_support::MinorFaults() - before);
  return seconds;
}

// ---- the simulator ----

// Opens the large state; then either the small one from the other-data menu,
// or the large one twice again by a reset. Gives the memory after the last
// load and the times of the resets.
std::vector<double> Simulator(const fs::path& base, bool reopen) {
  const fs::path large = StatusOf(base, kLarge);
  bench_support::OkPrompter prompter;
  bench_support::NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  const platform::ProgramFolder programFolder(base);
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, {}};
  simulator::Model model;
  varmo::Form1 form(model, services);
  form.Startup(large.string());
  if (!form.DataShown()) std::abort();
  std::vector<double> seconds, faults;
  if (reopen) {
    for (int k = 0; k < 2; ++k) seconds.push_back(Counted(faults, [&] { form.Menu_Edit_Reset_Click(); }));
  } else {
    const fs::path small = StatusOf(base, kSmall).parent_path().parent_path();
    const auto& list = model.DataFolderList;
    const auto it = std::find(list.begin(), list.end(), small);
    if (it == list.end()) std::abort();
    form.Menu_File_Others_Click(static_cast<int>(it - list.begin()) + 1);
  }
  if (!form.DataShown()) std::abort();
  QApplication::processEvents();
  seconds.insert(seconds.begin(), ResidentMegabytes());
  seconds.insert(seconds.end(), faults.begin(), faults.end());
  return seconds;
}

// Reads the large state into a model three times, as the simulator's load
// does before it draws. Gives the memory after the last read and the times of
// the second and third.
std::vector<double> SimulatorRead(const fs::path& base) {
  const fs::path large = StatusOf(base, kLarge);
  simulator::Model model;
  std::vector<double> seconds, faults;
  for (int k = 0; k < 3; ++k) {
    const double s = Counted(faults, [&] {
      if (!simulator::LoadDataFolder(model, large).Succeeded()) std::abort();
    });
    if (k > 0) seconds.push_back(s);
  }
  seconds.insert(seconds.begin(), ResidentMegabytes());
  seconds.insert(seconds.end(), faults.begin() + 1, faults.end());
  return seconds;
}

// ---- the data program ----

// Shows each step window as the program does and closes it at once, timing
// its opening (the window made and loaded).
class OpenAndClose : public platform::Navigator {
 public:
  void ShowModal(const std::string& name, const platform::WindowFactory& make, QWidget*) override {
    std::unique_ptr<QWidget> window;
    std::vector<double> faults;
    const double seconds = Counted(faults, [&] { window = make(); });
    window->show();
    QApplication::processEvents();
    if (name == "Form5") {
      step5Seconds = seconds;
      step5Faults.push_back(faults.back());
    }
  }
  void Show(const std::string&, const platform::WindowFactory&) override {}
  void Close(QWidget*) override {}
  void Quit() override {}
  double step5Seconds = 0;
  std::vector<double> step5Faults;
};

// Opens the large data set (the program opens its current step) and steps 4
// and 5 twice; then, for the memory, the small data set and its steps 4 and 5.
// Gives the memory after the last window closed and the times of the large
// data set's two openings of step 5.
std::vector<double> DataProgram(const fs::path& base, bool small) {
  bench_support::OkPrompter prompter;
  bench_support::NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  OpenAndClose navigator;
  const platform::ProgramFolder programFolder(base);
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, platform::EventLoopYield()};
  store::DataStore store;
  varmodata::Program program(store, services, [] {});
  varmodata::RegisterStepWindows(program);
  auto openDataSet = [&](int buildings) {
    store.StatusFilePath = StatusOf(base, buildings);
    program.LoadStartScreen();
    if (store.StateFolder.empty()) std::abort();
  };
  std::vector<double> figures{0};
  openDataSet(kLarge);
  for (int k = 0; k < 2; ++k) {
    program.OpenStep(4);
    program.OpenStep(5);
    figures.push_back(navigator.step5Seconds);
  }
  if (small) {
    openDataSet(kSmall);
    program.OpenStep(4);
    program.OpenStep(5);
  }
  QApplication::processEvents();
  figures[0] = ResidentMegabytes();
  if (navigator.step5Faults.size() < 2) std::abort();  // step 5 did not open twice
  figures.insert(figures.end(), navigator.step5Faults.begin(), navigator.step5Faults.begin() + 2);
  return figures;
}

// ---- the table ----

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// How a new process sets its allocator: as the programs do; with their
// settings but nothing given back; with the C library's defaults.
enum class Variant { Programs, KeepAll, Plain };
constexpr const char* kVariantNames[] = {"programs", "keep-all", "plain"};

// The settings without the giving back, for the comparison only: this
// program's malloc_trim stands in for the C library's and does nothing in a
// keep-all process.
bool gKeepAll = false;

// The figures of `samples` new processes of `kind` in one variant, and the
// load average after them.
struct Figures {
  std::vector<std::vector<double>> samples;
  std::string load;
  double Median(std::size_t index) const {
    std::vector<double> v;
    for (const std::vector<double>& s : samples) v.push_back(s.at(index));
    return ::Median(v);
  }
};

Figures Run(const fs::path& base, const std::string& kind, Variant variant, int samples) {
  Figures f;
  for (int k = 0; k < samples; ++k)
    f.samples.push_back(
        bench_support::FreshRun({"--case", kind, kVariantNames[static_cast<int>(variant)], base.string()}));
  f.load = LoadAverage();
  return f;
}

void Row(const char* what, const Figures (&f)[3], std::size_t index, const char* unit, double scale) {
  std::printf("| %s |", what);
  // Numbers through the number module, whatever the C locale.
  for (const Figures& v : f)
    std::printf(" %s%s%s (load %s) |", common::FormatNumber(std::round(v.Median(index) * scale)).c_str(),
                *unit != '\0' ? " " : "", unit, v.load.c_str());
  std::printf(" %s |\n", common::Format000(f[0].Median(index) / f[2].Median(index)).c_str());
  std::fflush(stdout);
}

}  // namespace

extern "C" int malloc_trim(std::size_t pad) noexcept {
  using Trim = int (*)(std::size_t);
  static const Trim library = reinterpret_cast<Trim>(::dlsym(RTLD_NEXT, "malloc_trim"));
  return gKeepAll || library == nullptr ? 0 : library(pad);
}

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (argc == 5 && std::string(argv[1]) == "--case") {
    const std::string variant = argv[3];
    if (variant != "plain") platform::KeepFreedMemory();
    gKeepAll = variant == "keep-all";
    QApplication app(argc, argv);
    const std::string kind = argv[2];
    const fs::path base = argv[4];
    std::vector<double> figures;
    if (kind == "simulator-smaller")
      figures = Simulator(base, false);
    else if (kind == "simulator-reopen")
      figures = Simulator(base, true);
    else if (kind == "simulator-read")
      figures = SimulatorRead(base);
    else if (kind == "data-smaller")
      figures = DataProgram(base, true);
    else if (kind == "data-step5")
      figures = DataProgram(base, false);
    else
      return 2;
    bench_support::PrintFigures(figures);
    return 0;
  }
  const int samples = argc > 1 ? std::max(1, static_cast<int>(common::ParseWhole32(argv[1]).value_or(3))) : 3;
  const fs::path base = fs::temp_directory_path() / ("varmo_memory_bench_" + std::to_string(::getpid()));
  {
    QApplication app(argc, argv);
    fs::remove_all(base);
    MakeDistrict(base, kLarge);
    MakeDistrict(base, kSmall);
  }
  std::printf(
      "\n| median of %d new processes | the programs' settings, memory given back | the settings, nothing given back "
      "| the C library's defaults | first / last |\n|---|---|---|---|---|\n",
      samples);
  for (const char* kind : {"simulator-smaller", "simulator-reopen", "simulator-read", "data-smaller", "data-step5"}) {
    const Figures f[3] = {Run(base, kind, Variant::Programs, samples), Run(base, kind, Variant::KeepAll, samples),
                          Run(base, kind, Variant::Plain, samples)};
    const std::string k = kind;
    if (k == "simulator-smaller") {
      Row("simulator: memory after 100 k, then 1 k", f, 0, "MB", 1);
    } else if (k == "simulator-reopen") {
      Row("simulator: reopening 100 k (reset) after its opening", f, 1, "ms", 1000);
      Row("simulator: reopening 100 k (reset) once more", f, 2, "ms", 1000);
      Row("simulator: memory after 100 k three times", f, 0, "MB", 1);
      Row("simulator: page faults of the reset after the opening", f, 3, "", 1);
      Row("simulator: page faults of the reset once more", f, 4, "", 1);
    } else if (k == "simulator-read") {
      Row("simulator: reading 100 k again (the load before the map is drawn)", f, 1, "ms", 1000);
      Row("simulator: reading 100 k once more", f, 2, "ms", 1000);
      Row("simulator: page faults of reading 100 k again", f, 3, "", 1);
      Row("simulator: page faults of reading 100 k once more", f, 4, "", 1);
    } else if (k == "data-smaller") {
      Row("data program: memory after steps 4-5 at 100 k, then at 1 k", f, 0, "MB", 1);
    } else {
      Row("data program: step 5 after step 4 at 100 k", f, 1, "ms", 1000);
      Row("data program: step 5 after step 4 at 100 k, once more", f, 2, "ms", 1000);
      Row("data program: memory after steps 4-5 twice at 100 k", f, 0, "MB", 1);
      Row("data program: page faults of step 5 after step 4 at 100 k", f, 3, "", 1);
      Row("data program: page faults of step 5, once more", f, 4, "", 1);
    }
  }
  fs::remove_all(base);
  return 0;
}
