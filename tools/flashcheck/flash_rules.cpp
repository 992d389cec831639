/*
 * Counts light-dark and saturated-red transitions in a sequence of RGB frames and judges how fast
 * they follow each other. Each frame is reduced to a grid of cell means, kept in a ring of recent
 * frames and summed so that the mean of a square region costs four lookups. For the whole frame
 * and for each smaller field, a tracker per kind follows the mean from turn to turn and counts a
 * swing that is large enough and carried by enough cells. The counts go both into clock seconds
 * and into a sliding one-second window. Frames must come in order, and finish() must follow the
 * last one before summary() is read.
 */
#include "tools/flashcheck/flash_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillox {

namespace {

constexpr double generalStep = 0.1;     // luminance change of one transition
constexpr double darkerLimit = 0.8;     // a transition's darker state is below this
constexpr double redStep = 20.0;        // change of (R - G - B) x 320 of one red transition (exceeded)

// Worked out once for the 256 byte values, so that the pixel loop in measureCells() does lookups
// instead of calling pow() three times a pixel.
struct Tables {
    float linear[256];
    float luminance[3][256];   // the weighted linear value of each channel
    Tables() {
        for (int v = 0; v < 256; ++v) {
            linear[v] = static_cast<float>(linearFromSrgb(static_cast<std::uint8_t>(v)));
            luminance[0][v] = 0.2126f * linear[v];
            luminance[1][v] = 0.7152f * linear[v];
            luminance[2][v] = 0.0722f * linear[v];
        }
    }
};

const Tables& tables() {
    static const Tables made;
    return made;
}

// The change is signed, so callers first multiply it by the swing's direction. A general change
// counts when it meets the step, with 1e-9 of slack for rounding; a red change of exactly 20 does
// not count.
bool reaches(double change, int kind) {
    return kind == static_cast<int>(FlashKind::General) ? change >= generalStep - 1e-9 : change > redStep;
}

} // namespace

// Bytes 0 to 10 take the straight part of the curve: 10 / 255 is 0.0392, just under the limit, and
// 11 / 255 is 0.0431.
double linearFromSrgb(std::uint8_t value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Exactly flashMostTransitions still passes. Only the four clock-second counts decide here;
// windowMost and extended are judged apart.
bool FlashSecond::fails() const {
    return std::max({frameGeneral, fieldGeneral, frameRed, fieldRed}) > flashMostTransitions;
}

FlashChecker::FlashChecker(int width, int height, FrameRate fps, double startSeconds)
    : width_(width), height_(height), fps_(fps), startFrame_(fps.nearestFrame(startSeconds)) {
    for (int c = 0; c <= flashCellsAcross; ++c) {
        // Rounded division puts the first edge at 0 and the last at the full width or height, so
        // the cells tile the picture without gaps or overlaps even when the size does not divide
        // evenly.
        cellLeft_[c] = (c * width + flashCellsAcross / 2) / flashCellsAcross;
        cellTop_[c] = (c * height + flashCellsAcross / 2) / flashCellsAcross;
    }
    columnCell_.resize(static_cast<std::size_t>(width));
    for (int c = 0; c < flashCellsAcross; ++c)
        for (int x = cellLeft_[c]; x < cellLeft_[c + 1]; ++x) columnCell_[static_cast<std::size_t>(x)] = c;
    for (auto& sums : rowSums_) sums.resize(flashCellsAcross);
    constexpr std::size_t cellCount = static_cast<std::size_t>(flashCellsAcross) * flashCellsAcross;
    // One more row and column than there are cells: row 0 and column 0 stay zero, so regionMean()
    // needs no special case for a region at the top or left edge.
    for (auto& sums : summed_) sums.assign((flashCellsAcross + 1) * (flashCellsAcross + 1), 0.0);

    // A second of frames and a few to spare: swings that take longer are no rapid flashing, and
    // are compared from the oldest frame kept.
    const std::int64_t perSecond = (fps.numerator + fps.denominator - 1) / fps.denominator;
    // The rate is rounded up first: 60000/1001 gives 60 frames a second and a history of 62.
    historyFrames_ = perSecond + 2;
    history_.resize(static_cast<std::size_t>(historyFrames_) * 2 * cellCount);
    // At most one transition a frame per tracker.
    const std::size_t ring = static_cast<std::size_t>(perSecond) + 2;
    auto addRegion = [&](int cellX, int cellY, int cells) {
        Region region{cellX, cellY, cells, {}};
        for (Tracker& tracker : region.trackers) tracker.recent.resize(ring);
        regions_.push_back(std::move(region));
    };
    // The whole frame must be region 0: addFrame() and closeSecond() tell it from the fields by
    // that index.
    addRegion(0, 0, flashCellsAcross);
    for (int y = 0; y < flashFieldsAcross; ++y)
        for (int x = 0; x < flashFieldsAcross; ++x)
            addRegion(x * flashFieldStep, y * flashFieldStep, flashFieldCells);
    // Seconds are numbered by show time: a start at 12.5 s begins in second 12, which is then only
    // partly covered.
    current_.second = static_cast<int>(std::floor(fps_.secondsOfFrame(startFrame_)));
}

// Each slot holds the general cells and then the red cells of one frame. With 62 frames kept,
// frame 63 reuses slot 1, and its red cells start at 3 x cellCount.
std::size_t FlashChecker::historyOffset(std::int64_t frame, int kind) const {
    constexpr std::size_t cellCount = static_cast<std::size_t>(flashCellsAcross) * flashCellsAcross;
    const std::size_t slot = static_cast<std::size_t>(frame % historyFrames_);
    return (slot * 2 + static_cast<std::size_t>(kind)) * cellCount;
}

// A frame older than the history is compared from the oldest frame kept.
const float* FlashChecker::cellsOf(std::int64_t frame, int kind) const {
    // At frame 100 with 62 kept, the oldest is frame 39, so a swing that began at frame 10 is
    // compared from 39. Without the clamp the slot would hold a later frame's cells.
    return history_.data() + historyOffset(std::max(frame, frame_ - historyFrames_ + 1), kind);
}

// Overwrites the oldest history slot with this frame's cells and rebuilds the sums. It has to run
// before trackRegion(), which reads both for the current frame.
void FlashChecker::measureCells(const std::uint8_t* rgb, bool bottomUp) {
    const Tables& t = tables();
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    float* cells[2] = {history_.data() + historyOffset(frame_, 0), history_.data() + historyOffset(frame_, 1)};
    for (int cy = 0; cy < flashCellsAcross; ++cy) {
        for (auto& sums : rowSums_) std::fill(sums.begin(), sums.end(), 0.0);
        for (int y = cellTop_[cy]; y < cellTop_[cy + 1]; ++y) {
            // y counts from the top in either layout, so cell rows and the reported field
            // positions do too.
            const int row = bottomUp ? height_ - 1 - y : y;
            const std::uint8_t* p = rgb + static_cast<std::size_t>(row) * rowBytes;
            for (int x = 0; x < width_; ++x, p += 3) {
                const std::size_t cell = static_cast<std::size_t>(columnCell_[static_cast<std::size_t>(x)]);
                rowSums_[0][cell] += t.luminance[0][p[0]] + t.luminance[1][p[1]] + t.luminance[2][p[2]];
                // Pixels that are not saturated red add nothing but still count in the cell's
                // area: a cell half pure red and half grey averages 160, not 320.
                const float r = t.linear[p[0]], g = t.linear[p[1]], b = t.linear[p[2]];
                const float sum = r + g + b;
                // Saturated red: R / (R + G + B) >= 0.8, so R - G - B is then positive.
                if (sum > 0.0f && r >= 0.8f * sum) rowSums_[1][cell] += (r - g - b) * 320.0f;
            }
        }
        const double rows = cellTop_[cy + 1] - cellTop_[cy];
        for (int cx = 0; cx < flashCellsAcross; ++cx) {
            // Rounded edges make cells differ in size, so each is divided by its own pixel count.
            const double pixels = rows * (cellLeft_[cx + 1] - cellLeft_[cx]);
            for (int kind = 0; kind < 2; ++kind)
                cells[kind][cy * flashCellsAcross + cx] =
                    static_cast<float>(rowSums_[kind][static_cast<std::size_t>(cx)] / pixels);
        }
    }
    constexpr int side = flashCellsAcross + 1;
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<double>& s = summed_[kind];
        for (int y = 0; y < flashCellsAcross; ++y) {
            double row = 0.0;
            for (int x = 0; x < flashCellsAcross; ++x) {
                row += cells[kind][y * flashCellsAcross + x];
                // The entry at (x + 1, y + 1) is the sum of all cells from the top left corner
                // through (x, y): the entry above it plus this row so far.
                s[static_cast<std::size_t>((y + 1) * side + x + 1)] = s[static_cast<std::size_t>(y * side + x + 1)] + row;
            }
        }
    }
}

float FlashChecker::regionMean(const Region& region, int kind) const {
    constexpr int side = flashCellsAcross + 1;
    const std::vector<double>& s = summed_[kind];
    const int x0 = region.cellX, y0 = region.cellY, x1 = x0 + region.cells, y1 = y0 + region.cells;
    // For a region of 3 cells a side at x 2, y 1, this is s(5,4) - s(5,1) - s(2,4) + s(2,1),
    // written as s(x,y); the corner taken off twice is added back. The result over 9 weighs each
    // cell equally.
    const double sum = s[static_cast<std::size_t>(y1 * side + x1)] - s[static_cast<std::size_t>(y0 * side + x1)] -
                       s[static_cast<std::size_t>(y1 * side + x0)] + s[static_cast<std::size_t>(y0 * side + x0)];
    return static_cast<float>(sum / (region.cells * region.cells));
}

// Whether the cells that made the swing cover a quarter of the region: each changed by a whole
// step in the swing's direction, and (for luminance) has its darker state below the limit.
bool FlashChecker::carriedByArea(const Region& region, int kind, const Tracker& tracker) const {
    // The mean alone is not enough: 2 of 16 cells going from black to white move it by 0.125, more
    // than a step, but 2 x 4 is less than 16, so the swing is refused.
    const float* from = cellsOf(tracker.startFrame, kind);
    const float* to = cellsOf(tracker.extremeFrame, kind);
    const float direction = static_cast<float>(tracker.direction);
    int carrying = 0;
    for (int y = region.cellY; y < region.cellY + region.cells; ++y) {
        for (int x = region.cellX; x < region.cellX + region.cells; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * flashCellsAcross + x);
            if (!reaches((to[i] - from[i]) * direction, kind)) continue;
            if (kind == static_cast<int>(FlashKind::General) && std::min(from[i], to[i]) >= darkerLimit) continue;
            ++carrying;
        }
    }
    return carrying * 4 >= region.cells * region.cells;
}

// Follows the region's mean as a zigzag: a swing runs on until the mean comes back by a whole step
// from its furthest point, so smaller wobbles neither end it nor start another.
void FlashChecker::trackRegion(Region& region, int kind) {
    Tracker& t = region.trackers[kind];
    const float mean = regionMean(region, kind);
    // The first frame has nothing to be compared with; it only sets the starting level.
    if (frame_ == 0) {
        t.low = t.high = mean;
        t.lowFrame = t.highFrame = 0;
        return;
    }
    if (t.direction == 0) {
        // Before the first swing, from whichever extreme the picture moves away.
        if (mean < t.low) {
            t.low = mean;
            t.lowFrame = frame_;
        }
        if (mean > t.high) {
            t.high = mean;
            t.highFrame = frame_;
        }
        // Means of 0.30, 0.25 and 0.36 start an upward swing on the third frame, measured from the
        // 0.25 of the second.
        if (reaches(mean - t.low, kind)) {
            t.direction = +1;
            t.start = t.low;
            t.startFrame = t.lowFrame;
        } else if (reaches(t.high - mean, kind)) {
            t.direction = -1;
            t.start = t.high;
            t.startFrame = t.highFrame;
        } else {
            return;
        }
        t.extreme = mean;
        t.extremeFrame = frame_;
        t.counted = false;
    } else if ((mean - t.extreme) * static_cast<float>(t.direction) > 0.0f) {
        t.extreme = mean;   // further the same way
        t.extremeFrame = frame_;
    } else if (reaches((t.extreme - mean) * static_cast<float>(t.direction), kind)) {
        // The opposing change: a new swing starts where the last one turned.
        t.start = t.extreme;
        // The start is the frame of the turn, not this one: after a peak of 0.60 at frame 10, a
        // mean of 0.55 at 11 changes nothing, and 0.45 at 12 starts a downward swing from frame
        // 10.
        t.startFrame = t.extremeFrame;
        t.direction = -t.direction;
        t.extreme = mean;
        t.extremeFrame = frame_;
        t.counted = false;
    }
    // A swing counts at most once, however far it goes on. One that fails a test below is tried
    // again on later frames, since it may still grow.
    if (t.counted) return;
    // Luminance going from 0.82 to 1.0 is no transition, as its darker state is too bright; from
    // 0.75 to 1.0 it can be. Red has no such limit.
    if (kind == static_cast<int>(FlashKind::General) && std::min(t.start, t.extreme) >= darkerLimit) return;
    if (!reaches((t.extreme - t.start) * static_cast<float>(t.direction), kind)) return;
    if (!carriedByArea(region, kind, t)) return;
    t.counted = true;
    // Taken when the swing is counted and not raised if it goes on; addFrame() uses it to choose
    // between equally frequent fields.
    t.amplitude = std::fabs(t.extreme - t.start);
    ++t.secondCount;
    // The transition is dated to the frame that completed it, not to the one where the swing
    // began.
    t.recent[static_cast<std::size_t>(t.recentHead)] = frame_;
    t.recentHead = (t.recentHead + 1) % static_cast<int>(t.recent.size());
    t.recentSize = std::min(t.recentSize + 1, static_cast<int>(t.recent.size()));
}

// Transitions in the second up to this frame: those less than one second of frames ago.
int FlashChecker::windowCount(Tracker& t) const {
    const int size = static_cast<int>(t.recent.size());
    while (t.recentSize > 0) {
        const int oldest = (t.recentHead - t.recentSize + size) % size;
        const std::int64_t age = frame_ - t.recent[static_cast<std::size_t>(oldest)];
        // Compared in integers, so fractional rates stay exact: at 60000/1001, age 59 gives 59059
        // and stays, age 60 gives 60060 and is dropped.
        if (age * fps_.denominator < fps_.numerator) break;
        --t.recentSize;
    }
    return t.recentSize;
}

// The fields' figure is that of the busiest single field, not a sum over fields. Only the
// per-second counts start again; swings and windows run on across the boundary.
void FlashChecker::closeSecond() {
    for (std::size_t r = 0; r < regions_.size(); ++r) {
        for (int kind = 0; kind < 2; ++kind) {
            Tracker& t = regions_[r].trackers[kind];
            int& frameCount = kind == 0 ? current_.frameGeneral : current_.frameRed;
            int& fieldCount = kind == 0 ? current_.fieldGeneral : current_.fieldRed;
            if (r == 0) frameCount = t.secondCount;
            else fieldCount = std::max(fieldCount, t.secondCount);
            t.secondCount = 0;
        }
    }
    seconds_.push_back(current_);
    // Numbers go up one at a time, so addFrame() gives a second without frames its own entry when
    // it steps over it.
    const int next = current_.second + 1;
    current_ = FlashSecond{};
    current_.second = next;
}

void FlashChecker::addFrame(const std::uint8_t* rgb, bool bottomUp) {
    // Earlier seconds are closed before this frame is measured, so its transitions go to the
    // second it lies in; a frame at exactly 13.0 s opens second 13.
    const double now = fps_.secondsOfFrame(startFrame_ + frame_);
    while (std::floor(now) > current_.second) closeSecond();
    measureCells(rgb, bottomUp);
    // Rounded up to whole frames: a held time of 5 s at 60000/1001 fps would be 299.7, so 300.
    const std::int64_t heldFrames =
        static_cast<std::int64_t>(std::ceil(flashExtendedSeconds * static_cast<double>(fps_.numerator) /
                                            static_cast<double>(fps_.denominator)));
    bool extendedNow = false;
    double extendedFrom = now;
    for (std::size_t r = 0; r < regions_.size(); ++r) {
        Region& region = regions_[r];
        for (int kind = 0; kind < 2; ++kind) {
            trackRegion(region, kind);
            Tracker& t = region.trackers[kind];
            // Must follow trackRegion(), so that a transition counted on this frame is in the
            // window.
            const int inWindow = windowCount(t);
            current_.windowMost = std::max(current_.windowMost, inWindow);
            // Stays set for the rest of the run. A burst across a second boundary can set it
            // although neither clock second fails.
            if (inWindow > flashMostTransitions) failingWindow_ = true;
            // Of fields that flash together, the one that flashes hardest is named.
            const bool stronger = inWindow == worst_.transitions && frame_ == worstFrame_ &&
                                  static_cast<FlashKind>(kind) == worst_.kind && t.amplitude > worstAmplitude_;
            // An equal count on a later frame does not replace the worst, so the first time the
            // peak is reached is the one reported.
            if (inWindow > worst_.transitions || (inWindow > 0 && stronger)) {
                worstFrame_ = frame_;
                worstAmplitude_ = t.amplitude;
                const int size = static_cast<int>(t.recent.size());
                // The oldest transition still in the window; its time is reported as the window's
                // start.
                const std::int64_t first = t.recent[static_cast<std::size_t>((t.recentHead - t.recentSize + size) % size)];
                worst_.transitions = inWindow;
                worst_.kind = static_cast<FlashKind>(kind);
                worst_.windowStart = fps_.secondsOfFrame(startFrame_ + first);
                worst_.wholeFrame = r == 0;
                worst_.fieldX = cellLeft_[region.cellX];
                worst_.fieldY = cellTop_[region.cellY];
                worst_.fieldWidth = cellLeft_[region.cellX + region.cells] - cellLeft_[region.cellX];
                worst_.fieldHeight = cellTop_[region.cellY + region.cells] - cellTop_[region.cellY];
            }
            if (inWindow >= flashExtendedTransitions) {
                // A single frame below the threshold clears heldSince, and the wait begins again
                // from nothing.
                if (t.heldSince < 0) t.heldSince = frame_;
                if (frame_ - t.heldSince >= heldFrames) {
                    extendedNow = true;
                    // The stretch is dated back to when the region was first held: held since
                    // frame 100 with 300 frames needed, it is noticed at frame 400 but starts at
                    // 100.
                    extendedFrom = std::min(extendedFrom, fps_.secondsOfFrame(startFrame_ + t.heldSince));
                }
            } else {
                t.heldSince = -1;
            }
        }
    }
    if (extendedNow) {
        current_.extended = true;
        // A stretch goes on while some region stays held; one that begins within the last is the same.
        if (!extendedLastFrame_ && (extended_.empty() || extendedFrom > extended_.back().to))
            extended_.push_back({extendedFrom, now});
        // When the region held longest drops out and another carries on, extendedFrom jumps later;
        // the minimum keeps the stretch's first start.
        extended_.back().from = std::min(extended_.back().from, extendedFrom);
        extended_.back().to = now;
    }
    extendedLastFrame_ = extendedNow;
    ++frame_;
}

// addFrame() closes a second only when a later frame arrives, so the last one is closed here.
// Without any frame there is nothing to close.
void FlashChecker::finish() {
    if (frame_ > 0 && (seconds_.empty() || seconds_.back().second < current_.second)) closeSecond();
}

// Covers closed seconds only. A failing window is reported apart from the failing seconds, as it
// can occur when their number is zero.
FlashSummary FlashChecker::summary() const {
    FlashSummary s;
    s.worst = worst_;
    s.failingWindow = failingWindow_;
    s.secondsChecked = static_cast<int>(seconds_.size());
    for (const FlashSecond& second : seconds_)
        if (second.fails()) ++s.failingSeconds;
    s.extended = extended_;
    return s;
}

std::string FlashChecker::csvHeader() {
    return "second,frame_general,field_general,frame_red,field_red,window_most,extended,fails\n";
}

std::string FlashChecker::csvRow(const FlashSecond& s) {
    char line[128];
    // The order must match csvHeader(). Eight ints of at most 11 characters with their separators
    // need 97 bytes with the final zero, so the row fits.
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d,%d\n", s.second, s.frameGeneral, s.fieldGeneral,
                  s.frameRed, s.fieldRed, s.windowMost, s.extended ? 1 : 0, s.fails() ? 1 : 0);
    return line;
}

std::string FlashChecker::summaryLine(const FlashSummary& s) {
    char worst[160];
    if (s.worst.transitions == 0) {
        std::snprintf(worst, sizeof worst, "worst second: no transitions");
    } else if (s.worst.wholeFrame) {
        std::snprintf(worst, sizeof worst, "worst second %.2f s: %d %s transitions over the whole frame",
                      s.worst.windowStart, s.worst.transitions,
                      s.worst.kind == FlashKind::Red ? "red" : "general");
    } else {
        std::snprintf(worst, sizeof worst, "worst second %.2f s: %d %s transitions in the field at %d,%d (%dx%d)",
                      s.worst.windowStart, s.worst.transitions, s.worst.kind == FlashKind::Red ? "red" : "general",
                      s.worst.fieldX, s.worst.fieldY, s.worst.fieldWidth, s.worst.fieldHeight);
    }
    std::string extended = s.extended.empty() ? "no extended failure" : "extended failure";
    for (std::size_t i = 0; i < s.extended.size(); ++i) {
        char span[48];
        // The separator comes before each later span, giving "extended failure 3.00-9.50 s,
        // 12.00-18.00 s".
        std::snprintf(span, sizeof span, "%s %.2f-%.2f s", i == 0 ? "" : ",", s.extended[i].from, s.extended[i].to);
        extended += span;
    }
    char counts[64];
    std::snprintf(counts, sizeof counts, "; failing seconds %d of %d; ", s.failingSeconds, s.secondsChecked);
    return std::string(worst) + counts + extended + "; verdict " + (s.passes() ? "PASS" : "FAIL") + "\n";
}

} // namespace quillox
