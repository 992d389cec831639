// How long after it is begun a live frame is seen: the median of the last periods, which a long
// frame or a burst of them does not move, capped, and nothing until a few periods are known.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "timing/frame_lead.h"

namespace quillox {
namespace {

TEST(FrameLead, IsTheMedianOfTheRecentPeriods) {
    struct Case {
        const char* what;
        std::vector<double> periods;
        double seen;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"nothing known yet", {}, 0.0},
        {"too few to judge", {0.016, 0.016, 0.016, 0.016}, 0.0},
        {"a steady 60 Hz", {0.0167, 0.0167, 0.0167, 0.0167, 0.0167}, 0.0167},
        {"one stall among them", {0.0167, 0.0167, 0.09, 0.0167, 0.0167, 0.0167}, 0.0167},
        {"loading's long first delta is capped", {5.0, 5.0, 5.0, 5.0, 5.0}, 0.1},
        {"unpaced frames", {0.003, 0.004, 0.003, 0.005, 0.003}, 0.003},
        {"only the last 15 count", {0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05,
                                    0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01, 0.01}, 0.01},
        {"nonsense is left out", {0.02, nan, -1.0, 0.02, 0.02, 0.02, 0.02}, 0.02},
    };
    for (const Case& c : cases) {
        resetFrameLead();
        for (double period : c.periods) noteFramePeriod(period);
        EXPECT_DOUBLE_EQ(frameSeenAfter(), c.seen) << c.what;
    }
    resetFrameLead();
}

} // namespace
} // namespace quillox
