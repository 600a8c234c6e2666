/*
 * Runs a bounded wait as a nested Qt event loop driven by a timer whose interval is the file-level
 * tick. RunOnPage wraps Run for one page: it holds the sheet in its waiting state and drives a
 * progress bar from Run's tick callback. ScopedTick swaps that tick for as long as it lives and
 * then puts back the one it replaced, so nested scopes restore in reverse order.
 */
#include "dialogs/CPageWait.h"

#include "dialogs/CNodeOptionsSheet.h"
#include "dialogs/CPropertyPage.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

namespace orv {
namespace {

// Every Run reads this when it starts, so a Run already in progress keeps its interval. Only
// ScopedTick changes it.
std::chrono::milliseconds g_tick = CPageWait::kTick;

} // namespace

bool CPageWait::Run(int ticks, const std::function<bool()>& done, const std::function<void(int)>& onTick) {
    // A condition that already holds returns at once, without entering the loop or waiting a tick.
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(g_tick);
    int passed = 0;
    bool finished = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        ++passed;
        if (onTick) {
            onTick(passed);
        }
        finished = done();
        // The count is checked only after it is incremented, so with ticks of 0 or below the loop
        // still runs exactly one tick and looks at `done` once.
        if (finished || passed >= ticks) {
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    return finished;
}

std::optional<bool> CPageWait::RunOnPage(CPropertyPage& page, QProgressBar& progress, int ticks,
                                         const std::function<bool()>& done) {
    // Guarded pointers: the nested loop delivers events that may delete the page, the bar or the
    // sheet, so each is checked before it is used afterwards.
    const QPointer<CPropertyPage> alive(&page);
    const QPointer<QProgressBar> bar(&progress);
    const QPointer<CNodeOptionsSheet> sheet(page.GetSheet());
    if (sheet != nullptr) {
        sheet->SetWaiting(true);
    }
    progress.setRange(0, ticks);
    progress.setValue(0);
    progress.show();
    const bool finished = Run(ticks, done, [bar](int passed) {
        if (bar != nullptr) {
            bar->setValue(passed);
        }
    });
    if (sheet != nullptr) {
        sheet->SetWaiting(false);
    }
    if (alive == nullptr || bar == nullptr) {
        return std::nullopt;
    }
    bar->hide();
    return finished;
}

CPageWait::ScopedTick::ScopedTick(std::chrono::milliseconds tick) : m_previous(g_tick) {
    g_tick = tick;
}

CPageWait::ScopedTick::~ScopedTick() {
    g_tick = m_previous;
}

} // namespace orv
