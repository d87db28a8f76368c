#include "common/codes.h"

namespace common {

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

std::string_view DataFileName(int code) {
  switch (code) {
    case 0:
      return "データ作成状況.csv";
    case 1:
      return "メッシュ＿構成.csv";
    case 2:
      return "建物＿形態.csv";
    case 3:
      return "ブロック＿形態.csv";
    case 4:
      return "メッシュ＿性質.csv";
    case 5:
      return "メッシュ＿ブロック.csv";
    case 6:
      return "建物＿ブロック.csv";
    case 7:
      return "植樹＿形態.csv";
    case 8:
      return "植樹＿位置.csv";
    case 11:
      return "交差点.csv";
    case 12:
      return "道路.csv";
    case 13:
      return "避難.csv";
    default:
      return {};
  }
}

std::optional<ClassRates> ClassRateTable(std::string_view code) {
  if (code == ClassCode::A) return ClassRates{0.9, 0.1, 0.0};
  if (code == ClassCode::B) return ClassRates{0.0, 0.2, 0.8};
  if (code == ClassCode::L) return ClassRates{0.1, 0.8, 0.1};
  if (code == ClassCode::M) return ClassRates{0.0, 0.35, 0.65};
  return std::nullopt;
}

}  // namespace common
