/*
 * Checks, on Linux, that FirstPaintOnOneProcessor confines the window thread and the threads its
 * callback names to the one processor the first paint runs on. Once the paint is over, every
 * thread must get its own processor set back. NotingWindow records the affinities inside its first
 * paintEvent and starts a thread there, to check that threads created during the hold are also
 * restored. Four rows vary what happens before the window is shown: nothing, an early Release, a
 * helper confined elsewhere, or a helper that has already exited. Thread ids come from gettid,
 * which is what sched_getaffinity and sched_setaffinity accept.
 */
#include "app/FirstPaintOnOneProcessor.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace orv {
namespace {

// EXPECT rather than ASSERT: on failure the test goes on with the zeroed set, and later
// comparisons then fail.
cpu_set_t ProcessorsOf(pid_t thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(::sched_getaffinity(thread, sizeof set, &set), 0);
    return set;
}

bool Same(const cpu_set_t& a, const cpu_set_t& b) {
    return CPU_EQUAL(&a, &b) != 0;
}

cpu_set_t OnlyProcessor(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return set;
}

// A pool thread stand-in: alive and asleep until the test ends it.
class SleepingHelper {
public:
    // Blocks until Run has stored the thread id, so Id() never returns 0 after construction.
    SleepingHelper() : m_thread([this] { Run(); }) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_id != 0; });
    }
    ~SleepingHelper() { End(); }
    SleepingHelper(const SleepingHelper&) = delete;
    SleepingHelper& operator=(const SleepingHelper&) = delete;

    pid_t Id() const { return m_id; }
    // The joinable check makes a second call, such as the destructor after an explicit End, do
    // nothing.
    void End() {
        {
            std::lock_guard guard(m_lock);
            m_end = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    void Run() {
        std::unique_lock guard(m_lock);
        m_id = ::gettid();
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_end; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    pid_t m_id = 0;
    bool m_end = false;
    // Declared last so the mutex, condition variable and flags are initialised before the thread
    // starts running Run.
    std::thread m_thread;
};

// A window that notes, at its first paint, which processors the window thread and the helper had.
class NotingWindow : public QWidget {
public:
    explicit NotingWindow(pid_t helper) : m_helper(helper) { resize(200, 120); }

    std::optional<cpu_set_t> windowThreadAtPaint;
    std::optional<cpu_set_t> helperAtPaint;
    int processorAtPaint = -1;
    // A thread made while the window is painted.
    std::unique_ptr<SleepingHelper> madeDuringThePaint;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        // Only the first paint is recorded; later paints leave the values as they were.
        if (!windowThreadAtPaint) {
            processorAtPaint = ::sched_getcpu();
            windowThreadAtPaint = ProcessorsOf(::gettid());
            helperAtPaint = ProcessorsOf(m_helper);
            // A new thread inherits its creator's affinity, so this one starts on the paint's
            // single processor and must be restored by the gate.
            madeDuringThePaint = std::make_unique<SleepingHelper>();
        }
    }

private:
    pid_t m_helper;
};

// What each row does before the window is shown, and what the helper must have had at the paint.
enum class Before { Nothing, ReleasedEarly, HelperNarrowed, HelperEnded };

struct Row {
    const char* name;
    Before before;
};

// Gives gtest the row's name when it prints a parameter.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class FirstPaintOnOneProcessorTest : public ::testing::TestWithParam<Row> {};

TEST_P(FirstPaintOnOneProcessorTest, ThePaintKeepsToOneProcessorAndEveryThreadGetsItsOwnBack) {
    testing::EnsureTestApplication();
    const cpu_set_t processOriginal = ProcessorsOf(::gettid());
    // With one processor, the confined set equals the full one and the test could prove nothing.
    if (CPU_COUNT(&processOriginal) < 2) {
        GTEST_SKIP() << "one processor only: there is nothing to keep to";
    }
    SleepingHelper helper;
    const pid_t helperId = helper.Id();
    // A helper allowed only on a processor the window thread is not on is never moved onto it.
    std::optional<cpu_set_t> helperOwn;
    if (GetParam().before == Before::HelperNarrowed) {
        int other = -1;
        // Picks the first allowed processor other than the one this thread is on now; with at
        // least two allowed, one always exists.
        for (int processor = 0; processor < CPU_SETSIZE && other < 0; ++processor) {
            if (CPU_ISSET(processor, &processOriginal) && processor != ::sched_getcpu()) {
                other = processor;
            }
        }
        // The window thread is kept off that processor meanwhile, so that the two never meet.
        cpu_set_t windowOwn = processOriginal;
        CPU_CLR(other, &windowOwn);
        // pid 0 means the calling thread.
        ASSERT_EQ(::sched_setaffinity(0, sizeof windowOwn, &windowOwn), 0);
        helperOwn = OnlyProcessor(other);
        ASSERT_EQ(::sched_setaffinity(helperId, sizeof *helperOwn, &*helperOwn), 0);
    }
    // Taken after any narrowing, so the narrowed sets are the ones that must come back.
    const cpu_set_t windowOriginal = ProcessorsOf(::gettid());
    const cpu_set_t helperOriginal = ProcessorsOf(helperId);
    pid_t named = helperId;
    if (GetParam().before == Before::HelperEnded) {
        helper.End();
    }
    {
        FirstPaintOnOneProcessor firstPaint([&named] { return std::vector<pid_t>{named}; });
        if (GetParam().before == Before::ReleasedEarly) {
            firstPaint.Release();
        }
        // For an exited helper, the window queries its own thread instead, so no dead thread id is
        // passed to sched_getaffinity.
        NotingWindow window(GetParam().before == Before::HelperEnded ? ::gettid() : helperId);
        window.show();
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return window.windowThreadAtPaint.has_value(); }));
        // For example, a paint on processor 3 gives the set {3}.
        const cpu_set_t one = OnlyProcessor(window.processorAtPaint);
        switch (GetParam().before) {
        case Before::Nothing:
            EXPECT_TRUE(Same(*window.windowThreadAtPaint, one))
                << "the window thread painted on any processor";
            EXPECT_TRUE(Same(*window.helperAtPaint, one))
                << "the helper was not kept to the paint's processor";
            break;
        case Before::ReleasedEarly:
            EXPECT_TRUE(Same(*window.windowThreadAtPaint, windowOriginal));
            EXPECT_TRUE(Same(*window.helperAtPaint, helperOriginal));
            break;
        case Before::HelperNarrowed:
            EXPECT_TRUE(Same(*window.windowThreadAtPaint, one));
            EXPECT_TRUE(Same(*window.helperAtPaint, *helperOwn)) << "a helper was moved where it may not run";
            break;
        case Before::HelperEnded:
            // The window thread is still held; the ended helper was passed over.
            EXPECT_TRUE(Same(*window.windowThreadAtPaint, one));
            break;
        }
        // Right behind the paint, every thread has its own processors back.
        ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !firstPaint.IsHolding(); }));
        EXPECT_TRUE(Same(ProcessorsOf(::gettid()), windowOriginal));
        EXPECT_TRUE(Same(ProcessorsOf(window.madeDuringThePaint->Id()), windowOriginal))
            << "a thread made during the paint kept the paint's one processor";
        // An exited helper has no affinity left to check.
        if (GetParam().before != Before::HelperEnded) {
            EXPECT_TRUE(Same(ProcessorsOf(helperId), helperOriginal));
        }
        // A later exposure holds nothing again.
        window.hide();
        window.show();
        testing::ProcessEventsUntil([&] { return window.isVisible(); });
        EXPECT_FALSE(firstPaint.IsHolding());
    }
    // Undoes the narrowing of this thread done for the HelperNarrowed row, so later tests start
    // with the full set.
    ASSERT_EQ(::sched_setaffinity(0, sizeof processOriginal, &processOriginal), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FirstPaintOnOneProcessorTest,
                         ::testing::Values(Row{"Plain", Before::Nothing},
                                           Row{"ReleasedBeforeAnyPaint", Before::ReleasedEarly},
                                           Row{"HelperAllowedElsewhereOnly", Before::HelperNarrowed},
                                           Row{"HelperEndedBeforeThePaint", Before::HelperEnded}),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // Row names become the test-name suffixes, so they must be valid
                             // identifiers.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace orv
