// How long after it is begun a live frame is seen: the median of the last periods, which a long
// frame or a burst of them does not move, capped, and nothing until a few periods are known.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/demo.h"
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

// The later scenes' warm-up runs in a live frame only when the frame before left room for the
// dearest of its draws: within the display's interval under its sync, within a 60 Hz one at least
// when unpaced (such frames are seen at the next refresh of whatever display shows them).
TEST(FrameLead, WarmUpGoesOnlyWhereTheFrameHasRoom) {
    struct Case {
        const char* what;
        double busy, draw, period;
        bool unpaced, fits;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"60 Hz sync, a light frame", 0.004, 0.006, 0.0167, false, true},
        {"60 Hz sync, a heavy frame", 0.012, 0.006, 0.0167, false, false},
        {"144 Hz sync, the same light frame", 0.004, 0.006, 0.0069, false, false},
        {"unpaced, fast frames: a 60 Hz interval", 0.002, 0.006, 0.003, true, true},
        {"unpaced, slow frames: their own period", 0.030, 0.006, 0.040, true, true},
        {"unpaced, no room even at 60 Hz", 0.012, 0.006, 0.003, true, false},
        {"the period not known yet", 0.001, 0.001, 0.0, true, false},
        {"a period that is not a number", 0.001, 0.001, nan, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(warmUpFitsFrame(c.busy, c.draw, c.period, c.unpaced), c.fits) << c.what;
}

} // namespace
} // namespace quillox
