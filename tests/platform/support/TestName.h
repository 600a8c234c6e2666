#pragma once

// The running test's own name, "Suite-Test": fixtures name their private folders and repositories after
// it, so no two tests share one.

#include <gtest/gtest.h>

#include <string>

namespace orv::testing {

inline std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
}

} // namespace orv::testing
