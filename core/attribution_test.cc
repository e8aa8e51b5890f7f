/*
 * Checks `union_of` on small hand-built attributions: partial and full selections, selections of
 * the wrong length, overlapping sets, odd entries and overflow. `outside_of` is not exercised
 * here.
 */
#include "core/attribution.h"

#include <gtest/gtest.h>

#include "core/saturating.h"

namespace druvo {
namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

// Two targets sharing a 1 MiB clone, each with 4 KiB of its own.
Attribution two_clones() {
  return Attribution{{4 * KiB, 4 * KiB}, {{{0, 1}, MiB}}};
}

TEST(UnionOf, CountsASharedBlockOnlyWhenEverySharerIsSelected) {
  struct Case {
    std::vector<bool> selection;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {{true, false}, 4 * KiB},
      {{false, true}, 4 * KiB},
      {{true, true}, MiB + 8 * KiB},
      {{false, false}, 0},
      {{}, 0},
      {{true}, 4 * KiB},                          // shorter list: the missing target is unselected
      {{true, true, true, true}, MiB + 8 * KiB},  // positions the attribution lacks are ignored
  };
  for (const Case& c : cases) {
    // Names the selection in a failure message, since all cases share one expectation.
    SCOPED_TRACE(::testing::PrintToString(c.selection));
    EXPECT_EQ(two_clones().union_of(c.selection), c.bytes);
  }
}

TEST(UnionOf, SharedEntriesOfSeveralSetsAreCountedIndependently) {
  Attribution a{{10, 20, 30}, {{{0, 1}, 100}, {{1, 2}, 200}, {{0, 1, 2}, 400}}};
  // Gives 130: the 200 and 400 entries also need target 2, which is unselected.
  EXPECT_EQ(a.union_of({true, true, false}), 10u + 20 + 100);
  EXPECT_EQ(a.union_of({false, true, true}), 20u + 30 + 200);
  EXPECT_EQ(a.union_of({true, true, true}), 60u + 700);
}

TEST(UnionOf, MembersBeyondTheSelectionOrMalformedEntriesCountNothing) {
  // Position 7 lies past both lists, so its 100 bytes stay out, as do the 50 of the empty set.
  Attribution a{{1}, {{{0, 7}, 100}, {{}, 50}}};
  EXPECT_EQ(a.union_of({true}), 1u);
}

TEST(UnionOf, Saturates) {
  // The exclusive bytes alone already pass the maximum; the shared entry then adds to a total that
  // must stay there.
  Attribution a{{U64_MAX, 5}, {{{0, 1}, U64_MAX}}};
  EXPECT_EQ(a.union_of({true, true}), U64_MAX);
}

}  // namespace
}  // namespace druvo
