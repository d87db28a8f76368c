// Tables indexed the way the stored files and formulas count: 1-based rows with
// element 0 present but unused, and cell tables addressed (I, J) for column I
// (1..columns, left to right) and row J (1..rows, top to bottom).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace common {

// A 1-based table: element 0 exists and holds no record, so a table of `count`
// records holds count + 1 elements. It is a std::vector in every other respect;
// indexing is checked in debug builds (assert) and costs nothing in release.
// Readers and loaders establish that Count() matches the count the files give,
// so code past those boundaries loops 1..Count() without clamping again.
template <class T>
class Table : public std::vector<T> {
  using Base = std::vector<T>;

 public:
  using typename Base::const_reference;
  using typename Base::reference;
  using typename Base::size_type;

  using Base::Base;
  Table() = default;
  Table(const Base& other) : Base(other) {}
  Table(Base&& other) noexcept : Base(std::move(other)) {}

  reference operator[](size_type n) {
    assert(n < this->size());
    return Base::operator[](n);
  }
  const_reference operator[](size_type n) const {
    assert(n < this->size());
    return Base::operator[](n);
  }

  // Records held: elements 1..Count() (0 for an empty table).
  std::size_t Count() const { return this->empty() ? 0 : this->size() - 1; }
  // True when the table holds exactly `count` records (an empty table holds 0).
  bool Holds(std::int64_t count) const { return count >= 0 && static_cast<std::size_t>(count) == Count(); }
};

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

  // Flat access for tight loops. A key names one stored element; keys of grids
  // of the same shape name the same cell, so one key reads every table of a mesh.
  using Key = std::size_t;
  Key KeyOf(int i, int j) const {
    assert(InRange(i, j));
    return Index(i, j);
  }
  // The key change of a step of di columns and dj rows.
  std::ptrdiff_t KeyStep(int di, int dj) const {
    return static_cast<std::ptrdiff_t>(di) * (static_cast<std::ptrdiff_t>(rows_) + 1) + dj;
  }
  // The key arithmetic of this grid's shape as a value. Loops that write
  // through Data() take one, so their stores cannot force the shape to be read
  // again from the grid.
  class KeyMap {
   public:
    Key operator()(int i, int j) const { return static_cast<std::size_t>(i) * stride_ + static_cast<std::size_t>(j); }
    std::ptrdiff_t Step(int di, int dj) const {
      return static_cast<std::ptrdiff_t>(di) * static_cast<std::ptrdiff_t>(stride_) + dj;
    }

   private:
    friend class CellGrid;
    explicit KeyMap(std::size_t stride) : stride_(stride) {}
    std::size_t stride_;
  };
  KeyMap Keys() const { return KeyMap(static_cast<std::size_t>(rows_) + 1); }
  int ColumnOf(Key key) const { return static_cast<int>(key / (static_cast<std::size_t>(rows_) + 1)); }
  int RowOf(Key key) const { return static_cast<int>(key % (static_cast<std::size_t>(rows_) + 1)); }
  T& At(Key key) {
    assert(key < data_.size());
    return data_[key];
  }
  const T& At(Key key) const {
    assert(key < data_.size());
    return data_[key];
  }
  // The stored elements, addressed by key.
  T* Data() { return data_.data(); }
  const T* Data() const { return data_.data(); }
  // Every stored element (columns 0..columns, rows 0..rows), in key order.
  auto begin() { return data_.begin(); }
  auto end() { return data_.end(); }
  auto begin() const { return data_.begin(); }
  auto end() const { return data_.end(); }
  std::size_t StoredCount() const { return data_.size(); }

  bool operator==(const CellGrid& other) const = default;

 private:
  std::size_t Index(int i, int j) const {
    return static_cast<std::size_t>(i) * (static_cast<std::size_t>(rows_) + 1) + static_cast<std::size_t>(j);
  }

  int columns_ = 0;
  int rows_ = 0;
  std::vector<T> data_;
};

}  // namespace common
