/*
 * Tests of the evacuee state file. A byte string built field by field is parsed, formatted back to
 * the same bytes, validated against the model's tables, written to Tmp.tmp and read again. Damaged
 * copies of it must be refused, either by the parser on structure or by validation on references.
 * Each field of evacuee 1 is then set to extreme values: the file is either refused with a message
 * naming the evacuee and the field, or read with values sane enough for a 30-minute walk to print
 * no negative or NaN numbers.
 */
#include "simulator/scenario/evacuee_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "simulator/evacuation/evacuee_movement.h"
#include "simulator/view/snapshots.h"
#include "tests/simulator/ui/prompted.h"
#include "tests/support/sim_fixture.h"

namespace simulator {
namespace {

namespace fs = std::filesystem;
using platform::MsgResult;

// Little-endian bytes written field by field, independently of the writer.
struct Bytes {
  std::string b;
  Bytes& i16(std::int16_t v) { return raw(&v, 2); }
  Bytes& i32(std::int32_t v) { return raw(&v, 4); }
  Bytes& f64(double v) { return raw(&v, 8); }
  // Appends the value's in-memory bytes to b and returns *this, so that calls chain into one
  // record.
  Bytes& raw(const void* p, std::size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
};

// Element 0 (all zero, route never allocated).
void EmptyRecord(Bytes& out) { out.f64(0).f64(0).i32(0).i32(0).i16(0).i32(0).f64(0).i16(0).f64(0).i16(0).i16(0); }

// Two evacuees: one walking to building 3 (six route points), one to the
// outside intersection 3 (four points, already on its way).
std::string HandBuiltFile() {
  Bytes out;
  // Layout: i32 evacuee count, then count+1 records (element 0 included), then an i16 simulation
  // type. A record holds f64 X, f64 Y, i32 building, i32 route last and an i16 dimension count.
  // When that count is 1, an i32 route count and an i32 lower bound follow, then the 26-byte route
  // points (i32 node, i32 road, f64 X, f64 Y, i16 kind). The record ends with i32 route index, f64
  // speed, i16 start minute, f64 route length, i16 safe and i16 created.
  out.i32(2);
  EmptyRecord(out);
  // Route last 5 is the top index of six points, 0 to 5; the "route last" case patches it to 4 so
  // it no longer matches.
  out.f64(10).f64(10).i32(1).i32(5).i16(1).i32(6).i32(0);
  out.i32(0).i32(0).f64(10).f64(10).i16(-1);
  out.i32(0).i32(1).f64(10).f64(20).i16(0);
  out.i32(2).i32(1).f64(30).f64(20).i16(-1);
  out.i32(3).i32(2).f64(60).f64(20).i16(-1);
  // Negative node numbers are the ones the "destination building" case pushes to -4, past the
  // three buildings.
  out.i32(-3).i32(2).f64(50).f64(20).i16(0);
  out.i32(-3).i32(2).f64(50).f64(30).i16(0);
  // Tail of evacuee 1: route index 0, 4.5 km/h, starts at minute 5, 61.25 m of route, safe -1,
  // created -1.
  out.i32(0).f64(4.5).i16(5).f64(61.25).i16(-1).i16(-1);
  out.f64(30.5).f64(20).i32(2).i32(3).i16(1).i32(4).i32(0);
  out.i32(0).i32(0).f64(30).f64(10).i16(-1);
  out.i32(0).i32(2).f64(35).f64(20).i16(0);
  out.i32(2).i32(2).f64(30).f64(20).i16(-1);
  out.i32(3).i32(2).f64(60).f64(20).i16(-1);
  out.i32(2).f64(3).i16(10).f64(20).i16(0).i16(-1);
  // Simulation type 1 fills the file's last two bytes, which the "simulation type" case patches to
  // 3.
  out.i16(1);
  return out.b;
}

class EvacueeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copies the small district into the model's table base; Tmp.tmp is then written into the
    // temporary state folder.
    static_cast<common::DistrictTables&>(model) = sim_fixture::SmallDistrict();
    model.StateFolder = folder.Path();
    model.NetworkAvailable = true;
    // Three intersections and two roads are the bounds that node 4 and road 3 in the reference
    // cases exceed.
    common::SizeTable(model.Intersections, 3);
    common::SizeTable(model.Roads, 2);
  }
  sim_fixture::TempFolder folder;
  Model model;
  platform::ScriptedPrompter prompter;
};

TEST_F(EvacueeFileTest, HandBuiltFileRoundTripsByteForByte) {
  const std::string bytes = HandBuiltFile();
  const EvacueeFile file = ParseEvacueeFile(bytes);
  ASSERT_EQ(file.EvacueeCount, 2);
  // Three entries for a count of two, because slot 0 holds the all-zero record and compares equal
  // to a default Evacuee.
  ASSERT_EQ(file.Evacuees.size(), 3u);
  EXPECT_EQ(file.Evacuees[0], Evacuee{});
  const Evacuee& a = file.Evacuees[1];
  EXPECT_EQ(a.BuildingNo, 1);
  EXPECT_EQ(a.RouteLast, 5);
  ASSERT_EQ(a.Route.size(), 6u);
  EXPECT_EQ(a.Route[4], (RoutePoint{-3, 2, 50, 20, 0}));
  EXPECT_EQ(a.SpeedKmh, 4.5);
  EXPECT_EQ(a.StartMinute, 5);
  EXPECT_EQ(a.RouteLengthM, 61.25);
  EXPECT_EQ(file.Evacuees[2].RouteIndex, 2);
  EXPECT_EQ(file.Evacuees[2].Safe, 0);
  EXPECT_EQ(file.SimulationType, 1);
  EXPECT_EQ(FormatEvacueeFile(file), bytes);

  ValidateEvacueeFile(file, model);
  model.Evacuees = file.Evacuees;
  model.SimulationType = file.SimulationType;
  WriteEvacueeFile(model);
  EXPECT_EQ(platform::ReadWholeFile(folder.Path() / "Tmp.tmp"), bytes);

  // The reread model starts with other evacuees and type 0, so the equality checks below show the
  // read replaced both.
  Model reread = model;
  reread.Evacuees.assign(1, Evacuee{});
  reread.SimulationType = 0;
  ASSERT_TRUE(ReadEvacueeFile(reread, prompter));
  EXPECT_EQ(reread.Evacuees, model.Evacuees);
  EXPECT_EQ(reread.SimulationType, 1);
}

TEST_F(EvacueeFileTest, NoEvacueesIsCountAndTypeOnly) {
  model.SimulationType = 0;
  WriteEvacueeFile(model);
  // Six zero bytes: the i32 count and the i16 type, with no element-0 record when there are no
  // evacuees.
  EXPECT_EQ(platform::ReadWholeFile(folder.Path() / "Tmp.tmp"), std::string("\0\0\0\0\0\0", 6));
}

TEST_F(EvacueeFileTest, RewriteLeavesNothingOfALongerFile) {
  platform::AtomicWriteFile(folder.Path() / "Tmp.tmp", HandBuiltFile());
  model.SimulationType = 0;
  WriteEvacueeFile(model);
  // A size of 6 shows the new file replaced the longer one instead of being written over its
  // start.
  EXPECT_EQ(fs::file_size(folder.Path() / "Tmp.tmp"), 6u);
}

TEST_F(EvacueeFileTest, BadFilesAreRefused) {
  const std::string good = HandBuiltFile();
  // Copies the good file and overwrites it from offset with the given bytes, keeping its length.
  auto patched = [&](std::size_t offset, const Bytes& with) {
    std::string b = good;
    b.replace(offset, with.b.size(), with.b);
    return b;
  };
  // Offsets into the hand-built file.
  const std::size_t first = 4 + 52;  // first evacuee
  // Thirty-four header bytes of evacuee 1: 8+8+4+4+2+4+4, ending after the route's lower bound.
  const std::size_t firstRoute = first + 8 + 8 + 4 + 4 + 2 + 4 + 4;
  struct Case {
    const char* name;
    std::string bytes;
  };
  // These fail in the parser alone, from sizes, the dimension count, the lower bound or a NaN.
  const std::vector<Case> parseCases = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 1)},
      {"extra bytes", good + "x"},
      {"negative count", patched(0, Bytes().i32(-1))},
      {"count beyond the file size", patched(0, Bytes().i32(100000000))},
      {"route count beyond the file size", patched(first + 26, Bytes().i32(1000000))},
      {"two dimensions", patched(first + 24, Bytes().i16(2))},
      {"lower bound not 0", patched(first + 30, Bytes().i32(1))},
      {"position not a number", patched(first, Bytes().f64(std::numeric_limits<double>::quiet_NaN()))},
  };
  for (const Case& c : parseCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ParseEvacueeFile(c.bytes), EvacueeFileError);
  }
  // These parse but fail ValidateEvacueeFile against the model's tables.
  const std::vector<Case> referenceCases = {
      {"building beyond the table", patched(first + 16, Bytes().i32(4))},
      {"route last not matching the points", patched(first + 20, Bytes().i32(4))},
      {"intersection beyond the table", patched(firstRoute + 26 * 2, Bytes().i32(4))},
      {"destination building beyond the table", patched(firstRoute + 26 * 4, Bytes().i32(-4))},
      {"road beyond the table", patched(firstRoute + 4, Bytes().i32(3))},
      {"simulation type", patched(good.size() - 2, Bytes().i16(3))},
  };
  for (const Case& c : referenceCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ValidateEvacueeFile(ParseEvacueeFile(c.bytes), model), EvacueeFileError);
  }
  // With the network marked unavailable, even the good file is refused.
  model.NetworkAvailable = false;
  EXPECT_THROW(ValidateEvacueeFile(ParseEvacueeFile(good), model), EvacueeFileError);

  // Through the reader: the user is told, the model keeps its evacuees.
  platform::AtomicWriteFile(folder.Path() / "Tmp.tmp", good.substr(0, 10));
  // Ten bytes hold the count and only part of element 0, so the read fails and shows this message.
  prompter.Expect("避難者の設定ファイルを読み込めません", MsgResult::OK);
  EXPECT_FALSE(ReadEvacueeFile(model, prompter));
  // rfind from position 0 returning 0 tests that the message starts with the title, the file path
  // and a line break.
  EXPECT_EQ(prompter.Asked().back().text.rfind("避難者の設定ファイルを読み込めません！\r\nファイルパス:\r\n" +
                                                   platform::PathText(folder.Path() / "Tmp.tmp") + "\r\n",
                                               0),
            0u)
      << prompter.Asked().back().text;
  // The failed read leaves the model with the zero evacuees it had.
  EXPECT_EQ(model.EvacueeCount(), 0);
  prompter.ExpectNoMore();
}

// One number of the file changed at a time, to each value no file the
// simulator writes holds and to the ends of its type: the file is refused
// naming the evacuee and the field, or read with values a run can use, and
// then a whole run's walk and the end-of-run messages of its evacuees make
// no number that is not a number (the sanitizer build checks every cast).
TEST_F(EvacueeFileTest, EveryExtremeValueIsRefusedNamingItsFieldOrReadSane) {
  const EvacueeFile good = ParseEvacueeFile(HandBuiltFile());
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Besides signs and magnitudes, the reals include NaN, both infinities, the 32-bit maximum and a
  // value near zero.
  const std::vector<double> reals = {0, -1, 1e12, -1e12, 1e308, -1e308, nan, inf, -inf, 2147483647.0, 1e-300};
  // The values 5 and 6 sit on the route-last boundary of a six-point route, and the rest are the
  // ends of the 16- and 32-bit types.
  const std::vector<std::int64_t> wholes = {0, -1, 1, 2, 5, 6, 32767, -32768, 2147483647, -2147483648LL};
  using RealField = double& (*)(Evacuee&);
  using WholeField = void (*)(Evacuee&, std::int64_t);
  const struct {
    const char* name;  // the field as the message names it
    RealField real;
    WholeField whole;
    bool sixteenBits;
  } fields[] = {
      {"X座標", [](Evacuee& e) -> double& { return e.X; }, nullptr, false},
      {"Y座標", [](Evacuee& e) -> double& { return e.Y; }, nullptr, false},
      {"避難速度", [](Evacuee& e) -> double& { return e.SpeedKmh; }, nullptr, false},
      {"経路の長さ", [](Evacuee& e) -> double& { return e.RouteLengthM; }, nullptr, false},
      {"経路点3のX座標", [](Evacuee& e) -> double& { return e.Route[3].X; }, nullptr, false},
      {"経路点3のY座標", [](Evacuee& e) -> double& { return e.Route[3].Y; }, nullptr, false},
      {"建物番号", nullptr, [](Evacuee& e, std::int64_t v) { e.BuildingNo = static_cast<std::int32_t>(v); }, false},
      {"経路の最終番号", nullptr, [](Evacuee& e, std::int64_t v) { e.RouteLast = static_cast<std::int32_t>(v); },
       false},
      {"到達した経路点", nullptr, [](Evacuee& e, std::int64_t v) { e.RouteIndex = static_cast<std::int32_t>(v); },
       false},
      {"避難開始時刻", nullptr, [](Evacuee& e, std::int64_t v) { e.StartMinute = static_cast<std::int16_t>(v); }, true},
      {"安全", nullptr, [](Evacuee& e, std::int64_t v) { e.Safe = static_cast<std::int16_t>(v); }, true},
      {"作成", nullptr, [](Evacuee& e, std::int64_t v) { e.Created = static_cast<std::int16_t>(v); }, true},
      {"経路点3の交差点番号", nullptr,
       [](Evacuee& e, std::int64_t v) { e.Route[3].Node = static_cast<std::int32_t>(v); }, false},
      {"経路点3の道路番号", nullptr, [](Evacuee& e, std::int64_t v) { e.Route[3].Road = static_cast<std::int32_t>(v); },
       false},
      {"経路点3の種別", nullptr, [](Evacuee& e, std::int64_t v) { e.Route[3].IsNode = static_cast<std::int16_t>(v); },
       true},
  };
  int refused = 0, read = 0;
  for (const auto& field : fields) {
    std::vector<std::function<void(Evacuee&)>> changes;
    std::vector<std::string> texts;
    if (field.real) {
      for (double v : reals) {
        changes.emplace_back([&field, v](Evacuee& e) { field.real(e) = v; });
        texts.push_back(std::to_string(v));
      }
    } else {
      for (std::int64_t v : wholes) {
        // Values outside the 16-bit range are skipped for 16-bit fields, since the cast would wrap
        // them.
        if (field.sixteenBits && (v < -32768 || v > 32767)) continue;
        changes.emplace_back([&field, v](Evacuee& e) { field.whole(e, v); });
        texts.push_back(std::to_string(v));
      }
    }
    for (std::size_t c = 0; c < changes.size(); ++c) {
      SCOPED_TRACE(std::string(field.name) + " = " + texts[c]);
      EvacueeFile file = good;
      changes[c](file.Evacuees[1]);
      std::optional<EvacueeFile> taken;
      try {
        // The change goes through FormatEvacueeFile and back, so the altered record is checked as
        // file bytes.
        EvacueeFile parsed = ParseEvacueeFile(FormatEvacueeFile(file));
        ValidateEvacueeFile(parsed, model);
        taken = std::move(parsed);
      } catch (const EvacueeFileError& e) {
        const std::string message = e.what();
        // A refusal must name evacuee 1 and the field with the same words the table uses.
        EXPECT_NE(message.find("避難者1の"), std::string::npos) << message;
        EXPECT_NE(message.find(field.name), std::string::npos) << message;
        ++refused;
        continue;
      }
      ++read;
      // Counting starts at 1 because slot 0 is the empty record.
      for (std::int32_t k = 1; k <= taken->EvacueeCount; ++k) {
        const Evacuee& e = taken->Evacuees[static_cast<std::size_t>(k)];
        EXPECT_LE(std::fabs(e.X), 1e7);
        EXPECT_LE(std::fabs(e.Y), 1e7);
        for (const RoutePoint& p : e.Route) EXPECT_TRUE(std::fabs(p.X) <= 1e7 && std::fabs(p.Y) <= 1e7);
        EXPECT_TRUE(e.SpeedKmh > 0 && e.SpeedKmh <= kMaxEvacueeSpeedKmh) << e.SpeedKmh;
        EXPECT_GE(e.StartMinute, 0);
        EXPECT_GE(e.RouteLengthM, 0);
        EXPECT_TRUE(e.Safe == kTrue || e.Safe == kFalse);
      }
      Model run = model;
      run.Evacuees = taken->Evacuees;
      run.SimulationType = taken->SimulationType;
      run.PixelsPerMetre = 2;
      // Thirty displayed minutes of twelve steps each make 360 calls to MoveEvacuees.
      for (run.DisplayedMinute = 1; run.DisplayedMinute <= 30; ++run.DisplayedMinute)
        for (int step = 0; step < 12; ++step) MoveEvacuees(run);
      for (std::int32_t k = 1; k <= run.EvacueeCount(); ++k) {
        const std::string message = EvacueeResultMessage(run.Evacuees[static_cast<std::size_t>(k)], k);
        // A negative number, or the "-nan" text printed for a NaN, would put a '-' in the message.
        EXPECT_EQ(message.find("-"), std::string::npos) << message;
      }
    }
  }
  // The value lists must produce both outcomes, or the test proves nothing about one of them.
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace simulator
