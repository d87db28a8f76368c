// Records and tables of the evacuation Petri net that the data program keeps in
// its shared state for step 8: places, transitions and arcs with the header
// values of the ".Sdata" file, and the side tables carried over from an earlier
// net (households, shelters, obstructions, danger zones, analysis items).
// The Petri-net export (petri/) builds, writes, reads and renumbers them; the
// store only holds them. Every table is 1-based: element 0 exists and holds no
// record, and element numbers 0 mean "none". Flags are 16-bit: -1 true, 0 false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// File-name suffixes of the Petri net's side files after the net's stem, in
// the order the save writes them.
inline constexpr std::array<std::string_view, 5> kPetriSideFileSuffixes = {"_トラン解析項目.csv", "_世帯.csv",
                                                                           "_避難所.csv", "_阻害.csv", "_危険区域.csv"};

struct Place {
  std::int32_t X = 0, Y = 0;  // centre, background pixels
  std::int32_t Radius = 0;
  std::int16_t IsGenerator = 0;  // -1: listed in the GENE section
  std::int16_t Tokens = 0;       // initial tokens, one TOKEN line each
  std::int16_t TokenColour = 0;  // written after the place on its TOKEN lines (non-generators)
  float GeneRate = 0;
  std::int32_t GeneAmount = 0;
  float Delay = 0;             // seconds a token stays; -1 block place, -2 inside a block section
  std::int16_t PlaceFlag = 0;  // written after the delay; the branch label of a branch place
  std::int16_t Visible = 0;
  std::int32_t AuxValue = 0;
  std::int32_t InArcCount = 0, OutArcCount = 0;
  std::int16_t Active = 0;
  std::int32_t BlockPlace = 0;  // block place guarding this outgoing place of a two-road junction
  bool operator==(const Place&) const = default;
};

struct Transition {
  std::int32_t X = 0, Y = 0;  // centre of the bar
  std::int32_t End1X = 0, End1Y = 0, End2X = 0, End2Y = 0;
  std::int32_t AngleDeg = 0;  // bar direction in whole degrees, (-180, 180]
  std::int32_t InArcCount = 0, OutArcCount = 0;
  std::int16_t Kind = 0;  // 0 ordinary, 1 routing (generatetranZ), 2 fan-out
  std::int16_t Visible = 0;
  std::int16_t BranchCount = 0;
  // BranchShare1 .. BranchShare5 at indices 1..5 (index 0 unused).
  std::array<std::int16_t, 6> BranchShare{};
  std::int32_t BarLength = 0;
  std::int32_t DrawnBarLength = 0;
  std::int16_t Active = 0;
  std::int32_t MeshI = 0, MeshJ = 0;  // cell of the centre, set by the carry-over only
  bool operator==(const Transition&) const = default;
};

inline constexpr const char* kPlaceKind = "PLACE";
inline constexpr const char* kTranKind = "TRAN";

struct Arc {
  std::string SrcKind;  // "PLACE" or "TRAN"
  std::int32_t SrcNo = 0;
  std::int32_t SrcX = 0, SrcY = 0;
  std::string DstKind;
  std::int32_t DstNo = 0;
  std::int32_t DstX = 0, DstY = 0;
  std::int32_t Head1X = 0, Head1Y = 0, Head2X = 0, Head2Y = 0;
  double Angle = 0;
  std::int16_t ArcKind = 0;  // 0: listed on TRAN lines; -1: listed on the PLACE line of its source
  bool operator==(const Arc&) const = default;
};

// The net itself with the numbers of the ".Sdata" section headers.
struct PetriNet {
  std::int32_t PlaceCount = 0;
  std::vector<Place> Places;
  std::int32_t TransitionCount = 0;
  std::vector<Transition> Transitions;
  std::int32_t ArcCount = 0;
  std::vector<Arc> Arcs;
  std::int32_t TokenHeaderCount = 0;
  std::int32_t GeneCount = 0;
  std::vector<std::int32_t> GenePlaces;  // filled by the readers only
  std::int32_t GenerateTranZCount = 0;
  std::vector<std::int32_t> GenerateTranZList;  // filled by the readers only
  bool operator==(const PetriNet&) const = default;
};

struct Household {
  double X = 0, Y = 0;
  std::int32_t SetPlace = 0;
  std::int16_t EvacType = 0;
  std::int32_t SubnetStartPlace = 0, SubnetStartTran = 0, SubnetStartArc = 0;
  std::int32_t InputPlace = 0;   // |value| a place; negative: from the left, facing the road
  std::int32_t OutputPlace = 0;  // |value| a place; negative: to the left, facing the road
  bool operator==(const Household&) const = default;
};

struct ShelterOutputList {
  std::int32_t Count = 0;
  std::vector<std::int32_t> Places;  // 1..Count
  bool operator==(const ShelterOutputList&) const = default;
};

struct Shelter {
  double X = 0, Y = 0;
  std::int32_t SetPlace = 0;
  std::int32_t InputTranCount = 0;
  std::vector<std::int32_t> InputTrans;             // 1..InputTranCount
  std::vector<ShelterOutputList> OutputPlaceLists;  // 1..InputTranCount
  bool operator==(const Shelter&) const = default;
};

struct Obstruction {
  double X = 0, Y = 0;
  std::int32_t SetPlace = 0;
  std::int16_t Voice1 = 0, Voice2 = 0;
  std::int32_t InhibitTran1 = 0, InhibitTran2 = 0;
  double Time = 0;
  std::int32_t Count1 = 0, Count2 = 0;
  // Connected shapes, 1..Count1 / 1..Count2: odd positions places, even transitions.
  std::vector<std::int32_t> Down1, Up1, Down2, Up2;
  std::int16_t Colour1 = 0, Colour2 = 0;
  std::int32_t SubnetStartPlace = 0, SubnetStartTran = 0, SubnetStartArc = 0;
  std::int32_t SubnetEndPlace = 0, SubnetEndTran = 0, SubnetEndArc = 0;
  bool operator==(const Obstruction&) const = default;
};

struct DangerZone {
  double X = 0, Y = 0;
  std::int32_t SetPlace = 0;
  std::int32_t MeshI = 0, MeshJ = 0;  // 1-based cell, also in the file
  double Time = 0;
  std::int32_t Colour = 0;
  bool operator==(const DangerZone&) const = default;
};

struct TranAnalysisItem {
  std::int32_t StartTran = 0, EndTran = 0, TargetTran = 0;
  bool operator==(const TranAnalysisItem&) const = default;
};

// The five side tables of a net.
struct PetriSideTables {
  std::int32_t HouseholdCount = 0;
  std::vector<Household> Households;
  std::int32_t ShelterCount = 0;
  std::vector<Shelter> Shelters;
  std::int32_t ObstructionCount = 0;
  std::vector<Obstruction> Obstructions;
  std::int32_t DangerZoneCount = 0;
  std::vector<DangerZone> DangerZones;
  std::int32_t TranAnalysisCount = 0;
  std::vector<TranAnalysisItem> TranAnalysisItems;
  bool operator==(const PetriSideTables&) const = default;
};

}  // namespace store
