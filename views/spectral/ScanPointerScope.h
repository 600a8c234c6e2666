#pragma once

// Each event handler of a result view leaves no scan pointer behind: the next event asks the
// mediator again. The scope forgets the view's scan pointers when the handler ends, also by a throw.

#include <functional>
#include <utility>

namespace orv {

class ScanPointerScope {
public:
    explicit ScanPointerScope(std::function<void()> forget) : m_forget(std::move(forget)) {}
    ~ScanPointerScope() { m_forget(); }
    ScanPointerScope(const ScanPointerScope&) = delete;
    ScanPointerScope& operator=(const ScanPointerScope&) = delete;

private:
    std::function<void()> m_forget;
};

} // namespace orv
