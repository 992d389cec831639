// frame_lead.cpp - the median of the last live frame periods (frame_lead.h).
#include "timing/frame_lead.h"

#include <algorithm>
#include <cmath>

namespace quillox {

namespace {

constexpr int kept = 15;                // periods: a quarter of a second at 60 Hz
constexpr int neededBeforeUse = 5;
constexpr double longestLead = 0.1;     // s: a frame seen later than this is a stall, not a pace

double periods[kept];
int count = 0;
int next = 0;

} // namespace

void noteFramePeriod(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) return;
    periods[next] = std::min(seconds, longestLead);
    next = (next + 1) % kept;
    count = std::min(count + 1, kept);
}

double frameSeenAfter() {
    if (count < neededBeforeUse) return 0.0;
    double sorted[kept];
    std::copy(periods, periods + count, sorted);
    std::nth_element(sorted, sorted + count / 2, sorted + count);
    return sorted[count / 2];
}

void resetFrameLead() {
    count = 0;
    next = 0;
}

} // namespace quillox
