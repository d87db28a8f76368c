#include "simulator/fire/trees_shielding.h"

#include <cmath>
#include <optional>

#include "common/number.h"
#include "common/vb.h"

namespace simulator {

namespace {

// A share text as a number: optional blanks around a plain decimal number,
// read without the C locale.
std::optional<double> ParseShare(std::string_view text) {
  const auto v = common::ParseNumberTrimmed(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// Ten-thousandths of the share: the fixed-point value with four decimals.
long long FixedPoint4(double v) { return std::llround(common::RoundHalfEven(v, 4) * 10000); }

}  // namespace

GreenMaterialCheck CheckGreenMaterial(std::string_view a, std::string_view b, std::string_view c) {
  GreenMaterialCheck check;
  const auto va = ParseShare(a), vb = ParseShare(b), vc = ParseShare(c);
  if (!va || !vb || !vc || std::fabs(*va) > 1e9 || std::fabs(*vb) > 1e9 || std::fabs(*vc) > 1e9) {
    check.result = GreenMaterialCheck::NotNumber;
    check.warning = "材質には数値を入力して下さい！";
    return check;
  }
  // Each share as entered, not only its four-decimal form: the cells take the
  // entered value, and a share outside 0..1 makes no sense even when the three add up to 1.
  for (const double v : {*va, *vb, *vc}) {
    if (v < 0 || v > 1) {
      check.result = GreenMaterialCheck::OutOfRange;
      check.warning = "材質には 0 から 1 までの数値を入力して下さい！";
      return check;
    }
  }
  const long long fa = FixedPoint4(*va), fb = FixedPoint4(*vb), fc = FixedPoint4(*vc);
  if (fa + fb + fc != 10000) {
    check.result = GreenMaterialCheck::SumNotOne;
    check.warning = "材質の合計は 1 になるように設定して下さい！";
    return check;
  }
  if (fa == 0 && fb == 0) {
    check.result = GreenMaterialCheck::NoWood;
    check.warning = "裸木造率か防火木造率に0以外の数値を設定して下さい！";
    return check;
  }
  check.a = *va;
  check.b = *vb;
  check.c = *vc;
  return check;
}

void ApplyGreenMaterial(Model& model, double a, double b, double c) {
  const std::int32_t trees = model.TreeCount;
  const std::int32_t rows = model.TreePositionCount;
  auto fits = [&](const auto& grid, int i, int j) { return grid.InMesh(i, j); };
  for (std::int32_t tree = 1; tree <= trees; ++tree) {
    if (model.TreeClass[tree] != "Z2") continue;
    for (std::int32_t r = 1; r <= rows; ++r) {
      if (model.TreePosTreeNo[r] != tree) continue;
      const int k = model.TreePosK[r], l = model.TreePosL[r];
      if (!(k >= 1 && k <= model.MeshColumns && l >= 1 && l <= model.MeshRows)) continue;
      if (!fits(model.MeshClass, k, l) || !fits(model.MeshRateA, k, l) || !fits(model.MeshRateB, k, l) ||
          !fits(model.MeshRateC, k, l))
        continue;
      model.MeshClass(k, l) = "Z2";
      model.MeshRateA(k, l) = a;
      model.MeshRateB(k, l) = b;
      model.MeshRateC(k, l) = c;
    }
  }
}

}  // namespace simulator
