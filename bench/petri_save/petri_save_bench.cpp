// The Petri net of a street grid of 10,081 roads (71 x 72 junctions 40 pixels
// apart, 2 pixels per metre, the default 4 km/h and 10 m lanes) over a
// 2840 x 2880 background picture:
// - the save of the whole file set (SaveNetFiles) from the step-8 window, which
//   holds the background as it decoded it when it opened, against a plain
//   write of the same bytes (open, write, close per file), and against the
//   same plain write with each file flushed to disk, then their folder (the
//   save flushes every file and the folder); once for each form of background: an RGB PNG, an 8-bit palette PNG
//   (the usual form of a street plan) and a JPEG;
// - the same save as the first action of a new process (the net generated and
//   the background decoded as the window does, then saved), against the
//   durable write of the same bytes; one new process per sample;
// - the save as a planner meets it, through the step-8 window in a new process
//   that opened the district (10,216 roads on 4880 x 3660 pixels, 33,298
//   buildings, made by tools/sample_district), drew its network and generated
//   the net with the window's own handlers: the question that ends the
//   generation answered Yes, which presses the save button, timed from that
//   answer to the end of the window's handler and of the events it left (the
//   repaint it asked for), against the durable write of the same bytes made
//   right after in the same process, and against that write made once more;
//   once for each form of background;
// - the generation (BuildPetriNet) against a copy of the net it makes, the
//   least work that fills the same tables.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/fresh_process.h"
#include "bench/support/ratio_rows.h"
#include "bench/support/unattended.h"
#include "common/codes.h"
#include "petri/generation.h"
#include "petri/net_commands.h"
#include "petri/net_save.h"
#include "platform/files/files.h"
#include "platform/pictures/drawing_surface.h"
#include "platform/services/navigator.h"
#include "platform/services/process.h"
#include "platform/services/program_folder.h"
#include "platform/services/services.h"
#include "platform/widgets/application_setup.h"
#include "road_network/ui/network_step.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "tools/sample_district.h"
#include "tools/unattended_wizard.h"
#include "wizard/ui/widgets.h"

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 71, kRows = 72, kSpacing = 40;

// The folder of the benchmark's files; a fresh run is given its parent's.
fs::path& Base() {
  static fs::path base = fs::temp_directory_path() / ("varmo_petri_save_bench_" + std::to_string(::getpid()));
  return base;
}

store::DataStore Network() {
  store::DataStore s;
  s.PixelsPerMetre = 2;
  s.MeshWidth = 10;
  s.DataName = "Grid";
  s.StateFolder = Base() / "Grid" / "初期状態";
  fs::create_directories(s.StateFolder);
  auto node = [](int c, int r) { return r * kColumns + c + 1; };
  s.IntersectionCount = kColumns * kRows;
  s.Intersections.resize(static_cast<std::size_t>(s.IntersectionCount) + 1);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      auto& n = s.Intersections[static_cast<std::size_t>(node(c, r))];
      n.X = kSpacing / 2 + c * kSpacing;
      n.Y = kSpacing / 2 + r * kSpacing;
    }
  }
  s.Roads.resize(1);
  auto road = [&](int a, int b) {
    store::EditorRoad rec;
    rec.StartNode = a;
    rec.EndNode = b;
    s.Roads.push_back(rec);
  };
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c + 1 < kColumns; ++c) road(node(c, r), node(c + 1, r));
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r + 1 < kRows; ++r) road(node(c, r), node(c, r + 1));
  s.RoadCount = static_cast<std::int32_t>(s.Roads.size() - 1);
  s.EvacueePoints.resize(1);
  return s;
}

// The forms of background picture the save is measured with.
enum class Form { RgbPng, PalettePng, Jpeg };
constexpr const char* kFormNames[] = {"RGB PNG", "8-bit palette PNG", "JPEG"};

// `s` with the background of form `form` and a data name of its own for its file set.
void NameBackground(store::DataStore& s, Form form) {
  const int k = static_cast<int>(form);
  s.DataName = std::string("Grid") + std::to_string(k);
  s.ImageType = form == Form::Jpeg ? ".jpg" : ".png";
  s.BackgroundPath = s.StateFolder / ("背景" + std::to_string(k) + s.ImageType);
}

// `s` with a background of streets on blocks, as a scanned map would look, in
// the form `form`, and a data name of its own for its file set.
void SetBackground(store::DataStore& s, Form form) {
  NameBackground(s, form);
  if (fs::exists(s.BackgroundPath)) return;
  QImage picture(kColumns * kSpacing, kRows * kSpacing, QImage::Format_RGB32);
  picture.fill(QColor(235, 230, 210));
  QPainter p(&picture);
  p.setPen(QPen(QColor(120, 120, 120), 6));
  for (int c = 0; c < kColumns; ++c)
    p.drawLine(kSpacing / 2 + c * kSpacing, 0, kSpacing / 2 + c * kSpacing, picture.height());
  for (int r = 0; r < kRows; ++r)
    p.drawLine(0, kSpacing / 2 + r * kSpacing, picture.width(), kSpacing / 2 + r * kSpacing);
  p.end();
  if (form == Form::PalettePng) picture = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
  if (!picture.save(QString::fromStdString(s.BackgroundPath.string()))) std::abort();
}

store::DataStore& Generated() {
  static store::DataStore s = [] {
    store::DataStore n = Network();
    const std::string problem = petri::NetworkProblem(n);
    if (!problem.empty()) {
      std::cerr << problem << "\n";
      std::abort();
    }
    petri::BuildPetriNet(n, *petri::ComputeLaneSettings(petri::NetSettings{}, n.PixelsPerMetre), false);
    std::cerr << "net: " << n.PlaceCount << " places, " << n.TransitionCount << " transitions, " << n.ArcCount
              << " arcs\n";
    return n;
  }();
  return s;
}

// Writes every (path, bytes) pair with open, write and close; with `sync`
// each file is flushed to disk before it is closed, and then their folder.
void PlainWrite(const std::vector<std::pair<fs::path, std::string>>& files, bool sync) {
  for (const auto& [path, bytes] : files) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    if (sync) ::fsync(fd);
    ::close(fd);
  }
  if (sync && !files.empty()) {
    const int folder = ::open(files.front().first.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
  }
}

// The files of the set `s` names, read back.
std::vector<std::pair<fs::path, std::string>> SavedSet(const store::DataStore& s) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::directory_iterator(s.StateFolder)) {
    if (entry.path().filename().string().rfind(s.DataName + ".", 0) != 0) continue;
    files.emplace_back(Base() / ("plain_" + entry.path().filename().string()), platform::ReadWholeFile(entry.path()));
  }
  return files;
}

// Deletes the files of the set `s` names and their plain copies (SavedSet):
// every sample of a first save writes a new set, as the first save of a data
// set does, and the durable write beside it new files too. A file written
// over takes the memory the system cached its old contents in, at once; a
// new file takes fresh memory, which on a virtual machine costs up to three
// times the write (53 MB written and flushed: 0.24-0.47 s new, 0.08-0.24 s
// over an old file, measured side by side at load 9 on 8 cores).
// The removal is made durable at once: the system frees (and on a drive that
// discards freed blocks, discards) their blocks when it next commits its
// journal, which the first flush waits for; that flush, the timed save's or
// the durable write's, would pay for the last sample's files.
void RemoveSet(const store::DataStore& s) {
  for (const fs::path& folder : {s.StateFolder, Base()}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(s.DataName + ".", 0) == 0 || name.rfind("plain_" + s.DataName + ".", 0) == 0)
        fs::remove(entry.path());
    }
  }
  const int fd = ::open(Base().c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

void BM_SaveNet(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  store::DataStore s = Generated();
  SetBackground(s, form);
  // The background as the window decodes it at its opening and keeps it.
  platform::DrawingSurface surface;
  const QImage held = surface.LoadPicture(s.BackgroundPath);
  const petri::DecodedBackground decoded{s.BackgroundPath, held, *platform::StampOf(s.BackgroundPath)};
  petri::SaveNetFiles(s, &decoded);
  // The bytes of the set as the save wrote them, to be written plainly beside it.
  const std::vector<std::pair<fs::path, std::string>> files = SavedSet(s);
  std::int64_t bytes = 0;
  for (const auto& file : files) bytes += static_cast<std::int64_t>(file.second.size());
  const std::string name = kFormNames[state.range(0)];
  std::cerr << name << " set: " << files.size() << " files, " << bytes / 1000 << " kB\n";
  for (auto _ : state) {
    const double plain = bench_rows::Seconds([&] { PlainWrite(files, false); });
    const double synced = bench_rows::Seconds([&] { PlainWrite(files, true); });
    bench_support::UsersPause();  // the user reads the question "このままデータを保存しますか？"
    const double save = bench_rows::Seconds([&] { petri::SaveNetFiles(s, &decoded); });
    bench_rows::Add("saving the Petri net, 10 k roads, " + name + " background (goal 2x) / plain write", save, plain);
    bench_rows::Add(
        "saving the Petri net, 10 k roads, " + name + " background / durable write (files, then folder, flushed)", save,
        synced);
    state.counters["ratio"] = save / plain;
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_SaveNet)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// In a new process (FirstSaveRun): the net generated and the background of
// form `form` decoded as the step-8 window does, then the first save timed,
// and the durable write of the bytes it wrote.
std::vector<double> FirstSave(Form form) {
  store::DataStore s = Network();
  petri::BuildPetriNet(s, *petri::ComputeLaneSettings(petri::NetSettings{}, s.PixelsPerMetre), false);
  NameBackground(s, form);
  RemoveSet(s);
  platform::DrawingSurface surface;
  const QImage held = surface.LoadPicture(s.BackgroundPath);
  const petri::DecodedBackground decoded{s.BackgroundPath, held, *platform::StampOf(s.BackgroundPath)};
  bench_support::UsersPause();  // the user reads the question "このままデータを保存しますか？"
  const double faults = bench_support::MinorFaults();
  const double save = bench_rows::Seconds([&] { petri::SaveNetFiles(s, &decoded); });
  const double taken = bench_support::MinorFaults() - faults;
  const auto files = SavedSet(s);
  const double synced = bench_rows::Seconds([&] { PlainWrite(files, true); });
  return {save, synced, taken};
}

// The first save of a process, one new process per sample.
void BM_FirstSave(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  store::DataStore s = Network();
  SetBackground(s, form);
  for (auto _ : state) {
    const std::vector<double> f =
        bench_support::FreshRun({"--first-save", std::to_string(state.range(0)), Base().string()});
    if (f.size() != 3) std::abort();
    bench_rows::Add(std::string("first save of a process, ") + kFormNames[state.range(0)] +
                        " background (goal 1.5x) / durable write (files, then folder, flushed)",
                    f[0], f[1], f[2]);
    state.counters["ratio"] = f[0] / f[1];
  }
}
BENCHMARK(BM_FirstSave)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The status file of the district of the window's save with a background of
// form `form`, made once per process.
fs::path WindowDistrict(Form form) {
  const int k = static_cast<int>(form);
  const fs::path data = Base() / "Data";
  const std::string name = "Streets" + std::to_string(k);
  const fs::path status = data / name / "初期状態" / std::string(common::kStatusFileName);
  if (fs::exists(status)) return status;
  tools::SampleOptions o;
  o.width = 4880;
  o.height = 3660;
  o.buildings = 40000;
  o.roadNetwork = true;
  o.dataName = name;
  o.imageType = form == Form::Jpeg ? ".jpg" : ".png";
  o.palette = form == Form::PalettePng;
  const tools::SampleReport r = tools::MakeSampleDistrict(data, o);
  std::cerr << kFormNames[k] << " district: " << r.buildings << " buildings, " << r.roads << " roads\n";
  return status;
}

// The planner's answers in the window: a message is taken, a question
// answered No (no block sections, no settings carried over from an earlier
// net), but for the question whether to save the net made: after the user's
// pause it is answered Yes, which presses the save button; the time of the
// answer and the page faults taken so far are kept.
class PlannerPrompter : public platform::Prompter {
 public:
  std::optional<std::chrono::steady_clock::time_point> pressed;
  double faultsBefore = 0;

  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon,
                             const std::string&) override {
    if (text == petri::kSaveNowQuestion) {
      bench_support::UsersPause();  // the user looks at the net, then answers Yes
      faultsBefore = bench_support::MinorFaults();
      pressed = std::chrono::steady_clock::now();
      return platform::MsgResult::Yes;
    }
    return buttons == platform::MsgButtons::YesNo || buttons == platform::MsgButtons::YesNoCancel
               ? platform::MsgResult::No
               : platform::MsgResult::OK;
  }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

// In a new process (BM_FirstWindowSave): the step-8 window opened on the
// district of `status`, the net generated through it and saved at the end of
// the generation, as the data program runs them (events processed wherever
// the window lets them be). Returns {save s, durable write s, page faults of
// the save, durable write again s}: the save timed from the Yes that presses
// the save button to the end of the handler and of the events it left.
std::vector<double> FirstWindowSave(const fs::path& status) {
  platform::SetUpApplication();
  QApplication::setFont(varmodata::WizardFont());
  store::DataStore s;
  s.StatusFilePath = status;
  store::ReadDataFile(s, common::DataFileCode::File_Status);
  RemoveSet(s);
  bench_support::UsersPause();  // the user opens step 8
  PlannerPrompter prompter;
  bench_support::NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  const platform::ProgramFolder programFolder(status.parent_path().parent_path().parent_path().parent_path());
  const platform::Services services{prompter, dialogs, processes, programFolder, navigator, platform::EventLoopYield()};
  tools::QuietHost host;
  varmodata::Form8 form(s, services, host, nullptr);
  form.Form_Load();
  form.show();
  QApplication::processEvents();
  form.Command3_Click();  // "ペトリネット作成", then Yes: "ペトリネット保存"
  QApplication::processEvents();
  const auto end = std::chrono::steady_clock::now();
  const double taken = bench_support::MinorFaults() - prompter.faultsBefore;
  if (s.PlaceCount == 0) throw std::runtime_error("the window generated no net");
  if (!prompter.pressed) throw std::runtime_error("the window did not offer to save the net");
  const double save = std::chrono::duration<double>(end - *prompter.pressed).count();
  const auto files = SavedSet(s);
  if (files.size() < 4) throw std::runtime_error("the window saved no net");
  const double synced = bench_rows::Seconds([&] { PlainWrite(files, true); });
  // The same write again into new files, once the first ones are removed and
  // the removal flushed: the system's cache takes the memory it just gave
  // back, where the first write takes memory the system may have to back
  // anew (on this virtual machine the first took 45-350 ms where the next
  // took 35-65 ms, palette background, load 10-15). The goal is against the
  // first; the ratio is given against both.
  for (const auto& file : files) fs::remove(file.first);
  if (const int folder = ::open(Base().c_str(), O_RDONLY | O_DIRECTORY); folder >= 0) {
    ::syncfs(folder);
    ::close(folder);
  }
  const double again = bench_rows::Seconds([&] { PlainWrite(files, true); });
  return {save, synced, taken, again};
}

// The save through the window, one new process per sample.
void BM_FirstWindowSave(benchmark::State& state) {
  const fs::path status = WindowDistrict(static_cast<Form>(state.range(0)));
  for (auto _ : state) {
    const std::vector<double> f = bench_support::FreshRun({"--window-save", status.string(), Base().string()});
    if (f.size() != 4) std::abort();
    // The goal is against the durable write made first in the process.
    const std::string row =
        std::string("first save through step 8's window after its opening and generation, 10 k roads, ") +
        kFormNames[state.range(0)] +
        " background (goal 1.5x the first) / durable write (files, then folder, flushed): first in the process, "
        "again";
    bench_rows::AddTwoFloors(row, f[0], f[1], f[3], f[2]);
    state.counters["ratio"] = f[0] / f[1];
  }
}
BENCHMARK(BM_FirstWindowSave)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GenerateNet(benchmark::State& state) {
  const store::DataStore& net = Generated();
  store::DataStore s = Network();
  const petri::LaneSettings lane = *petri::ComputeLaneSettings(petri::NetSettings{}, s.PixelsPerMetre);
  for (auto _ : state) {
    store::PetriNet copy;
    const double floor = bench_rows::Seconds([&] { copy = net; });
    benchmark::DoNotOptimize(copy.Arcs.data());
    store::DataStore fresh = s;
    const double build = bench_rows::Seconds([&] { petri::BuildPetriNet(fresh, lane, false); });
    if (fresh.Places != net.Places || fresh.Transitions != net.Transitions || fresh.Arcs != net.Arcs) std::abort();
    bench_rows::Add("Petri-net generation, 10 k roads / copy of the net", build, floor);
    state.counters["ratio"] = build / floor;
  }
}
BENCHMARK(BM_GenerateNet)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--first-save") {
    Base() = argv[3];
    bench_support::PrintFigures(FirstSave(static_cast<Form>(std::atoi(argv[2]))));
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--window-save") {
    Base() = argv[3];
    try {
      bench_support::PrintFigures(FirstWindowSave(argv[2]));
    } catch (const std::exception& e) {
      std::cerr << "petri_save_bench: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--district") {
    // Makes the district of the window's save with a background of the form
    // given (0 RGB PNG, 1 palette PNG, 2 JPEG) in the folder given and prints
    // its status file, for a run of --window-save under a profiler.
    Base() = argv[3];
    std::cout << WindowDistrict(static_cast<Form>(std::atoi(argv[2]))).string() << "\n";
    return 0;
  }
  return bench_rows::RunAndPrint(argc, argv, Base());
}
