#pragma once
// Arrays indexed from 1, as the input and exchange files and the algorithms number nodes,
// elements, equations, integration points and components. These accessors are the one place
// where 1 is subtracted; each checks its bounds with an assertion.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace common {

// One entry per node or element: a(i), i = 1..size().
template <class T>
class Array1 {
 public:
  void assign(std::int32_t n, T value) { v_.assign(n > 0 ? std::size_t(n) : 0, value); }
  void clear() { std::vector<T>().swap(v_); }  // releases the storage
  std::int32_t size() const { return std::int32_t(v_.size()); }
  bool empty() const { return v_.empty(); }
  T& operator()(std::int32_t i) {
    assert(i >= 1 && i <= size());
    return v_[std::size_t(i - 1)];
  }
  const T& operator()(std::int32_t i) const {
    assert(i >= 1 && i <= size());
    return v_[std::size_t(i - 1)];
  }
  std::span<T> span() { return v_; }
  std::span<const T> span() const { return v_; }

 private:
  std::vector<T> v_;
};

// M entries per node or element, component fastest: a(c, i), c = 1..M, i = 1..count().
// Entry (c, i) is element (i-1)*M + (c-1) of span(), the layout of the frontal solver's
// connectivity table.
template <class T, std::int32_t M>
class Array2 {
 public:
  void assign(std::int32_t n, T value) { v_.assign(n > 0 ? std::size_t(n) * M : 0, value); }
  void clear() { std::vector<T>().swap(v_); }
  std::int32_t count() const { return std::int32_t(v_.size() / M); }
  bool empty() const { return v_.empty(); }
  T& operator()(std::int32_t c, std::int32_t i) {
    assert(c >= 1 && c <= M && i >= 1 && i <= count());
    return v_[std::size_t(i - 1) * M + std::size_t(c - 1)];
  }
  const T& operator()(std::int32_t c, std::int32_t i) const {
    assert(c >= 1 && c <= M && i >= 1 && i <= count());
    return v_[std::size_t(i - 1) * M + std::size_t(c - 1)];
  }
  std::span<T> span() { return v_; }
  std::span<const T> span() const { return v_; }

 private:
  std::vector<T> v_;
};

// Fixed-length record field: a(i), i = 1..N.
template <class T, std::size_t N>
struct Fixed1 {
  std::array<T, N> v{};
  T& operator()(std::int32_t i) {
    assert(i >= 1 && std::size_t(i) <= N);
    return v[std::size_t(i - 1)];
  }
  const T& operator()(std::int32_t i) const {
    assert(i >= 1 && std::size_t(i) <= N);
    return v[std::size_t(i - 1)];
  }
  std::span<const T> span() const { return v; }
};

// Fixed table of R rows and C columns, row fastest: a(i, p), i = 1..R, p = 1..C.
// Entry (i, p) is element (i-1) + (p-1)*R of span(), the layout the element helpers take.
template <class T, std::size_t R, std::size_t C>
struct Fixed2 {
  std::array<T, R * C> v{};
  T& operator()(std::int32_t i, std::int32_t p) {
    assert(i >= 1 && std::size_t(i) <= R && p >= 1 && std::size_t(p) <= C);
    return v[std::size_t(i - 1) + std::size_t(p - 1) * R];
  }
  const T& operator()(std::int32_t i, std::int32_t p) const {
    assert(i >= 1 && std::size_t(i) <= R && p >= 1 && std::size_t(p) <= C);
    return v[std::size_t(i - 1) + std::size_t(p - 1) * R];
  }
  std::span<const T> span() const { return v; }
};

// Entry i (1-based) of a contiguous sequence.
template <class T>
T& At1(std::span<T> v, std::int32_t i) {
  assert(i >= 1 && std::size_t(i) <= v.size());
  return v[std::size_t(i - 1)];
}

// A matrix of `rows` rows over contiguous storage, column by column: m(i, j), both 1-based, is
// element (i-1) + (j-1)*rows. Element matrices (order n, n x n) and connectivity tables (slots x
// elements) are read through it.
template <class T>
class MatrixView {
 public:
  MatrixView(std::span<T> data, std::int32_t rows) : data_(data), rows_(rows) {
    assert(rows > 0 && data.size() % std::size_t(rows) == 0);
  }
  T& operator()(std::int32_t i, std::int32_t j) const {
    assert(i >= 1 && i <= rows_ && j >= 1 && j <= cols());
    return data_[std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(rows_)];
  }
  std::int32_t rows() const { return rows_; }
  std::int32_t cols() const { return std::int32_t(data_.size() / std::size_t(rows_)); }
  std::span<T> data() const { return data_; }

 private:
  std::span<T> data_;
  std::int32_t rows_;
};

}  // namespace common
