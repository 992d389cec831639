// flash_rules.h - the photosensitivity rules for flashing pictures, frame by frame.
//
// A FlashChecker is fed every frame of a run in order (tightly packed 8-bit sRGB, 3 bytes a
// pixel) and counts transitions the way WCAG 2.3.1 and ITU-R BT.1702 describe them:
//   - general flashes: relative luminance from sRGB; a transition is a change of the region's
//     mean luminance of at least 0.1 against the previous one's direction, whose darker state is
//     below 0.8, carried by at least a quarter of the region's area;
//   - red flashes: the region's mean of max(0, R - G - B) x 320 over its saturated red pixels
//     (R / (R + G + B) >= 0.8, linear values), changing by more than 20;
//   - regions: the whole frame, and every field of a third of its width by a third of its height
//     (the 10-degree field at the usual viewing distance, 341x256 at 1024x768), placed every
//     24th of the frame across and down;
//   - more than 6 transitions of one kind in one region within any second fails; 4 or more held
//     for 5 seconds in one region is the "extended failure" of EA's IRIS method.
//
// The area test works on a 96 x 96 grid of cells: a transition counts once the cells whose own
// mean changed by the threshold in the transition's direction (with a darker state below 0.8)
// cover a quarter of the region. A small bright spot therefore moves a field's mean without
// flashing it. The cells of the last second of frames are kept to compare a swing's two ends.
//
// No GL, no files: any thread, one checker per thread. Each frame's work allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_rate.h"

namespace quillox {

constexpr int flashCellsAcross = 96;                         // the area grid, across and down
constexpr int flashFieldCells = flashCellsAcross / 3;        // a field is this many cells a side
constexpr int flashFieldStep = flashCellsAcross / 24;        // fields start every 24th of the frame
constexpr int flashFieldsAcross = (flashCellsAcross - flashFieldCells) / flashFieldStep + 1;
// The smallest frame side the grid can divide.
constexpr int flashSmallestSide = flashCellsAcross;
// The checker keeps a second of frames' cells (74 kB a frame): this many frames a second at most.
constexpr std::int64_t flashMostFramesPerSecond = 1000;
constexpr int flashMostTransitions = 6;                      // per second; one more fails
constexpr int flashExtendedTransitions = 4;                  // per second, held ...
constexpr double flashExtendedSeconds = 5.0;                 // ... this long

enum class FlashKind { General = 0, Red = 1 };

// One aligned second of music time [second, second + 1): the most transitions counted in it.
struct FlashSecond {
    int second = 0;
    int frameGeneral = 0;     // over the whole frame
    int fieldGeneral = 0;     // in the field with the most
    int frameRed = 0;
    int fieldRed = 0;
    int windowMost = 0;       // the most in any one-second window ending in this second, any kind
    bool extended = false;    // a region held 4 or more a second for 5 s, up to this second
    bool fails() const;       // more than 6 in this aligned second, in any region or kind
};

// Where the most transitions in one second were seen.
struct FlashWorst {
    int transitions = 0;
    FlashKind kind = FlashKind::General;
    double windowStart = 0.0;   // music seconds; the window is [start, start + 1)
    bool wholeFrame = false;
    int fieldX = 0, fieldY = 0, fieldWidth = 0, fieldHeight = 0;   // pixels, from the top left
};

struct FlashSummary {
    FlashWorst worst;
    int failingSeconds = 0;        // aligned seconds that fail (FlashSecond::fails)
    bool failingWindow = false;    // some one-second window holds more than 6: the verdict
    int secondsChecked = 0;
    struct Span {
        double from, to;   // music seconds
    };
    std::vector<Span> extended;    // the stretches of extended failure, in order
    bool passes() const { return !failingWindow; }
};

class FlashChecker {
public:
    // Frames of width x height (each side at least flashSmallestSide) at fps (at most
    // flashMostFramesPerSecond); the first frame fed shows music time startSeconds.
    FlashChecker(int width, int height, FrameRate fps, double startSeconds);

    // One frame: width x height pixels, RGB, rows bottom first when bottomUp (as OpenGL reads
    // them back), else top first.
    void addFrame(const std::uint8_t* rgb, bool bottomUp);
    // Closes the last, perhaps partial, second.
    void finish();

    const std::vector<FlashSecond>& seconds() const { return seconds_; }
    FlashSummary summary() const;

    // Per-second CSV (header and one row per second) and the closing line.
    static std::string csvHeader();
    static std::string csvRow(const FlashSecond& second);
    static std::string summaryLine(const FlashSummary& summary);

private:
    // A region's signal of one kind: the swing it is in and the transitions it has counted.
    // Frames are the checker's own count from 0; their cells are looked up in the history.
    struct Tracker {
        int direction = 0;               // 0 before the first swing, else +1 rising or -1 falling
        float start = 0.0f, extreme = 0.0f;   // the swing's first value and its furthest so far
        std::int64_t startFrame = 0, extremeFrame = 0;
        float low = 0.0f, high = 0.0f;   // before the first swing: both extremes
        std::int64_t lowFrame = 0, highFrame = 0;
        bool counted = false;            // the current swing has been counted as a transition
        float amplitude = 0.0f;          // of the swing last counted
        int secondCount = 0;             // transitions in the current aligned second
        std::vector<std::int64_t> recent;   // frames of the last transitions, a ring
        int recentHead = 0, recentSize = 0;
        std::int64_t heldSince = -1;     // first frame of the current run of 4+ a second
    };
    struct Region {
        int cellX, cellY, cells;         // first cell and side in cells
        Tracker trackers[2];
    };

    void measureCells(const std::uint8_t* rgb, bool bottomUp);
    void trackRegion(Region& region, int kind);
    float regionMean(const Region& region, int kind) const;
    std::size_t historyOffset(std::int64_t frame, int kind) const;
    const float* cellsOf(std::int64_t frame, int kind) const;
    bool carriedByArea(const Region& region, int kind, const Tracker& tracker) const;
    int windowCount(Tracker& tracker) const;
    void closeSecond();

    int width_, height_;
    FrameRate fps_;
    std::int64_t startFrame_;
    std::int64_t frame_ = 0;             // frames fed so far
    int cellLeft_[flashCellsAcross + 1], cellTop_[flashCellsAcross + 1];
    std::vector<int> columnCell_;        // for each pixel column, its cell
    std::vector<double> rowSums_[2];
    // The cells' means of the last historyFrames_ frames, both kinds, a ring by frame number.
    std::int64_t historyFrames_;
    std::vector<float> history_;
    // Running sums of the current frame's cells, (cells + 1) squared, for any region's mean.
    std::vector<double> summed_[2];
    std::vector<Region> regions_;        // the whole frame first, then the fields
    std::vector<FlashSecond> seconds_;
    FlashSecond current_;
    FlashWorst worst_;
    std::int64_t worstFrame_ = -1;
    float worstAmplitude_ = 0.0f;
    bool failingWindow_ = false;
    std::vector<FlashSummary::Span> extended_;
    bool extendedLastFrame_ = false;
};

// sRGB 8-bit to linear light, 0 to 1, by WCAG's formula.
double linearFromSrgb(std::uint8_t value);

} // namespace quillox
