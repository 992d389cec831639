// first_frame_bench: how long the program takes from launch to its first frame, step by step.
//
//   first_frame_bench RUNS PROGRAM [ARGS...]     e.g. first_frame_bench 9 ./quillox --windowed --size 800x600
//
// Starts the program RUNS times with QUILLOX_TRACE=1, timestamps each start-up step it traces on
// standard error as the line arrives (milliseconds since just before exec), stops it with SIGTERM
// once it says "first frame drawn", and prints each step's median, minimum and maximum. Needs a
// display for the live show (xvfb-run -a). Start it under `taskset -c 0,1` for two cores.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One run: each traced step and when it came, in order; empty when the program never drew.
std::vector<std::pair<std::string, double>> oneRun(char** argv) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const auto launched = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        setenv("QUILLOX_TRACE", "1", 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    close(pipeEnds[1]);
    std::vector<std::pair<std::string, double>> steps;
    std::string line;
    char c = 0;
    bool drawn = false;
    while (read(pipeEnds[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
        if (line.rfind("quillox: ", 0) == 0) steps.emplace_back(line.substr(9), ms);
        line.clear();
        if (steps.size() > 0 && steps.back().first == "first frame drawn") {
            drawn = true;
            kill(child, SIGTERM);
            break;
        }
    }
    // Drain what the program says while it shuts down, so it never blocks on a full pipe.
    while (read(pipeEnds[0], &c, 1) == 1) {
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!drawn) steps.clear();
    return steps;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: first_frame_bench RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        const auto steps = oneRun(argv + 2);
        if (steps.empty()) {
            ++failed;
            continue;
        }
        for (const auto& step : steps) {
            if (times.find(step.first) == times.end()) order.push_back(step.first);
            times[step.first].push_back(step.second);
        }
    }
    std::printf("%-40s %10s %10s %10s  (ms since launch, %d runs", "step", "median", "min", "max", runs - failed);
    if (failed > 0) std::printf(", %d without a first frame", failed);
    std::printf(")\n");
    for (const std::string& step : order) {
        const auto& values = times[step];
        std::printf("%-40s %10.1f %10.1f %10.1f\n", step.c_str(), median(values),
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
    }
    return failed == runs ? 1 : 0;
}
