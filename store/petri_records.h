// Records of the Petri-net tables that the data program keeps in its shared
// state for step 8. Their fields belong to the Petri-net export, which fills
// these types in; the store only holds the tables (see DataStore).
#pragma once

namespace store {

struct Place {};
struct Transition {};
struct Arc {};
struct Household {};
struct Shelter {};
struct Obstruction {};
struct DangerZone {};
struct TranAnalysisItem {};

}  // namespace store
