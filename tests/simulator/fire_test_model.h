// Models for the fire-model tests, built in code: a mesh of one default class
// with cells changed one by one, a wind table of one wind, the per-cell spread
// inputs and the wind coefficients prepared as at the start of a run.
#pragma once

#include <initializer_list>
#include <string>

#include "simulator/scenario/conditions.h"
#include "simulator/scenario/model.h"
#include "simulator/scenario/run_control.h"

namespace fire_test {

struct CellProperties {
  std::string cls = "A";
  double coverage = 0.4;
  double a = 0.9, b = 0.1, c = 0;
};

// A cols × rows mesh of w-metre cells, every cell `fill`; wind `direction` at
// `speed` m/s for minutes 0..endMinutes; judgement "速度式のみ" unless changed.
inline simulator::Model MakeModel(int cols, int rows, int w = 10, const CellProperties& fill = {},
                                  const std::string& direction = "北", int speed = 3, int endMinutes = 60) {
  simulator::Model m;
  m.MeshColumns = cols;
  m.MeshRows = rows;
  m.MeshWidth = w;
  m.MeshClass.Resize(cols, rows, fill.cls);
  m.MeshCoverage.Resize(cols, rows, fill.coverage);
  m.MeshRateA.Resize(cols, rows, fill.a);
  m.MeshRateB.Resize(cols, rows, fill.b);
  m.MeshRateC.Resize(cols, rows, fill.c);
  common::SizeTable(m.MeshBlocks, static_cast<std::size_t>(cols * rows));
  m.MeshFireStates.Resize(cols, rows, 0);
  m.MeshIgnitionMinute.Resize(cols, rows, 0);
  m.WindTable.assign(
      static_cast<std::size_t>(endMinutes) + 1,
      simulator::WindCondition{*simulator::WindDirectionCode(direction), static_cast<std::int16_t>(speed), 0});
  m.WindTable[0].IsSet = -1;
  m.EndMinutes = static_cast<std::int16_t>(endMinutes);
  m.WindSpeed = static_cast<std::int16_t>(speed);
  m.WindDirection = *simulator::WindDirectionCode(direction);
  m.WindDirectionBox = m.WindDirection;
  m.WindSpeedBox = static_cast<std::int16_t>(speed);
  m.SpreadJudgement = simulator::kSpeedOnly;
  m.SaveResults = false;
  m.StepMinutes = 1;
  simulator::PrepareCellInputs(m);
  simulator::ComputeWindCoefficients(m);
  return m;
}

inline void SetCell(simulator::Model& m, int i, int j, const CellProperties& p) {
  m.MeshClass(i, j) = p.cls;
  m.MeshCoverage(i, j) = p.coverage;
  m.MeshRateA(i, j) = p.a;
  m.MeshRateB(i, j) = p.b;
  m.MeshRateC(i, j) = p.c;
}

inline void AddFireStart(simulator::Model& m, int i, int j, int minute = 0, int block = 0) {
  simulator::FireStart f;
  f.MeshI = i;
  f.MeshJ = j;
  f.IgnitionMinute = minute;
  f.BlockNo = block;
  if (m.FireStarts.empty()) m.FireStarts.resize(1);
  m.FireStarts.push_back(f);
}

// One tree-position row (protected cell (k, l), fire-source cell (i, j)) of
// tree polygon `tree`, appended to the tree-position tables.
struct TreeRow {
  int tree, k, l, i, j;
  double distance, height, width;
  int rate;
};

inline void AddTreeRow(simulator::Model& m, const TreeRow& r) {
  if (m.TreePosTreeNo.empty()) {
    for (auto* t : {&m.TreePosTreeNo, &m.TreePosK, &m.TreePosL, &m.TreePosI, &m.TreePosJ}) t->assign(1, 0);
    for (auto* t : {&m.TreePosDistance, &m.TreePosHeight, &m.TreePosWidth}) t->assign(1, 0.0);
    m.TreePosShieldRate.assign(1, 0);
  }
  m.TreePosTreeNo.push_back(r.tree);
  m.TreePosK.push_back(r.k);
  m.TreePosL.push_back(r.l);
  m.TreePosI.push_back(r.i);
  m.TreePosJ.push_back(r.j);
  m.TreePosDistance.push_back(r.distance);
  m.TreePosHeight.push_back(r.height);
  m.TreePosWidth.push_back(r.width);
  m.TreePosShieldRate.push_back(static_cast<std::int16_t>(r.rate));
  m.TreePositionCount = static_cast<std::int32_t>(m.TreePosTreeNo.size()) - 1;
}

// Tree polygons of the given classes (polygon 1 first).
inline void SetTreeClasses(simulator::Model& m, std::initializer_list<const char*> classes) {
  m.TreeClass.assign(1, std::string());
  for (const char* c : classes) m.TreeClass.emplace_back(c);
  m.TreeCount = static_cast<std::int32_t>(classes.size());
}

}  // namespace fire_test
