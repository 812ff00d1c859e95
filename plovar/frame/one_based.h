#pragma once
// Arrays indexed from 1, as the exchange file and the algorithms number nodes, elements,
// integration points and components. The accessors are the one place where 1 is subtracted.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plovar {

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

}  // namespace plovar
