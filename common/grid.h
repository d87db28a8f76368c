// Tables indexed the way the stored files and formulas count: 1-based rows with
// element 0 present but unused, and cell tables addressed (I, J) for column I
// (1..columns, left to right) and row J (1..rows, top to bottom).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

namespace common {

// A 1-based table: element 0 exists and holds no record. Sized count + 1.
template <class T>
using Table = std::vector<T>;

// Resizes a 1-based table for `count` records (count + 1 elements).
template <class T>
void SizeTable(Table<T>& table, std::size_t count, const T& fill = T{}) {
  table.assign(count + 1, fill);
}

// Vertex coordinates of one polygon, vertices 1..25 (index 0 unused).
constexpr int kMaxVertices = 25;
using VertexRow = std::array<double, kMaxVertices + 1>;

// A cell table for columns 0..columns and rows 0..rows. Stored column by
// column, so the usual visit (column I outer, row J inner) walks memory in order.
template <class T>
class CellGrid {
 public:
  CellGrid() = default;
  CellGrid(int columns, int rows, const T& fill = T{}) { Resize(columns, rows, fill); }

  // Discards the contents and sizes the grid anew.
  void Resize(int columns, int rows, const T& fill = T{}) {
    columns_ = columns < 0 ? 0 : columns;
    rows_ = rows < 0 ? 0 : rows;
    data_.assign((static_cast<std::size_t>(columns_) + 1) * (static_cast<std::size_t>(rows_) + 1), fill);
  }

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  bool Empty() const { return columns_ == 0 || rows_ == 0; }

  // True for a cell of the mesh proper (1..columns, 1..rows).
  bool InMesh(int i, int j) const { return i >= 1 && i <= columns_ && j >= 1 && j <= rows_; }
  // True for any stored element (0..columns, 0..rows).
  bool InRange(int i, int j) const { return i >= 0 && i <= columns_ && j >= 0 && j <= rows_; }

  T& operator()(int i, int j) {
    assert(InRange(i, j));
    return data_[Index(i, j)];
  }
  const T& operator()(int i, int j) const {
    assert(InRange(i, j));
    return data_[Index(i, j)];
  }

  void Fill(const T& value) { std::fill(data_.begin(), data_.end(), value); }

  std::vector<T>& Raw() { return data_; }
  const std::vector<T>& Raw() const { return data_; }
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * (static_cast<std::size_t>(rows_) + 1) + static_cast<std::size_t>(j);
  }

  bool operator==(const CellGrid& other) const = default;

 private:
  int columns_ = 0;
  int rows_ = 0;
  std::vector<T> data_;
};

}  // namespace common
