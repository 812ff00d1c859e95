#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "problem_builders.h"
#include "progon/progon.h"
#include "progon/progon_internal.h"

namespace {

using progon_test::MeshProblem;

MeshProblem strip() { return progon_test::twoQuadStrip(); }

MeshProblem singleElement(std::int32_t nnel, std::int32_t ncel) {
  MeshProblem m;
  m.nnod = nnel;
  m.nel = 1;
  m.nnel = nnel;
  m.ncel = ncel;
  m.ncorn = ncel;
  for (std::int32_t s = 1; s <= nnel; ++s) m.elnod.push_back(s);
  return m;
}

TEST(MarkLastNodes, NegatesTheFirstSlotOfTheLastElementOfEachNode) {
  MeshProblem m = strip();
  progon::Problem problem = m.problem();
  progon::MarkLastNodes(problem);
  // Nodes 1 and 4 belong to element 1 only; all of element 2's nodes end there.
  EXPECT_EQ(m.elnod, (std::vector<std::int32_t>{-1, 2, 5, -4, -2, -3, -6, -5}));
}

TEST(ElemDofList, SignedUnknownsInElementOrder) {
  MeshProblem m = progon_test::triangleGrid(1, 1);
  progon::Problem problem = m.problem();
  progon::MarkLastNodes(problem);
  std::vector<std::int32_t> list(15);
  progon::ElemDofList(list, problem, 2, 1);
  // Element 2 (the last) holds corners 1, 4, 3 and mid-side nodes 7, 9, 6 (nnod = 9); it is the
  // last element of each of them.
  EXPECT_EQ(list, (std::vector<std::int32_t>{-1, -4, -3, -7, -9, -6, -10, -13, -12, -16, -18, -15,
                                             -19, -22, -21}));
  progon::ElemDofList(list, problem, 1, 1);
  // Element 1 holds corners 1, 2, 4 and mid-side nodes 5, 8, 7: only 2, 5 and 8 end here.
  EXPECT_EQ(list, (std::vector<std::int32_t>{1, -2, 4, -5, -8, 7, 10, -11, 13, -14, -17, 16, 19,
                                             -20, 22}));
}

struct SizingCase {
  const char* name;
  MeshProblem (*mesh)();
  std::int64_t memlim;
  progon::Sizes expected;
};

// Worked by hand from the element counts: strip: nact = (8, 12), nnew = (8, 4),
// ngone = (4, 12), front 8, fill 8 - 4. Eliminations of widths 8, 7, 6, 5 after element 1 and
// 8..1 after element 2 cost a + 3 integers and a coefficients each. With memlim 300 the store
// may use avail = min(300 - 176, 150) = 124 units: the block closes before the second
// equation of element 2 (3*7 + 117 + 3 > 124).
const SizingCase kSizingCases[] = {
    {"SingleQuad", [] { return singleElement(4, 0); }, progon::kDefaultMemlim, {8, 8, 60, 36, 0}},
    {"SingleTriangle",
     [] { return singleElement(6, 3); },
     progon::kDefaultMemlim,
     {15, 15, 165, 120, 0}},
    {"Strip", strip, progon::kDefaultMemlim, {4, 8, 98, 62, 0}},
    {"StripOneBlockWritten", strip, 300, {4, 8, 49, 34, 1}},
    {"StripFrontTooWideForMemlim", strip, 100, {0, 0, 0, 0, 0}},  // m = 5 < 8
    {"StripStoreTooSmallForMemlim", strip, 53, {0, 0, 0, 0, 0}},  // 3*8 + 3 > 26
};

class ProgonSizeCases : public ::testing::TestWithParam<SizingCase> {};

TEST_P(ProgonSizeCases, HandWorkedOutputs) {
  MeshProblem m = GetParam().mesh();
  progon::Problem problem = m.problem();
  progon::MarkLastNodes(problem);
  const progon::Sizes s = progon::ProgonSize(problem, 1, GetParam().memlim);
  const progon::Sizes& x = GetParam().expected;
  EXPECT_EQ(s.nfill, x.nfill);
  EXPECT_EQ(s.nfront, x.nfront);
  EXPECT_EQ(s.nistor, x.nistor);
  EXPECT_EQ(s.nastor, x.nastor);
  EXPECT_EQ(s.nspill, x.nspill);
}

INSTANTIATE_TEST_SUITE_P(Meshes, ProgonSizeCases, ::testing::ValuesIn(kSizingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgonSize, DefaultMemlimAdmitsFrontsUpTo15997) {
  MeshProblem fits = singleElement(7998, 1);  // 15997 equations
  progon::Problem problem = fits.problem();
  progon::MarkLastNodes(problem);
  EXPECT_EQ(progon::ProgonSize(problem, 1, progon::kDefaultMemlim).nfront, 15997);
  MeshProblem wide = singleElement(7999, 0);  // 15998 equations
  problem = wide.problem();
  progon::MarkLastNodes(problem);
  EXPECT_EQ(progon::ProgonSize(problem, 1, progon::kDefaultMemlim).nfront, 0);
}

TEST(FrontMemory, TwoUnitsPerEntryAndSixIntegerLists) {
  EXPECT_EQ(progon::FrontMemory(8), 176);
  EXPECT_EQ(progon::FrontMemory(15997), 2LL * 15997 * 15997 + 6 * 15997);
}

TEST(ScratchName, HoursMinutesSecondsWithZeros) {
  EXPECT_EQ(progon::ScratchNameAt(9, 5, 3), "090503.tmp");
  EXPECT_EQ(progon::ScratchNameAt(14, 30, 0), "143000.tmp");
  EXPECT_TRUE(progon_test::isScratchName(progon::ScratchName()));
  EXPECT_NE(progon::ScratchName(), progon::ScratchName());  // the same second, two names
}

}  // namespace
