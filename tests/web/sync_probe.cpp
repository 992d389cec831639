// sync_probe.cpp - the recording chain's own offset, for the page's sync test: a click played
// through the sound server and a white square drawn on the X display at the instant the server
// says the click is heard. Recorded by the same ffmpeg as the show (x11grab plus the sound server's
// monitor), the square's first frame minus the click's onset is what the chain itself adds (the
// screen grab's sampling, the monitor's time stamps), which the test takes off the show's figures.
//
//   sync_probe SECONDS [X Y W H]
//
// Plays SECONDS of silence with a click every second, at 44100 Hz mono, on the default PulseAudio
// sink (PULSE_SERVER), and draws on $DISPLAY in an override-redirect window (no window manager, no
// compositor: the square is in the framebuffer when XSync returns). Writes one line per click to
// standard output: "click N at S" (S: the click's sample, in seconds of the stream).
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int chunkFrames = rate / 200;   // 5 ms a write
constexpr double squareSeconds = 0.2;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleepUntil(double seconds) {
    const double wait = seconds - monotonicSeconds();
    if (wait <= 0.0) return;
    timespec span{};
    span.tv_sec = static_cast<time_t>(wait);
    span.tv_nsec = static_cast<long>((wait - static_cast<double>(span.tv_sec)) * 1e9);
    nanosleep(&span, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: sync_probe SECONDS [X Y W H]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const int x = argc == 6 ? std::atoi(argv[2]) : 0;
    const int y = argc == 6 ? std::atoi(argv[3]) : 0;
    const auto width = static_cast<unsigned>(argc == 6 ? std::atoi(argv[4]) : 320);
    const auto height = static_cast<unsigned>(argc == 6 ? std::atoi(argv[5]) : 240);

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "sync_probe: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    auto fill = [&](bool white) {
        XSetForeground(display, gc, white ? WhitePixel(display, screen) : BlackPixel(display, screen));
        XFillRectangle(display, window, gc, 0, 0, width, height);
        XSync(display, False);
    };
    fill(false);

    const pa_sample_spec format{PA_SAMPLE_S16LE, rate, 1};
    // A short queue, so that the server's latency figure is small and fresh.
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(rate / 50 * 2);   // 20 ms
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "quillox sync probe", PA_STREAM_PLAYBACK, nullptr, "clicks", &format, nullptr,
                                      &buffer, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "sync_probe: no sound server: %s\n", pa_strerror(error));
        return 1;
    }

    std::vector<std::int16_t> chunk(chunkFrames);
    const std::int64_t total = static_cast<std::int64_t>(seconds) * rate;
    std::int64_t written = 0;
    double whiteUntil = 0.0;
    int clicks = 0;
    // The next click's first sample: half a second in, then every second (never across a chunk).
    std::int64_t nextClick = rate / 2;
    double clickHeardAt = -1.0;
    while (written < total) {
        for (int i = 0; i < chunkFrames; ++i) {
            const std::int64_t frame = written + i;
            // One millisecond of a full-scale square wave at 2 kHz.
            const std::int64_t into = frame - nextClick;
            const bool inClick = into >= 0 && into < rate / 1000;
            chunk[static_cast<std::size_t>(i)] = inClick ? static_cast<std::int16_t>((into / 11) % 2 ? 30000 : -30000) : 0;
        }
        const bool clickHere = nextClick >= written && nextClick < written + chunkFrames;
        if (pa_simple_write(stream, chunk.data(), chunk.size() * sizeof chunk[0], &error) < 0) {
            std::fprintf(stderr, "sync_probe: write failed: %s\n", pa_strerror(error));
            return 1;
        }
        written += chunkFrames;
        // The server's latency is the time until the last written frame is heard.
        const double now = monotonicSeconds();
        const double latency = static_cast<double>(pa_simple_get_latency(stream, &error)) * 1e-6;
        if (clickHere) {
            clickHeardAt = now + latency - static_cast<double>(written - nextClick) / rate;
            std::printf("click %d at %.6f\n", clicks++, static_cast<double>(nextClick) / rate);
            std::fflush(stdout);
            nextClick += rate;
        }
        // The square flips at the click's instant; the writes block for about a chunk, so the next
        // one waits until then when it falls before the next write returns.
        if (clickHeardAt > 0.0 && clickHeardAt < now + static_cast<double>(chunkFrames) / rate) {
            sleepUntil(clickHeardAt);
            fill(true);
            whiteUntil = clickHeardAt + squareSeconds;
            clickHeardAt = -1.0;
        }
        if (whiteUntil > 0.0 && monotonicSeconds() >= whiteUntil) {
            fill(false);
            whiteUntil = 0.0;
        }
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
