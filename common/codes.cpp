/*
 * Maps class codes to fill colours and material shares, and file-code numbers to file names. The
 * class lookups compare the code text against the ClassCode constants one after another, so a code
 * outside those checks falls through to an empty result rather than an error. Numbers become
 * DataFileCode values only through ToDataFileCode, which checks them with IsDataFileCode first.
 */
#include "common/codes.h"

#include <stdexcept>
#include <string>

namespace common {

// Z1 and Z2 share one colour. "N", "C2" and any other text reach the end and give nullopt.
std::optional<Rgb> ClassColourTable(std::string_view code) {
  if (code == ClassCode::A) return ClassColour::A;
  if (code == ClassCode::B) return ClassColour::B;
  if (code == ClassCode::L) return ClassColour::L;
  if (code == ClassCode::M) return ClassColour::M;
  if (code == ClassCode::E) return ClassColour::E;
  if (code == ClassCode::Z1 || code == ClassCode::Z2) return ClassColour::Z;
  if (code == ClassCode::C) return ClassColour::C;
  if (code == ClassCode::D) return ClassColour::D;
  return std::nullopt;
}

// The two ranges leave out 9 and 10, the gap in DataFileCode: 10 gives false, 11 gives true.
bool IsDataFileCode(int number) { return (number >= 0 && number <= 8) || (number >= 11 && number <= 13); }

DataFileCode ToDataFileCode(int number) {
  // The check comes before the cast, because casting a number such as 9 would make a DataFileCode
  // that no case of DataFileName names.
  if (!IsDataFileCode(number)) throw std::out_of_range("no data file has the code " + std::to_string(number));
  return static_cast<DataFileCode>(number);
}

std::string_view DataFileName(DataFileCode code) {
  switch (code) {
    case DataFileCode::File_Status:
      return "データ作成状況.csv";
    case DataFileCode::File_MeshLayout:
      return "メッシュ＿構成.csv";
    case DataFileCode::File_Buildings:
      return "建物＿形態.csv";
    case DataFileCode::File_Blocks:
      return "ブロック＿形態.csv";
    case DataFileCode::File_MeshProperties:
      return "メッシュ＿性質.csv";
    case DataFileCode::File_MeshBlocks:
      return "メッシュ＿ブロック.csv";
    case DataFileCode::File_BlockLinks:
      return "建物＿ブロック.csv";
    case DataFileCode::File_TreePolygons:
      return "植樹＿形態.csv";
    case DataFileCode::File_TreePositions:
      return "植樹＿位置.csv";
    case DataFileCode::File_Intersections:
      return "交差点.csv";
    case DataFileCode::File_Roads:
      return "道路.csv";
    case DataFileCode::File_Evacuees:
      return "避難.csv";
  }
  // Reached only by a value outside the enumerators, since every case returns;
  // static_cast<DataFileCode>(9) gives an empty view.
  return {};
}

// Each triple adds up to 1; for example, L gives 0.1 + 0.8 + 0.1. Only A, B, L and M have rates,
// so every other code gives nullopt.
std::optional<ClassRates> ClassRateTable(std::string_view code) {
  if (code == ClassCode::A) return ClassRates{0.9, 0.1, 0.0};
  if (code == ClassCode::B) return ClassRates{0.0, 0.2, 0.8};
  if (code == ClassCode::L) return ClassRates{0.1, 0.8, 0.1};
  if (code == ClassCode::M) return ClassRates{0.0, 0.35, 0.65};
  return std::nullopt;
}

}  // namespace common
