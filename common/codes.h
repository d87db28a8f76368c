// Class codes, their fill colours, state-folder names and data-file codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

// Class letters of buildings, blocks, cells and tree polygons.
namespace ClassCode {
inline constexpr std::string_view A = "A";    // 裸木造 bare wood
inline constexpr std::string_view B = "B";    // 耐火造 fire-resistant
inline constexpr std::string_view L = "L";    // 防火木造 fire-protected wood
inline constexpr std::string_view M = "M";    // 準耐火造 semi-fire-resistant
inline constexpr std::string_view E = "E";    // mixed cell
inline constexpr std::string_view N = "N";    // open cell / cleared building
inline constexpr std::string_view Z1 = "Z1";  // tree belt
inline constexpr std::string_view Z2 = "Z2";  // green area
inline constexpr std::string_view C = "C";    // burning (simulator run time)
inline constexpr std::string_view D = "D";    // burnt (simulator run time)
inline constexpr std::string_view C2 = "C2";  // fire-start block (simulator run time)
}  // namespace ClassCode

// Fill colours of the class codes. The map windows pick by these exact values
// and the mesh estimation counts pixels of them, so they are never blended.
namespace ClassColour {
inline constexpr Rgb A{204, 153, 102};
inline constexpr Rgb B{153, 153, 153};
inline constexpr Rgb L{174, 124, 31};
inline constexpr Rgb M{153, 204, 102};
inline constexpr Rgb E{255, 255, 204};
inline constexpr Rgb Z{0, 128, 0};  // Z1 and Z2
inline constexpr Rgb C{255, 0, 0};
inline constexpr Rgb D{95, 235, 235};
}  // namespace ClassColour

// Fill colour of a class code; empty for "N" (not filled) and for codes outside
// the table (each drawing routine decides what to do with those).
std::optional<Rgb> ClassColourTable(std::string_view code);

// Further fixed colours of the simulator's map.
namespace MapColour {
inline constexpr Rgb FireStartCurrent{255, 0, 0};
inline constexpr Rgb FireStartOther{255, 100, 30};
inline constexpr Rgb MarkedCell{0, 0, 255};
inline constexpr Rgb Intersection{0, 180, 100};
inline constexpr Rgb Arrival{255, 255, 0};
inline constexpr Rgb RoadLine{0, 255, 100};
inline constexpr Rgb RouteLine{255, 100, 0};
inline constexpr Rgb ChangedOutline{200, 0, 0};
inline constexpr Rgb EvacueeNumber{255, 255, 255};
}  // namespace MapColour

// State-folder names made by the data program.
namespace StateKind {
inline constexpr std::string_view Initial = "初期状態";
inline constexpr std::string_view FireProofed = "耐火化";
inline constexpr std::string_view Cleared = "空地化";
}  // namespace StateKind

// File codes of the data-file reader and writer. 9 and 10 do not exist.
enum class DataFileCode : int {
  File_Status = 0,
  File_MeshLayout = 1,
  File_Buildings = 2,
  File_Blocks = 3,
  File_MeshProperties = 4,
  File_MeshBlocks = 5,
  File_BlockLinks = 6,
  File_TreePolygons = 7,
  File_TreePositions = 8,
  File_Intersections = 11,
  File_Roads = 12,
  File_Evacuees = 13,
};

// True for the numbers that are file codes (0 to 8, 11 to 13).
bool IsDataFileCode(int number);

// The file code of a number read from a file or taken from a list of numbers.
// Throws std::out_of_range for a number IsDataFileCode refuses, so no number
// that names no file travels on as a code.
DataFileCode ToDataFileCode(int number);

// File name of a code (UTF-8); empty for a value that is no code of a file.
std::string_view DataFileName(DataFileCode code);

inline constexpr std::string_view kStatusFileName = "データ作成状況.csv";

// Material shares (A:裸木造率, B:防火木造率, C:耐火造率) of a cell of one pure class.
struct ClassRates {
  double a = 0, b = 0, c = 0;
};
std::optional<ClassRates> ClassRateTable(std::string_view code);

}  // namespace common
