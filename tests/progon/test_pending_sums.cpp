// The sums of the pending pivots' updates, bit for bit, against a plain loop that adds the
// products in pivot order: for tile-sized and ragged shapes, in the column form (a band or a
// column brought up to date) and the row form (a row brought up to date, factors swapped). The
// factors span many binary orders, so any other order of summation, or a fused multiply-add,
// shows as a differing bit. The factors end right before an inaccessible page, so a read past
// the last pivot or the last column stops the test.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "progon/pending_sums.h"

namespace {

// n doubles ending right before a page that may not be read.
class GuardedArray {
 public:
  explicit GuardedArray(std::size_t n) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    bytes_ = ((n * sizeof(double) + page - 1) / page + 1) * page;
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(p);
    if (mprotect(base_ + bytes_ - page, page, PROT_NONE) != 0) throw std::bad_alloc();
    data_ = reinterpret_cast<double*>(base_ + bytes_ - page) - n;
  }
  GuardedArray(const GuardedArray&) = delete;
  GuardedArray& operator=(const GuardedArray&) = delete;
  ~GuardedArray() { munmap(base_, bytes_); }
  double* data() { return data_; }

 private:
  char* base_ = nullptr;
  std::size_t bytes_ = 0;
  double* data_ = nullptr;
};

struct Shape {
  std::int32_t m, n, k;
};

// Rows below, at and around the tiles, columns below, at and around 8 up to 64, 1 to 32 pivots.
const Shape kShapes[] = {{1, 1, 1},    {15, 1, 32},  {8, 8, 1},   {16, 9, 1},
                         {17, 5, 2},   {7, 12, 3},   {33, 3, 31}, {8, 64, 32},
                         {64, 64, 32}, {101, 7, 9},  {204, 1, 32}, {204, 64, 32}};

void fill(double* x, std::size_t n, std::mt19937& gen) {
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (std::size_t i = 0; i < n; ++i) x[i] = std::ldexp(mantissa(gen), exponent(gen));
}

TEST(PendingSums, AddTheProductsInPivotOrderInBothForms) {
  std::mt19937 gen(2024);
  for (const Shape& s : kShapes) {
    const std::size_t ld = static_cast<std::size_t>(std::max(s.m, s.n)) + 3;
    const std::size_t k = static_cast<std::size_t>(s.k);
    const std::size_t m = static_cast<std::size_t>(s.m), n = static_cast<std::size_t>(s.n);
    // a(i, q) for i < m and b(q, c) for c < n, each ending with its last pivot's used entries.
    GuardedArray a((k - 1) * ld + m), b((k - 1) * ld + n);
    fill(a.data(), (k - 1) * ld + m, gen);
    fill(b.data(), (k - 1) * ld + n, gen);
    std::vector<double> expected(m * n), columnForm(m * n), rowForm(n * m);
    for (std::size_t c = 0; c < n; ++c) {
      for (std::size_t i = 0; i < m; ++i) {
        double sum = 0.0;
        for (std::size_t q = 0; q < k; ++q) sum += a.data()[i + q * ld] * b.data()[c + q * ld];
        expected[i + c * m] = sum;
      }
    }
    progon::PendingSums(columnForm.data(), m, a.data(), b.data(), ld, s.m, s.n, s.k);
    progon::PendingSums(rowForm.data(), n, b.data(), a.data(), ld, s.n, s.m, s.k);
    EXPECT_EQ(std::memcmp(columnForm.data(), expected.data(), m * n * sizeof(double)), 0)
        << "column form " << s.m << " x " << s.n << ", " << s.k << " pivots";
    for (std::size_t c = 0; c < n; ++c) {
      for (std::size_t i = 0; i < m; ++i) {
        ASSERT_EQ(std::memcmp(&rowForm[c + i * n], &expected[i + c * m], sizeof(double)), 0)
            << "row form, entry " << i << ", " << c << " of " << s.m << " x " << s.n << ", "
            << s.k << " pivots";
      }
    }
  }
}

}  // namespace
