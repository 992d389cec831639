// flip_click.cpp - calibrates the recording chain of record_live.sh: it plays a click every half
// second through the sound server and turns the whole window white (then black, in turn) at the
// moment the server says the click is being played. Whatever the recording then shows between the
// flip and the click is the chain's own offset (the screen grabber's sampling, the stamping of
// the two inputs), which the show's measurement subtracts.
//
//   quillox-flip-click SECONDS
//
// The server's word on what is being played is pa_simple_get_latency(): frames written less the
// latency it reports. Writes go in 2.9 ms pieces, so a flip comes at most that late.
#include <X11/Xlib.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "flip-click: no X display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned width = static_cast<unsigned>(DisplayWidth(display, screen));
    const unsigned height = static_cast<unsigned>(DisplayHeight(display, screen));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);

    constexpr int rate = 44100;
    const pa_sample_spec format{PA_SAMPLE_S16LE, rate, 1};
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = 2048 * 2;   // the show's own output asks for the same: the server then runs alike
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = 128 * 2;
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "quillox-flip-click", PA_STREAM_PLAYBACK, nullptr, "clicks", &format,
                                      nullptr, &buffer, &error);
    if (stream == nullptr) {
        std::fprintf(stderr, "flip-click: %s\n", pa_strerror(error));
        return 1;
    }
    // A click about every half second: 507 ms, so that the flips fall at every phase of the
    // grabber's 60 frames a second rather than always at the same one.
    constexpr std::int64_t period = 22367;
    constexpr std::int64_t clickFrames = 220;   // 5 ms of a loud 2 kHz tone
    constexpr std::size_t piece = 128;
    const auto total = static_cast<std::int64_t>(seconds * rate);
    std::vector<std::int16_t> samples(piece);
    std::int64_t written = 0;
    std::int64_t nextFlip = period;   // the first click: half a second in
    bool white = false;
    while (written < total) {
        for (std::size_t i = 0; i < piece; ++i) {
            const std::int64_t frame = written + static_cast<std::int64_t>(i);
            const std::int64_t inPeriod = frame % period;
            samples[i] = frame >= period && inPeriod < clickFrames
                             ? static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 2000 * static_cast<double>(inPeriod) / rate))
                             : std::int16_t{0};
        }
        if (pa_simple_write(stream, samples.data(), piece * sizeof(std::int16_t), &error) < 0) break;
        written += static_cast<std::int64_t>(piece);
        const pa_usec_t latency = pa_simple_get_latency(stream, &error);
        const std::int64_t playing = written - static_cast<std::int64_t>(static_cast<double>(latency) * rate / 1e6);
        if (playing >= nextFlip) {
            white = !white;
            XSetForeground(display, gc, white ? WhitePixel(display, screen) : BlackPixel(display, screen));
            XFillRectangle(display, window, gc, 0, 0, width, height);
            XSync(display, False);
            nextFlip += period;
        }
    }
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    XCloseDisplay(display);
    return 0;
}
