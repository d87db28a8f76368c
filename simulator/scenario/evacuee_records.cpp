/*
 * Writes and reads the evacuee file that one repeated run hands to the next. FormatEvacueeFile
 * lays out the count, then records 0..count through PutEvacuee, then the simulation type.
 * ParseEvacueeFile reads the same layout through a Reader that checks each read against the bytes
 * left, and GetEvacuee range-checks each value as it is read. ValidateEvacueeFile then checks
 * references against the loaded tables. ReadEvacueeFile puts the result into the model only after
 * both steps pass; otherwise it returns a refusal notice and leaves the model as it was.
 */
#include "simulator/scenario/evacuee_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/number.h"
#include "platform/files/files.h"
#include "store/data_files.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

// Bytes of one stored RoutePoint (4 + 4 + 8 + 8 + 2), used to bound a route's element count by the
// bytes left.
constexpr std::size_t kPointBytes = 26;
// Smallest record: the fields around an unallocated route.
constexpr std::size_t kMinRecordBytes = 8 + 8 + 4 + 4 + 2 + 4 + 8 + 2 + 8 + 2 + 2;

// Appends the value's bytes in host order; the static_assert ties that order to the little-endian
// file layout.
template <class T>
void Put(std::string& out, T value) {
  static_assert(std::endian::native == std::endian::little, "little-endian host expected");
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

// A field of the file, as its messages name it: of evacuee `record` (0: the
// unused record that precedes them), of its route point `point` when that is
// not -1. The text is made only for a message.
struct Field {
  std::int32_t record = 0;
  std::int64_t point = -1;
  const char* name = "";
  std::string Text() const {
    // Example: Field{3, 2, "X座標"} gives "避難者3の経路点2のX座標".
    std::string text = record == 0 ? std::string("先頭の記録（避難者0）の") : "避難者" + std::to_string(record) + "の";
    if (point >= 0) text += "経路点" + std::to_string(point) + "の";
    return text + name;
  }
};

// Holds a reference to the bytes, so the string must outlive the reader; each read advances pos_
// by the size of its type.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  T Get(const Field& field) {
    // pos_ only moves after this check passes, so size() - pos_ cannot wrap below zero.
    if (bytes_.size() - pos_ < sizeof(T))
      throw EvacueeFileError("ファイルが途中で終わっています（" + field.Text() + "）");
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  // A count or an index: its message names no evacuee.
  template <class T>
  T Get(const char* what) {
    if (bytes_.size() - pos_ < sizeof(T))
      throw EvacueeFileError(std::string("ファイルが途中で終わっています（") + what + "）");
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  double GetDouble(const Field& field) {
    const double v = Get<double>(field);
    // Every double must be finite, including those of record 0, which get no range check.
    if (!std::isfinite(v)) throw EvacueeFileError(field.Text() + "が数値ではありません");
    return v;
  }
  // The remaining bytes, against which the parser bounds counts before allocating.
  std::size_t Left() const { return bytes_.size() - pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

// Refuses a value outside lo..hi, naming its field.
void CheckRange(const Field& field, double v, double lo, double hi) {
  // NaN fails both comparisons, so it is refused here too.
  if (v >= lo && v <= hi) return;
  throw EvacueeFileError(field.Text() + " " + common::FormatNumber(v) + " が範囲外です（" + common::FormatNumber(lo) +
                         "〜" + common::FormatNumber(hi) + "）");
}

// A position on the map: no district's picture or roads reach beyond the
// largest coordinate of its files.
void CheckPosition(const Field& field, double v) {
  CheckRange(field, v, -store::kMaxCoordinate, store::kMaxCoordinate);
}

// A Boolean of the file: -1 (true) or 0 (false).
void CheckFlag(const Field& field, Flag v) {
  if (v != kTrue && v != kFalse)
    throw EvacueeFileError(field.Text() + " " + std::to_string(v) + " が不正です（-1 または 0）");
}

void PutEvacuee(std::string& out, const Evacuee& e) {
  Put(out, e.X);
  Put(out, e.Y);
  Put(out, e.BuildingNo);
  Put(out, e.RouteLast);
  // A route with no points is stored as dimension count 0 with no further bytes; the parser
  // refuses one-dimension routes of zero points, so an empty Route always round-trips as dimension
  // 0.
  if (e.Route.empty()) {
    Put<std::int16_t>(out, 0);
  } else {
    Put<std::int16_t>(out, 1);
    Put(out, static_cast<std::int32_t>(e.Route.size()));
    // Lower bound of the stored route, always written as 0 and required to be 0 on reading.
    Put<std::int32_t>(out, 0);
    for (const RoutePoint& p : e.Route) {
      Put(out, p.Node);
      Put(out, p.Road);
      Put(out, p.X);
      Put(out, p.Y);
      Put(out, p.IsNode);
    }
  }
  Put(out, e.RouteIndex);
  Put(out, e.SpeedKmh);
  Put(out, e.StartMinute);
  Put(out, e.RouteLengthM);
  Put(out, e.Safe);
  Put(out, e.Created);
}

// Record k. Every value is checked as it is read, against what the
// simulator writes: positions on the map, flags -1 or 0, and for an evacuee
// (k >= 1) a speed above 0 and at most kMaxEvacueeSpeedKmh, a start minute
// of 0 or later and a route length of 0 or more that its legs can reach.
Evacuee GetEvacuee(Reader& in, std::int32_t k) {
  auto field = [k](const char* name) { return Field{k, -1, name}; };
  Evacuee e;
  e.X = in.GetDouble(field("X座標"));
  CheckPosition(field("X座標"), e.X);
  e.Y = in.GetDouble(field("Y座標"));
  CheckPosition(field("Y座標"), e.Y);
  e.BuildingNo = in.Get<std::int32_t>(field("建物番号"));
  e.RouteLast = in.Get<std::int32_t>(field("経路の最終番号"));
  // Dimension 0 reads no route bytes; any value other than 0 or 1 is refused.
  const auto dims = in.Get<std::int16_t>(field("経路の次元数"));
  if (dims == 1) {
    const auto count = in.Get<std::int32_t>(field("経路の要素数"));
    const auto lower = in.Get<std::int32_t>(field("経路の下限"));
    if (lower != 0) throw EvacueeFileError(field("経路の下限").Text() + "が0ではありません");
    // At most Left()/26 points can still be in the file, so a forged count cannot make resize
    // allocate more. Example: 260 bytes left allows up to 10 points.
    if (count < 1 || static_cast<std::size_t>(count) > in.Left() / kPointBytes)
      throw EvacueeFileError(field("経路の要素数").Text() + " " + std::to_string(count) +
                             " がファイルの大きさに合いません");
    e.Route.resize(static_cast<std::size_t>(count));
    for (std::size_t n = 0; n < e.Route.size(); ++n) {
      RoutePoint& p = e.Route[n];
      auto point = [k, n](const char* name) { return Field{k, static_cast<std::int64_t>(n), name}; };
      p.Node = in.Get<std::int32_t>(point("交差点番号"));
      p.Road = in.Get<std::int32_t>(point("道路番号"));
      p.X = in.GetDouble(point("X座標"));
      CheckPosition(point("X座標"), p.X);
      p.Y = in.GetDouble(point("Y座標"));
      CheckPosition(point("Y座標"), p.Y);
      p.IsNode = in.Get<std::int16_t>(point("種別"));
      CheckFlag(point("種別"), p.IsNode);
    }
  } else if (dims != 0) {
    throw EvacueeFileError(field("経路の次元数").Text() + " " + std::to_string(dims) + " が不正です");
  }
  e.RouteIndex = in.Get<std::int32_t>(field("到達した経路点"));
  e.SpeedKmh = in.GetDouble(field("避難速度"));
  e.StartMinute = in.Get<std::int16_t>(field("避難開始時刻"));
  e.RouteLengthM = in.GetDouble(field("経路の長さ"));
  e.Safe = in.Get<std::int16_t>(field("安全"));
  CheckFlag(field("安全"), e.Safe);
  e.Created = in.Get<std::int16_t>(field("作成"));
  CheckFlag(field("作成"), e.Created);
  // Record 0 is not an evacuee, so its speed, start minute and route length get no range check.
  if (k >= 1) {
    if (!(e.SpeedKmh > 0 && e.SpeedKmh <= kMaxEvacueeSpeedKmh))
      throw EvacueeFileError(field("避難速度").Text() + " " + common::FormatNumber(e.SpeedKmh) +
                             " が範囲外です（0より大きく" + common::FormatNumber(kMaxEvacueeSpeedKmh) + "以下）");
    // StartMinute is an int16, so in effect only a negative minute is refused here.
    CheckRange(field("避難開始時刻"), e.StartMinute, 0, std::numeric_limits<std::int16_t>::max());
    // Each leg lies within the coordinates' bounds, at one pixel a metre at least.
    const double legs = std::max<double>(1, static_cast<double>(e.Route.size()) - 1);
    CheckRange(field("経路の長さ"), e.RouteLengthM, 0, legs * 2 * std::sqrt(2.0) * store::kMaxCoordinate);
  }
  return e;
}

}  // namespace

fs::path EvacueeFilePath(const Model& model) { return model.StateFolder / std::string(kEvacueeFileName); }

std::string FormatEvacueeFile(const EvacueeFile& file) {
  std::string out;
  Put(out, file.EvacueeCount);
  // A count of 0 writes no records at all, not even record 0, which matches what the parser
  // expects.
  if (file.EvacueeCount > 0) {
    for (std::int32_t k = 0; k <= file.EvacueeCount; ++k) {
      // Records missing from a short table are written as a default Evacuee, so the file always
      // holds count + 1 records.
      static const Evacuee kEmpty;
      PutEvacuee(out, k < static_cast<std::int32_t>(file.Evacuees.size()) ? file.Evacuees[static_cast<std::size_t>(k)]
                                                                          : kEmpty);
    }
  }
  Put(out, file.SimulationType);
  return out;
}

EvacueeFile ParseEvacueeFile(const std::string& bytes) {
  Reader in(bytes);
  EvacueeFile file;
  file.EvacueeCount = in.Get<std::int32_t>("避難者数");
  if (file.EvacueeCount < 0) throw EvacueeFileError("避難者数が負です");
  if (file.EvacueeCount > 0) {
    // Each record takes at least kMinRecordBytes (52). The bound is checked before reserve, so a
    // huge count fails instead of allocating. Example: 520 bytes left allows count + 1 ≤ 10, so
    // count ≤ 9.
    if (static_cast<std::size_t>(file.EvacueeCount) + 1 > in.Left() / kMinRecordBytes)
      throw EvacueeFileError("避難者数 " + std::to_string(file.EvacueeCount) + " がファイルの大きさに合いません");
    file.Evacuees.reserve(static_cast<std::size_t>(file.EvacueeCount) + 1);
    for (std::int32_t k = 0; k <= file.EvacueeCount; ++k) file.Evacuees.push_back(GetEvacuee(in, k));
  } else {
    common::SizeTable(file.Evacuees, 0);
  }
  file.SimulationType = in.Get<std::int16_t>("シミュレーション種別");
  // Bytes after the simulation type are refused, so the file must end exactly there.
  if (in.Left() != 0) throw EvacueeFileError("ファイルの末尾に余分なデータがあります");
  return file;
}

void ValidateEvacueeFile(const EvacueeFile& file, const Model& model) {
  if (file.SimulationType < kFireOnly || file.SimulationType > kFireAndEveryone)
    throw EvacueeFileError("シミュレーション種別 " + std::to_string(file.SimulationType) + " が不正です");
  if (file.SimulationType != kFireOnly && !model.NetworkAvailable)
    throw EvacueeFileError("避難シミュレーションに必要な道路網がありません");
  // Starts at 1 because record 0 is kept as stored and not validated. Parsing guarantees count + 1
  // entries when count > 0.
  for (std::int32_t k = 1; k <= file.EvacueeCount; ++k) {
    const Evacuee& e = file.Evacuees[static_cast<std::size_t>(k)];
    const Field which{k};
    if (e.BuildingNo < 1 || e.BuildingNo > model.BuildingCount)
      throw EvacueeFileError(which.Text() + "建物番号 " + std::to_string(e.BuildingNo) + " が建物数の範囲外です");
    if (e.Route.empty()) {
      // An evacuee whose route was never made: it stays where it is. Nothing
      // of a route may be claimed for it.
      if (e.RouteLast != 0 || e.RouteIndex != 0)
        throw EvacueeFileError(which.Text() + "経路がないのに経路の最終番号または到達した経路点が0ではありません");
      continue;
    }
    if (e.RouteLast != static_cast<std::int32_t>(e.Route.size()) - 1)
      throw EvacueeFileError(which.Text() + "経路の点数が経路の最終番号と一致しません");
    if (e.RouteIndex < 0 || e.RouteIndex > e.RouteLast)
      throw EvacueeFileError(which.Text() + "到達した経路点が経路の範囲外です");
    for (std::size_t n = 0; n < e.Route.size(); ++n) {
      const RoutePoint& p = e.Route[n];
      const Field point{k, static_cast<std::int64_t>(n)};
      // Accepts node numbers from -BuildingCount up to IntersectionCount.
      if (p.Node > model.IntersectionCount() ||
          (p.Node < 0 && -static_cast<std::int64_t>(p.Node) > model.BuildingCount))
        throw EvacueeFileError(point.Text() + "交差点番号 " + std::to_string(p.Node) + " が範囲外です");
      // Road numbers from 0 up to RoadCount are accepted.
      if (p.Road < 0 || p.Road > model.RoadCount())
        throw EvacueeFileError(point.Text() + "道路番号 " + std::to_string(p.Road) + " が範囲外です");
    }
  }
}

void WriteEvacueeFile(const Model& model) {
  EvacueeFile file;
  file.EvacueeCount = model.EvacueeCount();
  file.Evacuees = model.Evacuees;
  file.SimulationType = model.SimulationType;
  // The whole file is replaced, so no bytes of a longer earlier file remain.
  platform::AtomicWriteFile(EvacueeFilePath(model), FormatEvacueeFile(file));
}

bool ReadEvacueeFile(Model& model, std::optional<Notice>& refusal) {
  const fs::path path = EvacueeFilePath(model);
  std::error_code ec;
  // No regular file returns false with `refusal` left empty, which tells "no file" apart from "bad
  // file". Errors while checking the path also count as no file.
  if (!fs::is_regular_file(path, ec)) return false;
  try {
    EvacueeFile file = ParseEvacueeFile(platform::ReadWholeFile(path));
    ValidateEvacueeFile(file, model);
    // The model is touched only here, after both parsing and validation have passed.
    model.Evacuees = std::move(file.Evacuees);
    model.SimulationType = file.SimulationType;
    return true;
  } catch (const std::exception& e) {
    refusal = Notice{"避難者の設定ファイルを読み込めません！\r\nファイルパス:\r\n" + platform::PathText(path) + "\r\n" +
                         platform::ExceptionText(e),
                     "注意！", NoticeIcon::Exclamation};
    return false;
  }
}

}  // namespace simulator
