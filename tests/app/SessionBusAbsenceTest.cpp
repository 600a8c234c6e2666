#include "app/SessionBusAbsence.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QDBusConnection>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace orv {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

// A session whose look for a bus would run the helper: a display for D-Bus's X11 start-up and a
// stand-in dbus-launch first on the search path that leaves a mark and fails.
class SessionBusAbsenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureTestApplication();
        m_folder = fs::temp_directory_path() / ("orv-session-bus-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        const fs::path helper = m_folder / "dbus-launch";
        std::ofstream(helper) << "#!/bin/sh\ntouch '" << Mark().string() << "'\nexit 1\n";
        fs::permissions(helper, fs::perms::owner_all);
        for (const char* name : {"PATH", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
            m_saved.emplace_back(name, Variable(name));
        }
        ::setenv("PATH", (m_folder.string() + ":" + Variable("PATH").value_or("/usr/bin:/bin")).c_str(), 1);
        ::setenv("DISPLAY", ":31999", 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            SetVariable(name.c_str(), value);
        }
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path Mark() const { return m_folder / "helper-ran"; }

private:
    fs::path m_folder;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The toolkit keeps the first answer for the session bus, so the cases run in this order in one
// process: a named bus first (never asked for here), then the session without one.
TEST_F(SessionBusAbsenceTest, ASessionWithoutABusNeverStartsTheHelperAndKeepsItsEnvironment) {
    if (fs::exists("/usr/bin/dbus-launch")) {
        GTEST_SKIP() << "D-Bus runs its own dbus-launch before the search path: the stand-in cannot be seen";
    }
    struct Row {
        const char* name;
        std::optional<std::string> address;
    };
    const Row rows[] = {
        {"a named bus", std::string("unix:path=/nonexistent/orv-test-bus")},
        {"no address", std::nullopt},
        {"an empty address", std::string()},
    };
    for (const Row& row : rows) {
        SetVariable("DBUS_SESSION_BUS_ADDRESS", row.address);
        SettleAbsentSessionBus();
        EXPECT_EQ(Variable("DBUS_SESSION_BUS_ADDRESS"), row.address) << row.name;
        // Every later user of the bus (the accessibility bridge on the first button text) gets the
        // answer kept.
        if (!row.address || row.address->empty()) {
            EXPECT_FALSE(QDBusConnection::sessionBus().isConnected()) << row.name;
        }
        EXPECT_FALSE(fs::exists(Mark())) << row.name << ": dbus-launch was started";
    }
}

} // namespace
} // namespace orv
