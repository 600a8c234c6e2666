#include "bench/support/ResidentMemory.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

namespace orv::bench {
namespace {

// The figure of the "<key>:" line, which the kernel gives in kB; 0 for a missing or unreadable line.
int64_t StatusBytes(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':') {
            continue;
        }
        const char* begin = line.c_str() + key.size() + 1;
        char* end = nullptr;
        const long long kilobytes = std::strtoll(begin, &end, 10);
        if (end == begin || kilobytes < 0 || kilobytes > std::numeric_limits<int64_t>::max() / 1024) {
            return 0;
        }
        return static_cast<int64_t>(kilobytes) * 1024;
    }
    return 0;
}

} // namespace

int64_t ResidentBytes() {
    return StatusBytes("VmRSS");
}

int64_t PeakResidentBytes() {
    return StatusBytes("VmHWM");
}

void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace orv::bench
