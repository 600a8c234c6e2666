#include "app/SessionBusAbsence.h"

#include <QDBusConnection>

#include <cstdlib>
#include <optional>
#include <string>

namespace orv {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

} // namespace

void SettleAbsentSessionBus() {
    const char* named = std::getenv(kAddressVariable);
    if (named != nullptr && *named != '\0') {
        return;
    }
    // Set but empty stays set and empty.
    const std::optional<std::string> original =
        named != nullptr ? std::optional<std::string>(std::string()) : std::nullopt;
    if (::setenv(kAddressVariable, kRefusedSessionBusAddress, 1) != 0) {
        return;
    }
    // The toolkit keeps the default session connection it made first, connected or not.
    (void)QDBusConnection::sessionBus().isConnected();
    if (original) {
        ::setenv(kAddressVariable, original->c_str(), 1);
    } else {
        ::unsetenv(kAddressVariable);
    }
}

} // namespace orv
