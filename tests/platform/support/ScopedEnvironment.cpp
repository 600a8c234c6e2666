/*
 * Remembers the variable's value from before the scope, and on destruction hands it to Set, which
 * puts it back or removes the variable.
 */
#include "tests/platform/support/ScopedEnvironment.h"

#include <cstdlib>

namespace orv::test {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name)) {
    // Null means the variable was absent, so m_previous stays empty and the destructor unsets it.
    if (const char* previous = std::getenv(m_name.c_str())) {
        m_previous = previous;
    }
    Set(value);
}

void ScopedEnvironment::Set(const std::optional<std::string>& value) {
    if (value) {
        setenv(m_name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    Set(m_previous);
}

} // namespace orv::test
