#include "Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemClock, MonotonicTimeNeverGoesBack)
{
    SystemClock clock;
    const qint64 first = clock.MonotonicMs();
    EXPECT_GE(first, 0);
    EXPECT_GE(clock.MonotonicMs(), first);
    EXPECT_EQ(clock.Now().timeSpec(), Qt::LocalTime);
}

} // namespace
