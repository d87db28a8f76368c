#include "simulator/view/building_looks.h"

#include <algorithm>
#include <array>

namespace simulator {

namespace {

using common::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};

bool InTable(std::int32_t index, std::size_t size) { return index >= 1 && static_cast<std::size_t>(index) < size; }

bool BuildingHoldsFireStart(const Model& m, std::int32_t building) {
  for (std::int32_t k = 1; k <= m.FireStartCount(); ++k) {
    const std::int32_t block = m.FireStarts[static_cast<std::size_t>(k)].BlockNo;
    if (InTable(block, m.BlockBuildingNo.size()) && m.BlockBuildingNo[static_cast<std::size_t>(block)] == building)
      return true;
  }
  return false;
}

}  // namespace

bool SetsFill(const std::string& code) { return code == "A" || code == "B" || code == "L" || code == "M"; }

// The look of building b, given the fill that the buildings before it leave;
// updates that fill. `compare`: buildings are compared with the initial state;
// `white`: every building is filled white.
BuildingLook LookOf(const Model& m, std::int32_t b, bool compare, bool white, Rgb& fill) {
  const auto k = static_cast<std::size_t>(b);
  BuildingLook look;
  const std::string& code = m.BuildingClass[k];
  if (code == "N") {
    look.OutlineOnly = true;
    return look;
  }
  if (white) {
    fill = kWhite;
  } else if (SetsFill(code)) {
    fill = *common::ClassColourTable(code);
  }
  bool changed = false;
  if (compare) {
    // Compared with the initial building of the same outline: one without
    // such a building was added or redrawn since.
    const std::int32_t initial = InTable(b, m.InitialPairing.InitialOf.size()) ? m.InitialPairing.InitialOf[k] : 0;
    changed = !InTable(initial, m.InitialBuildingClass.size()) ||
              m.InitialBuildingClass[static_cast<std::size_t>(initial)] != code;
  }
  look.Fill = fill;
  look.Pen = changed ? common::MapColour::ChangedOutline : kBlack;
  look.PenWidth = changed ? 2 : 1;
  if (code == "C") {
    look.FireFill = kRed;
  } else if (code == "D") {
    if (!m.ShowIgnitionTime) {
      look.FireFill = common::ClassColour::D;
    } else {
      const std::int32_t minute = InTable(b, m.BuildingIgnitionMinute.size()) ? m.BuildingIgnitionMinute[k] : 0;
      if (minute != 0)
        look.FireFill = (minute <= 30 && BuildingHoldsFireStart(m, b)) ? kBlack : IgnitionTimeColour(minute);
    }
  }
  return look;
}

// Buildings are compared with the initial state only when the initial
// classes of this data set are known.
bool ComparesWithInitial(const Model& m) { return !m.InitialDataSetFolder.empty(); }
bool FillsWhite(const Model& m) { return InRunStage(m) && m.Phase != RunPhase::Paused && m.ShowIgnitionTime; }

// BuildingLooks into a vector of any size, whose room is used again.
void BuildingLooksInto(const Model& m, std::vector<BuildingLook>& looks) {
  looks.assign(static_cast<std::size_t>(std::max(m.BuildingCount, 0)) + 1, BuildingLook{});
  if (m.BuildingCount <= 0) return;
  const bool compare = ComparesWithInitial(m);
  const bool white = FillsWhite(m);
  Rgb fill = kWhite;  // a class without a colour of its own keeps the fill of the building before
  for (std::int32_t b = 1; b <= m.BuildingCount; ++b)
    looks[static_cast<std::size_t>(b)] = LookOf(m, b, compare, white, fill);
}

std::vector<BuildingLook> BuildingLooks(const Model& m) {
  std::vector<BuildingLook> looks;
  BuildingLooksInto(m, looks);
  return looks;
}

common::Rgb IgnitionTimeColour(std::int32_t minute) {
  static constexpr std::array<Rgb, 30> kBins{{
      {85, 43, 0},   {170, 85, 0},  {255, 128, 0},   {255, 153, 0},   {255, 176, 0},   {255, 200, 0},
      {255, 223, 0}, {255, 255, 0}, {204, 255, 0},   {153, 255, 0},   {102, 255, 0},   {51, 255, 0},
      {0, 255, 0},   {0, 204, 51},  {0, 153, 102},   {0, 102, 153},   {0, 51, 204},    {0, 0, 255},
      {0, 0, 200},   {0, 0, 153},   {0, 0, 102},     {51, 0, 132},    {102, 0, 163},   {153, 0, 193},
      {204, 0, 224}, {255, 0, 255}, {204, 100, 230}, {255, 200, 200}, {255, 135, 135}, {255, 70, 70},
  }};
  if (minute > 900) return kRed;
  if (minute <= 30) return kBins[0];
  // Bin k (0-based) holds the minutes 30k + 1 .. 30(k + 1).
  return kBins[static_cast<std::size_t>((minute - 1) / 30)];
}

}  // namespace simulator
