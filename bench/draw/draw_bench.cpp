// Speed of drawing on large districts, each action against its floor measured
// in the same process, printed as rows of a Markdown table:
//   | action | time: median (min..max) | page faults: median (min..max) | floor: median | ratio: median (min..max) |
// (the page faults only in the rows of first actions, "-" elsewhere).
//
// The districts are made here (tools/sample_district) in a temporary folder
// that is removed at the end:
// - 20 k: 20,000 buildings on 7071 x 5303 pixels, with its street network;
// - mesh: 20,000 buildings on 6000 x 4000 pixels (60,501 cells of 20 px);
// - 100 k: up to 100,000 buildings on 7920 x 5940 pixels (a 188 MB picture),
//   with its street network (the step-8 network of about 20 k roads); its
//   background an RGB PNG, and for the rows of first actions the same
//   district also with an 8-bit palette PNG, with both PNGs as ImageMagick
//   writes them (the same pixels, with its gamma, chromaticities, background
//   colour, time and texts) and with a JPEG.
//
// The rows "first open", "first step4" and "first step8" time the simulator's
// opening and the windows of steps 4 and 8 as the first action of a new
// process, one process per sample (application set up as the programs do),
// and count the page faults the action took (the fresh pages the system
// supplied, on all threads: their number does not depend on the machine's load).
//
// usage: draw_bench [repeats] [row ...]   rows: run start long mesh full open steps step8
//                                               first-open first-step4 first-step8
// (all rows when none is named; 3 repeats by default).
#include <zlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bare_fill.h"
#include "bench/support/crowd.h"
#include "bench/support/fresh_process.h"
#include "bench/support/window_bench.h"
#include "cores/ui/core_step.h"
#include "mesh_division/ui/division_step.h"
#include "mesh_properties/ui/mesh_step.h"
#include "platform/widgets/application_setup.h"
#include "road_network/ui/network_step.h"
#include "simulator/evacuation/evacuation.h"
#include "simulator/scenario/conditions.h"
#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/map_render.h"
#include "step_frame/host.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "tools/sample_district.h"
#include "tools/unattended_wizard.h"
#include "trees/ui/tree_step.h"
#include "wizard/ui/widgets.h"

namespace {

namespace fs = std::filesystem;

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

struct Spread {
  double min = 0, median = 0, max = 0;
};
Spread Of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v.front(), v[v.size() / 2], v.back()};
}

// One row: the action's times and the floors measured beside them, one each
// per repeat, and the page faults of the action where they were counted.
void Row(const std::string& action, const std::vector<double>& ms, const std::vector<double>& floorMs,
         const std::vector<double>& faults = {}) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < ms.size() && k < floorMs.size(); ++k) ratios.push_back(ms[k] / floorMs[k]);
  const Spread t = Of(ms), f = Of(floorMs), r = Of(ratios), p = Of(faults);
  char counted[96] = "-";
  if (!faults.empty()) std::snprintf(counted, sizeof counted, "%.0f (%.0f..%.0f)", p.median, p.min, p.max);
  std::printf("| %s | %.1f ms (%.1f..%.1f) | %s | %.1f ms | %.2f (%.2f..%.2f) |\n", action.c_str(), t.median, t.min,
              t.max, counted, f.median, r.median, r.min, r.max);
  std::fflush(stdout);
}

// The temporary folder of the districts, removed at the end.
struct Scratch {
  fs::path base = fs::temp_directory_path() / ("varmo_draw_bench_" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(base); }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

struct District {
  fs::path status;  // the state's status file
  tools::SampleReport report;
};

// The forms of background picture the rows of first actions are measured with.
struct PictureKind {
  const char* name;       // in the rows
  const char* folder;     // of its district
  const char* imageType;  // of the background file
  bool palette;
  bool imageMagick = false;  // a PNG with the chunks ImageMagick writes by default (AddImageMagickChunks)
};
constexpr PictureKind kRgbPng{"RGB PNG", "d100k", ".png", false};
constexpr PictureKind kPictureKinds[] = {
    {"8-bit palette PNG", "d100k_palette", ".png", true},
    {"8-bit palette PNG as ImageMagick writes it", "d100k_palette_im", ".png", true, true},
    kRgbPng,
    {"RGB PNG as ImageMagick writes it", "d100k_im", ".png", false, true},
    {"JPEG", "d100k_jpeg", ".jpg", false}};

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return BigEndian32(static_cast<std::uint32_t>(data.size())) + body + BigEndian32(crc);
}

// Rewrites the PNG file at `path` with the chunks ImageMagick (6 and 7)
// writes by default around the same pixels: gamma and chromaticities after
// the header, a background colour and the time before the image data, and
// the times of making and change as two texts after it.
void AddImageMagickChunks(const fs::path& path, bool palette) {
  std::string bytes;
  {
    QFile f(QString::fromStdString(path.string()));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.string());
    const QByteArray all = f.readAll();
    bytes.assign(all.constData(), static_cast<std::size_t>(all.size()));
  }
  const auto lengthAt = [&](std::size_t pos) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[pos + i]);
    return std::size_t{v};
  };
  constexpr std::size_t kAfterHeader = 8 + 25;
  std::string out = bytes.substr(0, kAfterHeader);
  out += PngChunk("gAMA", BigEndian32(45455));
  out += PngChunk("cHRM", BigEndian32(31270) + BigEndian32(32900) + BigEndian32(64000) + BigEndian32(33000) +
                              BigEndian32(30000) + BigEndian32(60000) + BigEndian32(15000) + BigEndian32(6000));
  bool inData = false;
  for (std::size_t pos = kAfterHeader; pos + 12 <= bytes.size();) {
    const std::size_t whole = 12 + lengthAt(pos);
    const std::string type = bytes.substr(pos + 4, 4);
    if (type == "IDAT" && !inData) {
      out += PngChunk("bKGD", palette ? std::string(1, '\0') : std::string("\0\xff\0\xff\0\xff", 6));
      out += PngChunk("tIME", std::string("\x07\xea\x0c\x0e\x0e\x0d\x1b", 7));
      inData = true;
    }
    if (type == "IEND") {
      for (const char* key : {"date:create", "date:modify"})
        out += PngChunk("tEXt", key + std::string(1, '\0') + "2026-12-14T14:13:27+00:00");
    }
    out += bytes.substr(pos, whole);
    pos += whole;
  }
  QFile f(QString::fromStdString(path.string()));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()))
    throw std::runtime_error("cannot write " + path.string());
}

fs::path PictureOf(const fs::path& state);

District MakeDistrict(const fs::path& base, const std::string& name, int width, int height, int buildings, bool roads,
                      const PictureKind& picture = kRgbPng) {
  tools::SampleOptions o;
  o.width = width;
  o.height = height;
  o.buildings = buildings;
  o.roadNetwork = roads;
  o.imageType = picture.imageType;
  o.palette = picture.palette;
  District d;
  d.report = tools::MakeSampleDistrict(base / name / "Data", o);
  d.status = d.report.stateFolder / std::string(common::kStatusFileName);
  if (picture.imageMagick) AddImageMagickChunks(PictureOf(d.report.stateFolder), picture.palette);
  std::fprintf(stderr, "district %s: %dx%d, %d buildings, %d roads, %s background\n", name.c_str(), width, height,
               d.report.buildings, d.report.roads, picture.name);
  return d;
}

// A bare QPainter fill of the buildings' outlines into an image of `size`.
double BareFill(const simulator::Model& m, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);  // its memory touched before the clock starts, as the map's image is
  std::vector<QPoint> points;
  QElapsedTimer t;
  t.start();
  image.fill(Qt::white);
  QPainter p(&image);
  bench_support::FillBuildings(p, m, points);
  p.end();
  return Ms(t);
}

// A bare QTimer of `interval` ms firing `ticks` times (the first after 10 ms, as the run's).
double BareTimer(int ticks, int interval) {
  QTimer timer;
  int count = 0;
  QElapsedTimer t;
  t.start();
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++count == 1) timer.setInterval(interval);
    if (count >= ticks) timer.stop();
  });
  timer.start();
  while (timer.isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  return Ms(t);
}

// Counts the ticks of a timer.
class TickCount : public QObject {
 public:
  explicit TickCount(QTimer& timer) {
    QObject::connect(&timer, &QTimer::timeout, this, [this] { ++ticks; });
  }
  int ticks = 0;
};

void SetFireStarts(varmo::Form1& form, const simulator::Model& model, int count) {
  for (std::int32_t k = 1; k <= count; ++k) {
    for (std::int32_t b = model.BuildingCount * k / (count + 1); b <= model.BuildingCount; ++b)
      if (bench_support::ClickBuilding(form, model, b)) break;
  }
}

// A one-hour run with 10,000 evacuees through the main window's timer, its
// tokens drawn on the map at every 5-second sub-step; at most a minute of
// wall time (the ticks done by then are counted).
void RunWithEvacuees(const District& d, int repeats) {
  const bench_support::UnattendedServices unattended(d.status);
  std::vector<double> wall, floor;
  int lastTicks = 0;
  for (int r = 0; r < repeats; ++r) {
    simulator::Model model;
    varmo::Form1 form(model, unattended.services);
    form.Startup(d.status.string());
    form.show();
    SetFireStarts(form, model, 1);
    simulator::ChooseEndTime(model, "1.0");
    model.RunSpeed = 0;
    model.SaveImages = false;
    form.Menu_CC4[1]->trigger();
    form.Command1_Click();  // into the placement stage
    bench_support::PlaceCrowd(model, 10000);
    form.Present();
    QApplication::processEvents();
    const TickCount count(*form.Timer1);
    QElapsedTimer t;
    t.start();
    form.Command1_Click();
    while (form.Timer1->isActive() && t.elapsed() < 60000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    wall.push_back(Ms(t));
    form.Timer1->stop();
    lastTicks = count.ticks;
    floor.push_back(BareTimer(count.ticks, 5));
  }
  Row("1-hour run, 10,000 evacuees, 20 k district, wall / bare timer of its " + std::to_string(lastTicks) + " ticks",
      wall, floor);
}

// The start press of a fire run (five fire starts, unit time 1, fastest
// speed), and the whole 6-hour run with it, on the 20 k district.
void StartAndLongRun(const District& d, int repeats, bool start, bool longRun) {
  const bench_support::UnattendedServices unattended(d.status);
  std::vector<double> press, pressFloor, wall, floor;
  int lastTicks = 0;
  for (int r = 0; r < repeats; ++r) {
    simulator::Model model;
    varmo::Form1 form(model, unattended.services);
    form.Startup(d.status.string());
    form.show();
    SetFireStarts(form, model, 5);
    form.Menu_CC4[0]->trigger();  // the fire alone: the press starts the run
    simulator::ChooseEndTime(model, "6.0");
    simulator::ChooseUnitTime(model, "1");
    model.RunSpeed = 0;
    model.SaveImages = false;
    form.Present();
    QApplication::processEvents();
    const TickCount count(*form.Timer1);
    QElapsedTimer t;
    t.start();
    form.Command1_Click();
    QApplication::processEvents();  // the repaint it asked for
    press.push_back(Ms(t));
    if (model.Phase != simulator::RunPhase::Running) throw std::runtime_error("the start press started no run");
    // The bare fill runs inside the run's clock: all of it, its picture's
    // allocation included, is taken off the run's time below.
    QElapsedTimer fill;
    fill.start();
    pressFloor.push_back(
        BareFill(model, QSize(form.Map->Picture1->PictureWidth(), form.Map->Picture1->PictureHeight())));
    const double fillWhole = Ms(fill);
    if (!longRun) {
      form.Timer1->stop();
      continue;
    }
    while (form.Timer1->isActive()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    wall.push_back(Ms(t) - fillWhole);  // without the bare fill made inside
    lastTicks = count.ticks;
    floor.push_back(BareTimer(count.ticks, 5));
  }
  if (start) Row("start press, 20 k district (goal 100 ms) / bare fill of its buildings", press, pressFloor);
  if (longRun)
    Row("6-hour run at the fastest speed, 20 k, start press included / bare timer of its " + std::to_string(lastTicks) +
            " ticks",
        wall, floor);
}

// The cells of the mesh view as a bare fill draws them.
double BareFillCells(const simulator::Model& m, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);  // its memory touched before the clock starts
  QElapsedTimer t;
  t.start();
  image.fill(Qt::white);
  QPainter p(&image);
  bench_support::FillCells(p, m);
  p.end();
  return Ms(t);
}

// Full redraws of the map (DrawPicture) in one view against a bare fill.
void Redraws(const District& d, int repeats, bool meshView, const std::string& action) {
  const bench_support::UnattendedServices unattended(d.status);
  simulator::Model model;
  varmo::Form1 form(model, unattended.services);
  form.Startup(d.status.string());
  model.MeshView = meshView ? simulator::kTrue : simulator::kFalse;
  const QSize size(form.Map->Picture1->PictureWidth(), form.Map->Picture1->PictureHeight());
  form.DrawPicture();
  std::vector<double> ms, floor;
  for (int r = 0; r < std::max(repeats, 5); ++r) {
    QElapsedTimer t;
    t.start();
    form.DrawPicture();
    ms.push_back(Ms(t));
    floor.push_back(meshView ? BareFillCells(model, size) : BareFill(model, size));
  }
  Row(action, ms, floor);
}

// Reading and decoding a picture file, as any opening of it must.
double Decode(const fs::path& picture) {
  QElapsedTimer t;
  t.start();
  const QImage image(QString::fromStdString(picture.string()));
  if (image.isNull()) std::fprintf(stderr, "cannot decode %s\n", picture.c_str());
  return Ms(t);
}

// The background picture of a state folder.
fs::path PictureOf(const fs::path& state) {
  for (const auto& entry : fs::directory_iterator(state))
    if (entry.path().stem() == "背景") return entry.path();
  return {};
}

// The bytes of every file of a state folder read plainly.
double PlainRead(const fs::path& folder) {
  QElapsedTimer t;
  t.start();
  std::size_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    QFile f(QString::fromStdString(entry.path().string()));
    if (f.open(QIODevice::ReadOnly)) total += static_cast<std::size_t>(f.readAll().size());
  }
  const double ms = Ms(t);
  if (total == 0) std::fprintf(stderr, "nothing read in %s\n", folder.c_str());
  return ms;
}

// Opening the simulator on the district: its start-up with the folder read
// and the first map drawn, against a plain read of the folder, the decoding
// of its picture and a bare fill.
void OpenSimulator(const District& d, int repeats) {
  const bench_support::UnattendedServices unattended(d.status);
  std::vector<double> ms, floor;
  for (int r = 0; r < repeats; ++r) {
    simulator::Model model;
    QElapsedTimer t;
    t.start();
    {
      varmo::Form1 form(model, unattended.services);
      form.Startup(d.status.string());
      form.show();
      QApplication::processEvents();
      ms.push_back(Ms(t));
      const QSize size(form.Map->Picture1->PictureWidth(), form.Map->Picture1->PictureHeight());
      floor.push_back(PlainRead(d.report.stateFolder) + Decode(PictureOf(d.report.stateFolder)) +
                      BareFill(model, size));
    }
  }
  Row("opening the simulator, 100 k district / plain read of its folder + decode of its picture + bare fill", ms,
      floor);
}

struct DataServices {
  explicit DataServices(const fs::path& status)
      : programFolder(status.parent_path().parent_path().parent_path().parent_path()) {}
  tools::AgreeingPrompter prompter;
  bench_support::NoDialogs dialogs;
  platform::ScriptedProcesses processes;
  platform::ScriptedNavigator navigator;
  platform::ProgramFolder programFolder;
  platform::Services services{prompter, dialogs, processes, programFolder, navigator, {}};
  tools::QuietHost host;
};

void ReadState(store::DataStore& store, const fs::path& status) {
  store.StatusFilePath = status;
  store::ReadDataFile(store, common::DataFileCode::File_Status);
}

// Step window `Form` on `store`, loaded.
template <class Form>
std::unique_ptr<QDialog> LoadStep(store::DataStore& store, DataServices& s) {
  auto f = std::make_unique<Form>(store, s.services, s.host, nullptr);
  f->Form_Load();
  return f;
}

// Opening each of the data program's map steps 4 to 8 on the district: the
// window's load, shown and painted once. Floor: reading and decoding its background picture.
void OpenSteps(const District& d, int repeats) {
  DataServices s(d.status);
  const fs::path picture = PictureOf(d.report.stateFolder);
  auto open = [&](int step) {
    store::DataStore store;
    ReadState(store, d.status);
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QDialog> w;
    switch (step) {
      case 4:
        w = LoadStep<varmodata::Form4>(store, s);
        break;
      case 5:
        w = LoadStep<varmodata::Form5>(store, s);
        break;
      case 6:
        w = LoadStep<varmodata::Form6>(store, s);
        break;
      case 7:
        w = LoadStep<varmodata::Form7>(store, s);
        break;
      default:
        w = LoadStep<varmodata::Form8>(store, s);
        break;
    }
    w->show();
    QApplication::processEvents();
    return Ms(t);
  };
  for (int step = 4; step <= 8; ++step) {
    std::vector<double> ms, floor;
    for (int r = 0; r < repeats; ++r) {
      ms.push_back(open(step));
      floor.push_back(Decode(picture));
    }
    Row("opening step " + std::to_string(step) + ", 100 k district (goal 500 ms) / read and decode of its picture", ms,
        floor);
  }
}

// The step-8 redraw at the smallest zoom against a bare paint of the same:
// the picture stretched over the view, every road and intersection.
void Step8Redraw(const District& d, int repeats) {
  DataServices s(d.status);
  store::DataStore store;
  ReadState(store, d.status);
  varmodata::Form8 form(store, s.services, s.host, nullptr);
  form.Form_Load();
  form.show();
  for (int k = 0; k < 12; ++k) form.Command5_Click();  // out to the smallest zoom
  QApplication::processEvents();
  const QImage& picture = form.Picture3->Surface().Picture();
  const QSize view(form.Picture2->PictureWidth(), form.Picture2->PictureHeight());
  const double z = std::min(static_cast<double>(view.width()) / picture.width(),
                            static_cast<double>(view.height()) / picture.height());
  std::vector<double> ms, floor;
  for (int r = 0; r < std::max(repeats, 5); ++r) {
    QElapsedTimer t;
    t.start();
    form.RedrawNetwork();
    ms.push_back(Ms(t));
    QImage image(view, QImage::Format_RGB32);
    image.fill(Qt::white);
    t.start();
    image.fill(Qt::white);
    QPainter p(&image);
    p.drawImage(QRectF(0, 0, picture.width() * z, picture.height() * z), picture);
    p.setPen(QPen(QColor(255, 0, 0), 3));
    for (std::int32_t k = 1; k <= store.RoadCount; ++k) {
      const auto& a = store.Intersections[store.Roads[k].StartNode];
      const auto& b = store.Intersections[store.Roads[k].EndNode];
      p.drawLine(QPointF(a.X * z, a.Y * z), QPointF(b.X * z, b.Y * z));
    }
    p.setPen(Qt::black);
    p.setBrush(QColor(0, 0, 255));
    for (std::int32_t n = 1; n <= store.IntersectionCount; ++n)
      p.drawEllipse(QPointF(store.Intersections[n].X * z, store.Intersections[n].Y * z), 8 * z, 8 * z);
    p.end();
    floor.push_back(Ms(t));
  }
  Row("step-8 redraw at the smallest zoom, " + std::to_string(store.RoadCount) + " roads / bare paint", ms, floor);
}

// In a new process: the first opening of the simulator (`what` "open", at
// once, as from its command line) or of the window of step 4 or 8 ("step4",
// "step8", after a user's pause) on the state of `status`, then its floor as
// the row of repeated openings has it. Returns {ms, page faults, floor ms}.
std::vector<double> FirstOpening(const std::string& what, const fs::path& status) {
  platform::SetUpApplication();
  const fs::path state = status.parent_path();
  if (what == "open") {
    const bench_support::UnattendedServices unattended(status);
    simulator::Model model;
    const double faults = bench_support::MinorFaults();
    QElapsedTimer t;
    t.start();
    varmo::Form1 form(model, unattended.services);
    form.Startup(status.string());
    form.show();
    QApplication::processEvents();
    const double ms = Ms(t);
    const double taken = bench_support::MinorFaults() - faults;
    const QSize size(form.Map->Picture1->PictureWidth(), form.Map->Picture1->PictureHeight());
    return {ms, taken, PlainRead(state) + Decode(PictureOf(state)) + BareFill(model, size)};
  }
  QApplication::setFont(varmodata::WizardFont());
  bench_support::UsersPause();
  DataServices s(status);
  store::DataStore store;
  ReadState(store, status);
  const double faults = bench_support::MinorFaults();
  QElapsedTimer t;
  t.start();
  std::unique_ptr<QDialog> w;
  if (what == "step4")
    w = LoadStep<varmodata::Form4>(store, s);
  else
    w = LoadStep<varmodata::Form8>(store, s);
  w->show();
  QApplication::processEvents();
  const double ms = Ms(t);
  const double taken = bench_support::MinorFaults() - faults;
  return {ms, taken, Decode(PictureOf(state))};
}

// The rows of first actions on the district `d`, whose background is of the
// kind `picture`: one new process per sample.
void FirstOpenings(const District& d, const PictureKind& picture, int repeats, const std::set<std::string>& rows) {
  const std::string on = ", 100 k district, " + std::string(picture.name);
  const std::pair<const char*, std::string> kinds[] = {
      {"open", "first opening of the simulator in a process" + on +
                   " (goal 1 s) / plain read of its folder + decode of its picture + bare fill"},
      {"step4", "first opening of step 4 in a process" + on + " (goal 500 ms) / read and decode of its picture"},
      {"step8", "first opening of step 8 in a process" + on + " (goal 500 ms) / read and decode of its picture"}};
  for (const auto& [kind, action] : kinds) {
    if (!rows.empty() && rows.count(std::string("first-") + kind) == 0) continue;
    std::vector<double> ms, faults, floor;
    for (int r = 0; r < repeats; ++r) {
      const std::vector<double> f = bench_support::FreshRun({"--first", kind, d.status.string()});
      if (f.size() != 3) throw std::runtime_error("a fresh run printed no figures");
      ms.push_back(f[0]);
      faults.push_back(f[1]);
      floor.push_back(f[2]);
    }
    Row(action, ms, floor, faults);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--first") {
    bench_support::PrintFigures(FirstOpening(argv[2], argv[3]));
    return 0;
  }
  int repeats = 3;
  std::set<std::string> rows;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
      repeats = std::max(1, std::atoi(a.c_str()));
    else
      rows.insert(a);
  }
  auto want = [&](const char* row) { return rows.empty() || rows.count(row) > 0; };
  try {
    const Scratch scratch;
    if (want("run") || want("start") || want("long")) {
      const District d = MakeDistrict(scratch.base, "d20k", 7071, 5303, 20000, true);
      if (want("run")) RunWithEvacuees(d, repeats);
      if (want("start") || want("long")) StartAndLongRun(d, repeats, want("start"), want("long"));
    }
    if (want("mesh")) {
      const District d = MakeDistrict(scratch.base, "mesh", 6000, 4000, 20000, false);
      Redraws(d, repeats, true, "mesh-view redraw, 6000 x 4000, 20 k / bare fill of the cells");
    }
    if (want("full") || want("open") || want("steps") || want("step8") || want("first-open") || want("first-step4") ||
        want("first-step8")) {
      const District d = MakeDistrict(scratch.base, kRgbPng.folder, 7920, 5940, 100000, true);
      if (want("full"))
        Redraws(d, repeats, false,
                "full redraw, " + std::to_string(d.report.buildings) + " buildings, 7920 x 5940 / bare fill");
      if (want("open")) OpenSimulator(d, repeats);
      if (want("steps")) OpenSteps(d, repeats);
      if (want("step8")) Step8Redraw(d, repeats);
      if (want("first-open") || want("first-step4") || want("first-step8")) {
        for (const PictureKind& picture : kPictureKinds) {
          const District other = std::string_view(picture.folder) == kRgbPng.folder
                                     ? d
                                     : MakeDistrict(scratch.base, picture.folder, 7920, 5940, 100000, true, picture);
          FirstOpenings(other, picture, repeats, rows);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "draw_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
