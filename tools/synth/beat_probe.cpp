// beat_probe.cpp - the reference spectrum band and the beat figures.
#include "tools/synth/beat_probe.h"

#include <cmath>

namespace quillox::synth {

// Evaluates one DFT bin directly, which costs a full pass over the window per call. A full-scale
// sine centred on bin 1 gives 0.5, because the Hann window averages one half.
float spectrumMagnitude(const std::vector<float>& mono, std::int64_t end, int bin) {
    const double pi = 3.14159265358979323846;
    double re = 0.0, im = 0.0;
    for (int n = 0; n < spectrumSize; ++n) {
        const std::int64_t index = end - spectrumSize + n;
        if (index < 0 || index >= static_cast<std::int64_t>(mono.size())) continue;
        const double window = 0.5 - 0.5 * std::cos(2.0 * pi * n / spectrumSize);
        const double angle = 2.0 * pi * bin * n / spectrumSize;
        re += window * mono[static_cast<std::size_t>(index)] * std::cos(angle);
        im -= window * mono[static_cast<std::size_t>(index)] * std::sin(angle);
    }
    return static_cast<float>(std::sqrt(re * re + im * im) * 2.0 / spectrumSize);
}

// kickSeconds must be in ascending order, as each kick's quiet span ends at its successor.
BeatFigures measureBeatTrigger(const std::vector<double>& kickSeconds, const std::function<float(double)>& query,
                               double from, double to, double fps) {
    BeatFigures figures;
    // Both ends get a frame: 2 seconds at 60 fps give 121.
    const auto frameCount = static_cast<long>(std::floor((to - from) * fps)) + 1;
    std::vector<double> times(static_cast<std::size_t>(frameCount));
    std::vector<bool> loud(times.size());
    for (long f = 0; f < frameCount; ++f) {
        times[static_cast<std::size_t>(f)] = from + static_cast<double>(f) / fps;
        // The query runs once per frame in time order, before any kick is examined, so one that
        // keeps state sees a normal playback.
        loud[static_cast<std::size_t>(f)] = query(times[static_cast<std::size_t>(f)]) > 0.0f;
    }
    for (std::size_t k = 0; k < kickSeconds.size(); ++k) {
        const double kick = kickSeconds[k];
        if (kick < from || kick >= to) continue;
        const double next = k + 1 < kickSeconds.size() ? std::min(kickSeconds[k + 1], to) : to;
        ++figures.kicks;
        bool caught = false;
        for (std::size_t f = 0; f < times.size(); ++f) {
            const double t = times[f];
            // For kicks at 1.0 and 1.5, a loud frame from 1.0 to 1.15 catches the first, and
            // frames from 1.2 up to 1.5 should be quiet. Those between 1.15 and 1.2 count for
            // neither.
            if (t >= kick && t <= kick + 0.150 && loud[f]) caught = true;
            if (t >= kick + 0.200 && t < next) {
                ++figures.quietFrames;
                if (!loud[f]) ++figures.quietZero;
            }
        }
        if (caught) ++figures.kicksCaught;
    }
    return figures;
}

} // namespace quillox::synth
