// The green-area material of the tree-shielding choice: the three material
// shares entered in the green-area material window ("緑地データ設定") and the
// cells of green-area polygons that take them.
#pragma once

#include <string>
#include <string_view>

#include "simulator/scenario/model.h"

namespace simulator {

// Outcome of checking the three share texts of "決定".
struct GreenMaterialCheck {
  enum Result { Accepted, NotNumber, OutOfRange, SumNotOne, NoWood };
  Result result = Accepted;
  double a = 0, b = 0, c = 0;  // the shares as doubles (when accepted)
  std::string warning;         // text of the warning box (title "注意！", exclamation icon)
};

// Checks the texts of the bare-wood (A), fire-protected-wood (B) and
// fire-resistant (C) shares: each converted to a fixed-point decimal with four
// decimal places (halves to even), their exact sum must be 1, and A and B must
// not both be 0. A text that is not a number, and a share below 0 or above 1
// (the data files hold no other), are each refused with their own warning.
GreenMaterialCheck CheckGreenMaterial(std::string_view a, std::string_view b, std::string_view c);

// For every tree polygon of class "Z2" (in order) and every tree-position row of
// that polygon (in order), the row's protected cell becomes a green-area cell
// ("Z2") with the shares A, B and C. Only the model's tables change; cells
// outside the mesh are passed over.
void ApplyGreenMaterial(Model& model, double a, double b, double c);

}  // namespace simulator
