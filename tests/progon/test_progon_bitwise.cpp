// The solver's numbers, bit for bit, against a plain transcription of the frontal elimination:
// a full front matrix rebuilt for every pivot, one loop per step, no vector clones, no in-place
// compaction. Any change in the order or precision of the floating point operations (a fused
// multiply-add in one of the update clones, a pivot met in another order, a reordered sum of
// the back-substitution) shows as a differing bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "problem_builders.h"
#include "progon/progon.h"

namespace {

using progon_test::MeshProblem;

// One eliminated equation: column list with signs, pivot row over the pivot, ieq, pc (1-based).
struct Eliminated {
  std::vector<std::int32_t> lcol;
  std::vector<float> prow;
  std::int32_t ieq = 0;
  std::int32_t pc = 0;
};

// Dense square front of 1-based rows and columns.
struct Front {
  explicit Front(std::int32_t n) : n(n), a(static_cast<std::size_t>(n) * n, 0.0f) {}
  float& operator()(std::int32_t i, std::int32_t j) {
    return a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * n];
  }
  std::int32_t n;
  std::vector<float> a;
};

// Position of equation |v| in a 1-based list of count entries, appended when absent; the entry
// takes the sign of v.
std::int32_t place(std::vector<std::int32_t>& lst, std::int32_t& count, std::int32_t v) {
  for (std::int32_t p = 1; p <= count; ++p) {
    if (std::abs(lst[static_cast<std::size_t>(p)]) == std::abs(v)) {
      lst[static_cast<std::size_t>(p)] = v;
      return p;
    }
  }
  lst[static_cast<std::size_t>(++count)] = v;
  return count;
}

class PlainElimination {
 public:
  PlainElimination(const MeshProblem& m, const progon::Sizes& sizes)
      : m_(m), nfill_(sizes.nfill), front_(sizes.nfront), lcol_(sizes.nfront + 2, 0),
        lrow_(sizes.nfront + 2, 0), rhs_(static_cast<std::size_t>(m.neq()) + 1, 0.0) {}

  std::vector<double> solve() {
    for (std::int32_t e = 1; e <= m_.nel; ++e) {
      assemble(e);
      if (e < m_.nel && nrow_ <= nfill_) continue;
      while (!(e == m_.nel && nrow_ == 1) && pivot()) {
        if (nrow_ <= nfill_ && e < m_.nel) break;
      }
    }
    const std::int32_t ieq = std::abs(lrow_[1]);
    rhs_[static_cast<std::size_t>(ieq)] /= static_cast<double>(front_(1, 1));
    store_.push_back({{lcol_[1]}, {1.0f}, ieq, 1});
    return backSubstitution();
  }

 private:
  void assemble(std::int32_t e) {
    const std::int32_t ncn = m_.ncn();
    std::vector<std::int32_t> krow(static_cast<std::size_t>(ncn) + 1);
    std::vector<std::int32_t> kcol(static_cast<std::size_t>(ncn) + 1);
    for (std::int32_t k = 1; k <= ncn; ++k) {
      // Signed equation number: negative in the last element that holds the node.
      const std::int32_t q = m_.equation(e, k - 1);
      const std::int32_t v = lastElementOf(q) == e ? -q : q;
      kcol[static_cast<std::size_t>(k)] = place(lcol_, ncol_, v);
      krow[static_cast<std::size_t>(k)] = place(lrow_, nrow_, v);
      rhs_[static_cast<std::size_t>(std::abs(v))] +=
          m_.rhs[static_cast<std::size_t>(e - 1)][static_cast<std::size_t>(k - 1)];
    }
    const auto& est = m_.est[static_cast<std::size_t>(e - 1)];
    for (std::int32_t k = 1; k <= ncn; ++k) {
      for (std::int32_t l = 1; l <= ncn; ++l) {
        const double x = est[static_cast<std::size_t>((k - 1) + (l - 1) * ncn)];
        if (x == 0.0) continue;
        float& f = front_(krow[static_cast<std::size_t>(k)], kcol[static_cast<std::size_t>(l)]);
        f = static_cast<float>(static_cast<double>(f) + x);
      }
    }
  }

  // Last element holding the node of equation q.
  std::int32_t lastElementOf(std::int32_t q) const {
    const std::int32_t node = (q - 1) % m_.nnod + 1;
    for (std::int32_t e = m_.nel; e >= 1; --e) {
      for (std::int32_t s = 1; s <= m_.nnel; ++s) {
        if (m_.node(e, s) == node) return e;
      }
    }
    return 0;
  }
  // One pivot among the fully summed rows and columns; false when there is none.
  bool pivot() {
    float piv = 0.0f;
    std::int32_t pr = 0, pc = 0;
    for (std::int32_t c = 1; c <= ncol_; ++c) {
      if (lcol_[static_cast<std::size_t>(c)] >= 0) continue;
      for (std::int32_t i = 1; i <= nrow_; ++i) {
        if (lrow_[static_cast<std::size_t>(i)] < 0 && std::fabs(piv) <= std::fabs(front_(i, c))) {
          piv = front_(i, c);
          pr = i;
          pc = c;
        }
      }
    }
    if (pr == 0) return false;
    std::vector<double> prow(static_cast<std::size_t>(ncol_) + 1);
    for (std::int32_t j = 1; j <= ncol_; ++j) {
      prow[static_cast<std::size_t>(j)] = static_cast<double>(front_(pr, j)) / piv;
    }
    prow[static_cast<std::size_t>(pc)] = 1.0;
    const std::int32_t ieq = std::abs(lrow_[static_cast<std::size_t>(pr)]);
    const double bp = rhs_[static_cast<std::size_t>(ieq)] /= static_cast<double>(piv);
    Front next(front_.n);
    for (std::int32_t i = 1; i <= nrow_; ++i) {
      if (i == pr) continue;
      const float f = front_(i, pc);
      for (std::int32_t j = 1; j <= ncol_; ++j) {
        if (j == pc) continue;
        next(i < pr ? i : i - 1, j < pc ? j : j - 1) = static_cast<float>(
            static_cast<double>(front_(i, j)) - static_cast<double>(f) * prow[static_cast<std::size_t>(j)]);
      }
      rhs_[static_cast<std::size_t>(std::abs(lrow_[static_cast<std::size_t>(i)]))] -=
          bp * static_cast<double>(f);
    }
    Eliminated eq{{}, {}, ieq, pc};
    for (std::int32_t j = 1; j <= ncol_; ++j) {
      eq.lcol.push_back(lcol_[static_cast<std::size_t>(j)]);
      eq.prow.push_back(static_cast<float>(prow[static_cast<std::size_t>(j)]));
    }
    store_.push_back(eq);
    front_ = next;
    lcol_.erase(lcol_.begin() + pc);
    lcol_.push_back(0);
    lrow_.erase(lrow_.begin() + pr);
    lrow_.push_back(0);
    --ncol_;
    --nrow_;
    return true;
  }

  std::vector<double> backSubstitution() const {
    std::vector<double> xsol(rhs_.size(), 0.0);
    for (auto it = store_.rbegin(); it != store_.rend(); ++it) {
      double s = 0.0;
      for (std::size_t j = 0; j < it->lcol.size(); ++j) {
        if (static_cast<std::int32_t>(j) + 1 == it->pc) continue;
        s -= static_cast<double>(it->prow[j]) * xsol[static_cast<std::size_t>(std::abs(it->lcol[j]))];
      }
      xsol[static_cast<std::size_t>(std::abs(it->lcol[static_cast<std::size_t>(it->pc - 1)]))] =
          s + rhs_[static_cast<std::size_t>(it->ieq)];
    }
    return {xsol.begin() + 1, xsol.end()};
  }

  const MeshProblem& m_;
  std::int32_t nfill_;
  Front front_;
  std::vector<std::int32_t> lcol_, lrow_;
  std::int32_t ncol_ = 0, nrow_ = 0;
  std::vector<double> rhs_;
  std::vector<Eliminated> store_;
};

struct BitwiseCase {
  const char* name;
  bool triangles;
  bool symmetric;
  std::int64_t memlim;  // small budgets spill blocks to the scratch file
  bool ties = false;    // entries in halves: pivot candidates of equal magnitude
};

const BitwiseCase kBitwiseCases[] = {
    {"QuadsSymmetric", false, true, progon::kDefaultMemlim},
    {"QuadsUnsymmetric", false, false, progon::kDefaultMemlim},
    {"QuadsUnsymmetricSpilling", false, false, 5000},
    {"TrianglesSymmetric", true, true, progon::kDefaultMemlim},
    {"TrianglesUnsymmetric", true, false, progon::kDefaultMemlim},
    {"TrianglesUnsymmetricSpilling", true, false, 8000},
    {"QuadsSymmetricTies", false, true, progon::kDefaultMemlim, true},
    {"QuadsUnsymmetricTies", false, false, progon::kDefaultMemlim, true},
    {"TrianglesSymmetricTies", true, true, progon::kDefaultMemlim, true},
    {"TrianglesUnsymmetricTiesSpilling", true, false, 8000, true},
};

class ProgonBitwise : public progon_test::TempDirTest,
                      public ::testing::WithParamInterface<BitwiseCase> {};

TEST_P(ProgonBitwise, SameBitsAsThePlainElimination) {
  const BitwiseCase& c = GetParam();
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    MeshProblem m = c.triangles ? progon_test::triangleGrid(3, 2) : progon_test::quadGrid(5, 3);
    progon_test::shuffleElements(m, seed);
    progon_test::fillRandomElements(m, c.symmetric, seed);
    if (c.ties) progon_test::roundToHalves(m);
    MeshProblem marked = m;
    progon::Problem sizing = marked.problem(c.memlim);
    progon::MarkLastNodes(sizing);
    const progon::Sizes sizes = progon::ProgonSize(sizing, 1, c.memlim);
    ASSERT_GT(sizes.nfront, 0);
    const std::vector<double> expected = PlainElimination(m, sizes).solve();
    progon::Problem problem = m.problem(c.memlim);
    problem.update = progon::UpdatePath::OnePivot;
    progon::progon(problem, m.routine());
    ASSERT_EQ(m.vpValueSlv.size(), expected.size());
    EXPECT_EQ(std::memcmp(m.vpValueSlv.data(), expected.data(), expected.size() * sizeof(double)), 0)
        << "seed " << seed << ", nspill " << sizes.nspill;
  }
}

INSTANTIATE_TEST_SUITE_P(Problems, ProgonBitwise, ::testing::ValuesIn(kBitwiseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
