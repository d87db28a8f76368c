// The temporary files of repeated runs in the loaded state folder: the
// evacuee hand-over "Tmp.tmp" and the condition copy "SimSet.txt". They carry
// one run's evacuees and conditions into the next and have no use after the
// program ends; a "Tmp.tmp" left behind would be taken for the evacuees of a
// later run. Leaving the program removes both, whatever program wrote them.
#pragma once

#include "simulator/scenario/model.h"

namespace simulator {

// Removes "Tmp.tmp" and "SimSet.txt" of model.StateFolder when a state folder
// is loaded. Only plain files are removed (a link or a folder of that name
// stays), and a file that cannot be removed stays: leaving never fails on it.
void DeleteRunFiles(const Model& model);

}  // namespace simulator
