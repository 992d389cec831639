// processor_count.cpp - the processors this process may use: its affinity mask, then the quota of
// its cgroup and of every group above it (cgroup v2's cpu.max; v1's cfs quota where v2 is absent).
#include <sched.h>

#include <fstream>
#include <string>

#include "platform/platform.h"

namespace quillox {

namespace {

std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The smallest quota on the way from the process's own group up to the root; 0 for none.
int cgroupProcessorLimit() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    int limit = 0;
    auto tighten = [&limit](int processors) {
        if (processors > 0 && (limit == 0 || processors < limit)) limit = processors;
    };
    while (std::getline(groups, line)) {
        // v2: "0::/path"; v1: "N:cpu,cpuacct:/path".
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (controllers.empty()) {
            for (;;) {
                tighten(processorsOfCpuMax(firstLineOf("/sys/fs/cgroup" + path + "/cpu.max")));
                if (path.empty() || path == "/") break;
                path = path.substr(0, path.rfind('/'));
            }
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                const std::string base = std::string(root) + path;
                const std::string quota = firstLineOf(base + "/cpu.cfs_quota_us");
                if (quota.empty()) continue;
                tighten(processorsOfCpuMax(quota + " " + firstLineOf(base + "/cpu.cfs_period_us")));
                break;
            }
        }
    }
    return limit;
}

} // namespace

int usableProcessorCount() {
    int count = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) count = CPU_COUNT(&mask);
    if (count <= 0) count = 1;
    const int quota = cgroupProcessorLimit();
    if (quota > 0 && quota < count) count = quota;
    return count;
}

} // namespace quillox
