// Figures of the live audio, never a pass/fail test:
//   audio_bench [SECONDS [MUSIC.ogg]]     (SECONDS of live play, 10 by default)
// 1. CPU time of the audio threads (SDL's device thread and our decoder thread) per second of
//    music played, from the kernel's per-thread run time; and the decoder alone, reading a file
//    straight through.
// 2. The time from the end of loading (startAudio() returning) to the first music handed to the
//    device, over 20 starts; the listener hears it one device buffer later (what a real device
//    still holds).
// Without MUSIC a 20 s stereo fixture of noise and tones is made with sox. The output is whatever
// SDL_AUDIODRIVER selects (SDL's dummy output on a machine without sound).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "platform/audio_decode.h"
#include "platform/audio_device.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ThreadTime {
    std::string name;
    double seconds;
};

// Run time of every thread of this process but the main one, from /proc (nanoseconds).
std::vector<ThreadTime> otherThreadTimes() {
    std::vector<ThreadTime> times;
    const std::string self = std::to_string(getpid());
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return times;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream stat(dir + "/schedstat"), comm(dir + "/comm");
        double nanoseconds = 0.0;
        ThreadTime t;
        if (!(stat >> nanoseconds) || !std::getline(comm, t.name)) continue;
        t.name += std::string(" (") + entry->d_name + ")";
        t.seconds = nanoseconds * 1e-9;
        times.push_back(t);
    }
    closedir(tasks);
    return times;
}

double total(const std::vector<ThreadTime>& times) {
    double sum = 0.0;
    for (const ThreadTime& t : times) sum += t.seconds;
    return sum;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const std::string scratch = std::filesystem::temp_directory_path() / ("quillox-audio-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch + "/datas");
    const std::string music = scratch + "/datas/vm2005-4.ogg";
    if (argc > 2) {
        std::filesystem::copy_file(std::filesystem::absolute(argv[2]), music);
    } else {
        const std::string make = std::string(QUILLOX_SOX) +
                                 " -q -n -r 44100 -c 2 '" + music + "' synth 20 pinknoise sine 220 vol 0.5 tremolo 2.3";
        if (std::system(make.c_str()) != 0) return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::filesystem::current_path(scratch);

    // The decoder alone: the whole file straight through, as the decoder thread reads it.
    {
        quillox::MusicReader reader;
        std::string reason;
        if (!reader.open("datas/vm2005-4.ogg", &reason)) {
            std::fprintf(stderr, "audio_bench: %s\n", reason.c_str());
            return 1;
        }
        std::vector<std::int16_t> chunk(4096);
        const double start = cpuSeconds();
        for (std::uint64_t at = 0; at < reader.outputFrames(); at += chunk.size())
            reader.read(static_cast<std::int64_t>(at), chunk.size(), chunk.data());
        const double used = cpuSeconds() - start;
        const double length = static_cast<double>(reader.outputFrames()) / quillox::audioOutputRate;
        std::printf("decode: %.1f s of music in %.3f s CPU: %.3f %% of a core per second of music\n", length, used,
                    100.0 * used / length);
    }

    // Live: CPU of the audio threads while the music plays.
    quillox::startAudio();
    if (quillox::musicStream == 0) return 1;
    std::printf("output driver: %s, %d frames a callback\n", quillox::soundOutputDriver(),
                quillox::soundOutputBufferFrames());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    quillox::readMusicClock();
    const float fromMusic = quillox::musicTime;
    const auto before = otherThreadTimes();
    const auto wallStart = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - wallStart).count() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        quillox::readMusicClock();
        if (quillox::musicTime >= quillox::musicLengthSeconds() - 0.1) break;
    }
    const auto after = otherThreadTimes();
    const double played = quillox::musicTime - fromMusic;
    std::printf("live: %.2f s of music played\n", played);
    for (const auto& t : after) {
        double was = 0.0;
        for (const auto& b : before)
            if (b.name == t.name) was = b.seconds;
        std::printf("  thread %-28s %.4f s CPU\n", t.name.c_str(), t.seconds - was);
    }
    std::printf("live: audio threads use %.3f %% of a core per second of music\n",
                100.0 * (total(after) - total(before)) / played);
    quillox::stopAudio();

    // End of loading to the first music handed to the device.
    std::vector<double> delays;
    for (int run = 0; run < 20; ++run) {
        quillox::startAudio();
        const auto loaded = Clock::now();
        do {
            quillox::readMusicClock();
        } while (quillox::musicPosition == 0 && Clock::now() - loaded < std::chrono::seconds(2));
        delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - loaded).count());
        quillox::stopAudio();
    }
    std::sort(delays.begin(), delays.end());
    std::printf("start: end of loading to first music handed to the device, 20 starts: min %.2f, median %.2f, "
                "max %.2f ms (one device buffer = %.2f ms; heard one buffer later on a real device)\n",
                delays.front(), delays[delays.size() / 2], delays.back(), 1000.0 * 1024 / 44100);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(scratch);
    return 0;
}
