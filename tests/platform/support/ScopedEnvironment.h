#pragma once

#include <optional>
#include <string>

namespace orv::test {

// Sets (or, with nullopt, removes) one environment variable for the scope and puts the old value back,
// so that a failed assertion leaves no value behind for the next test of the process.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Another value (or none) for the rest of the scope; the value from before the scope still comes
    // back at its end.
    void Set(const std::optional<std::string>& value);

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

} // namespace orv::test
