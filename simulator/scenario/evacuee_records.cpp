#include "simulator/scenario/evacuee_records.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <system_error>

#include "platform/files.h"

namespace simulator {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPointBytes = 26;
// Smallest record: the fields around an unallocated route.
constexpr std::size_t kMinRecordBytes = 8 + 8 + 4 + 4 + 2 + 4 + 8 + 2 + 8 + 2 + 2;

template <class T>
void Put(std::string& out, T value) {
  static_assert(std::endian::native == std::endian::little, "little-endian host expected");
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  template <class T>
  T Get(const char* what) {
    if (bytes_.size() - pos_ < sizeof(T))
      throw EvacueeFileError(std::string("ファイルが途中で終わっています（") + what + "）");
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return value;
  }
  double GetDouble(const char* what) {
    const double v = Get<double>(what);
    if (!std::isfinite(v)) throw EvacueeFileError(std::string(what) + "が数値ではありません");
    return v;
  }
  std::size_t Left() const { return bytes_.size() - pos_; }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

void PutEvacuee(std::string& out, const Evacuee& e) {
  Put(out, e.X);
  Put(out, e.Y);
  Put(out, e.BuildingNo);
  Put(out, e.RouteLast);
  if (e.Route.empty()) {
    Put<std::int16_t>(out, 0);
  } else {
    Put<std::int16_t>(out, 1);
    Put(out, static_cast<std::int32_t>(e.Route.size()));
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

Evacuee GetEvacuee(Reader& in) {
  Evacuee e;
  e.X = in.GetDouble("X座標");
  e.Y = in.GetDouble("Y座標");
  e.BuildingNo = in.Get<std::int32_t>("建物番号");
  e.RouteLast = in.Get<std::int32_t>("経路の最終番号");
  const auto dims = in.Get<std::int16_t>("経路の次元数");
  if (dims == 1) {
    const auto count = in.Get<std::int32_t>("経路の要素数");
    const auto lower = in.Get<std::int32_t>("経路の下限");
    if (lower != 0) throw EvacueeFileError("経路の下限が0ではありません");
    if (count < 1 || static_cast<std::size_t>(count) > in.Left() / kPointBytes)
      throw EvacueeFileError("経路の要素数 " + std::to_string(count) + " がファイルの大きさに合いません");
    e.Route.resize(static_cast<std::size_t>(count));
    for (RoutePoint& p : e.Route) {
      p.Node = in.Get<std::int32_t>("経路点の交差点番号");
      p.Road = in.Get<std::int32_t>("経路点の道路番号");
      p.X = in.GetDouble("経路点のX座標");
      p.Y = in.GetDouble("経路点のY座標");
      p.IsNode = in.Get<std::int16_t>("経路点の種別");
    }
  } else if (dims != 0) {
    throw EvacueeFileError("経路の次元数 " + std::to_string(dims) + " が不正です");
  }
  e.RouteIndex = in.Get<std::int32_t>("到達した経路点");
  e.SpeedKmh = in.GetDouble("避難速度");
  e.StartMinute = in.Get<std::int16_t>("避難開始時刻");
  e.RouteLengthM = in.GetDouble("経路の長さ");
  e.Safe = in.Get<std::int16_t>("安全");
  e.Created = in.Get<std::int16_t>("作成");
  return e;
}

}  // namespace

fs::path EvacueeFilePath(const Model& model) { return model.StateFolder / std::string(kEvacueeFileName); }

std::string FormatEvacueeFile(const EvacueeFile& file) {
  std::string out;
  Put(out, file.EvacueeCount);
  if (file.EvacueeCount > 0) {
    for (std::int32_t k = 0; k <= file.EvacueeCount; ++k) {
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
    if (static_cast<std::size_t>(file.EvacueeCount) + 1 > in.Left() / kMinRecordBytes)
      throw EvacueeFileError("避難者数 " + std::to_string(file.EvacueeCount) + " がファイルの大きさに合いません");
    file.Evacuees.reserve(static_cast<std::size_t>(file.EvacueeCount) + 1);
    for (std::int32_t k = 0; k <= file.EvacueeCount; ++k) file.Evacuees.push_back(GetEvacuee(in));
  } else {
    common::SizeTable(file.Evacuees, 0);
  }
  file.SimulationType = in.Get<std::int16_t>("シミュレーション種別");
  if (in.Left() != 0) throw EvacueeFileError("ファイルの末尾に余分なデータがあります");
  return file;
}

void ValidateEvacueeFile(const EvacueeFile& file, const Model& model) {
  if (file.SimulationType < kFireOnly || file.SimulationType > kFireAndEveryone)
    throw EvacueeFileError("シミュレーション種別 " + std::to_string(file.SimulationType) + " が不正です");
  if (file.SimulationType != kFireOnly && !model.NetworkAvailable)
    throw EvacueeFileError("避難シミュレーションに必要な道路網がありません");
  for (std::int32_t k = 1; k <= file.EvacueeCount; ++k) {
    const Evacuee& e = file.Evacuees[static_cast<std::size_t>(k)];
    const std::string which = "避難者" + std::to_string(k) + ": ";
    if (e.BuildingNo < 1 || e.BuildingNo > model.BuildingCount)
      throw EvacueeFileError(which + "建物番号 " + std::to_string(e.BuildingNo) + " が建物数の範囲外です");
    if (e.Route.empty()) {
      // An evacuee whose route was never made: it stays where it is. Nothing
      // of a route may be claimed for it.
      if (e.RouteLast != 0 || e.RouteIndex != 0)
        throw EvacueeFileError(which + "経路がないのに経路の最終番号または到達した経路点が0ではありません");
      continue;
    }
    if (e.RouteLast != static_cast<std::int32_t>(e.Route.size()) - 1)
      throw EvacueeFileError(which + "経路の点数が経路の最終番号と一致しません");
    if (e.RouteIndex < 0 || e.RouteIndex > e.RouteLast)
      throw EvacueeFileError(which + "到達した経路点が経路の範囲外です");
    for (const RoutePoint& p : e.Route) {
      if (p.Node > model.IntersectionCount() ||
          (p.Node < 0 && -static_cast<std::int64_t>(p.Node) > model.BuildingCount))
        throw EvacueeFileError(which + "経路の交差点番号 " + std::to_string(p.Node) + " が範囲外です");
      if (p.Road < 0 || p.Road > model.RoadCount())
        throw EvacueeFileError(which + "経路の道路番号 " + std::to_string(p.Road) + " が範囲外です");
    }
  }
}

void WriteEvacueeFile(const Model& model) {
  EvacueeFile file;
  file.EvacueeCount = model.EvacueeCount();
  file.Evacuees = model.Evacuees;
  file.SimulationType = model.SimulationType;
  platform::AtomicWriteFile(EvacueeFilePath(model), FormatEvacueeFile(file));
}

bool ReadEvacueeFile(Model& model, std::optional<Notice>& refusal) {
  const fs::path path = EvacueeFilePath(model);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  try {
    EvacueeFile file = ParseEvacueeFile(platform::ReadWholeFile(path));
    ValidateEvacueeFile(file, model);
    model.Evacuees = std::move(file.Evacuees);
    model.SimulationType = file.SimulationType;
    return true;
  } catch (const std::exception& e) {
    refusal = Notice{"　避難者の設定ファイルを読み込めません！　\r\n　ファイルパス:\r\n　" + platform::PathText(path) +
                         "\r\n　" + e.what(),
                     "注意！", NoticeIcon::Exclamation};
    return false;
  }
}

}  // namespace simulator
