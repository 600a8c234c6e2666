#pragma once

// The first paint of a window as large as the screen writes every page of its backing store: a few
// megabytes of memory that the system gives a page at a time, as each is first written, and that the
// paint would otherwise wait for page by page. As soon as the first window is shown, its backing store
// takes the window's size and a thread of its own has the system give all of those pages at once,
// while the window thread finishes building the window; the paint then writes into memory that is
// there. Asking for the pages changes no byte in them, so the thread never waits for the paint nor
// the paint for the thread.

#include <QObject>

#include <thread>

namespace orv {

class FirstPaintBackingStore : public QObject {
public:
    // Made on the window thread, after the application object and before the first window is shown.
    FirstPaintBackingStore();
    // Waits for the thread, whose one request is long over by then.
    ~FirstPaintBackingStore() override;
    FirstPaintBackingStore(const FirstPaintBackingStore&) = delete;
    FirstPaintBackingStore& operator=(const FirstPaintBackingStore&) = delete;

    // Whether the first window's pages were asked for (its backing store is an image in this
    // process's memory, as with the X server's shared memory and the offscreen platform).
    bool Asked() const { return m_pages.joinable(); }
    // Waits until the pages are there.
    void WaitForThePages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::thread m_pages;
    bool m_watching = false;
};

} // namespace orv
