#pragma once

// What the hiding check must find (Hiding) and must let pass (Clean): read by the check, never
// compiled into a test.

namespace orv {

class Base {
public:
    virtual ~Base() = default;
    virtual bool Run() { return true; }
    int GetState() const { return m_state; }

protected:
    int m_state = 0;
};

class Hiding : public Base {
public:
    bool Run() override { return false; }
    int GetState() const { return m_state; }

protected:
    int m_state = 1;
};

class Clean : public Base {
public:
    bool Run() override { return false; }
    int GetOther() const { return m_other; }

private:
    int m_other = 2;
};

} // namespace orv
