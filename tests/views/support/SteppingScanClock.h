#pragma once

// A clock for the scans listed during a run: a second further on at every reading, so that every
// sweep of a continuous run is listed with a date of its own and the newest sweep's date is told from
// any earlier one's without waiting for the real clock.

#include "project/nodes/QScanDescription.h"

#include <atomic>
#include <ctime>
#include <optional>
#include <string>

namespace orv::testing {

class SteppingScanClock final : public QScanDescriptionSource {
public:
    std::optional<std::tm> LocalTimeNow() override {
        const int seconds = m_readings.fetch_add(1) + 1;
        std::tm time{};
        time.tm_year = 126;
        time.tm_mon = 11;
        time.tm_mday = 12;
        time.tm_hour = 10 + seconds / 3600 % 12;
        time.tm_min = seconds / 60 % 60;
        time.tm_sec = seconds % 60;
        return time;
    }
    std::string UserName() override { return "tester"; }

private:
    std::atomic<int> m_readings{0};
};

} // namespace orv::testing
