// The progress bar position computed from 64-bit counts, and the throttle
// that keeps the bar and the dispatches to what they show.
#include "ui/dialog_helpers.h"
#include "ui/progress_throttle.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  int64_t total;
  int64_t done;
  int percent;
};

TEST(ProgressPercent, TableOfPositions) {
  const Case cases[] = {
      {1000000, 500000, 50},
      {1000000, 1000000, 100},
      {6000000, 3000000, 49},  // both shifted right by 8 first: 11718 of 23437
      {0, 0, 0},
      {0, 5, 0},
      {100, 101, 100},  // beyond the size
      {3, 1, 33},       // truncated
      {1000001, 1000001, 100},
      // Only the low 32 bits count: 4 GiB + 100 of 4 GiB + 200 reads as 100 of 200.
      {(int64_t(1) << 32) + 200, (int64_t(1) << 32) + 100, 50},
      // A large done without the shift would overflow 32 bits in done * 100.
      {4000000000LL, 3000000000LL, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressPercent(c.total, c.done), c.percent) << c.done << " of " << c.total;
  }
}

TEST(ProgressThrottle, BarMovesOnlyWhenItsValueChanges) {
  ProgressThrottle t;
  const struct {
    int percent;
    bool set;
  } steps[] = {{0, true}, {0, false}, {0, false}, {1, true}, {1, false}, {100, true}, {0, true}};
  for (const auto& s : steps) EXPECT_EQ(BarChanges(&t, s.percent), s.set) << s.percent;
}

TEST(ProgressThrottle, DispatchesAtMostEveryInterval) {
  // 30 ms apart, counted from the last dispatch, across the wrap of the
  // 32-bit tick count.
  ProgressThrottle t;
  const struct {
    uint32_t now;
    bool due;
  } steps[] = {{1000, true},       {1001, false},      {1029, false},     {1030, true},
               {1059, false},      {1060, true},       {0xFFFFFFF0u, true}, {0xFFFFFFFFu, false},
               {13, false},        {14, true},         {14, false}};
  for (const auto& s : steps) EXPECT_EQ(PumpDue(&t, s.now), s.due) << s.now;
}

}  // namespace
