#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QImage;
class QThread;

namespace orv {

// What a source reports of its device; each may come from any thread, at any time while the source
// lives, and only records the event (the capture thread acts on it at its next read).
struct VideoSourceEvents {
    // The device is open and delivering (again).
    std::function<void()> m_opened;
    // The device reported an error.
    std::function<void()> m_failed;
    // The device stopped delivering.
    std::function<void()> m_stopped;
};

// Where a capture's frames come from: the camera of a device index. The program's source is the Qt
// camera of the media module (CCameraFrameSource); a test installs a source of its own that pushes
// frames the same way, so the capture runs its own code either way.
//
// A capture makes its source on the user-interface thread as it is made, starts it on its capture
// thread, and hands it to a release thread that deletes it (which closes the device) once the capture
// has ended.
class CVideoFrameSource {
public:
    virtual ~CVideoFrameSource() = default;
    // User-interface thread, before the capture thread runs: the source's Qt objects move to it.
    virtual void MoveToThread(QThread& /*thread*/) {}
    // Capture thread: opens the device of that index (its position in the device list) and keeps
    // what it delivers for TakeFrame. Failing to open is reported through `events`.
    virtual void Start(int32_t deviceIndex, VideoSourceEvents events) = 0;
    // Capture thread: the latest frame delivered since the last call, as an image of any format (a
    // null image for a frame that does not convert); false when none was delivered. Only the frame
    // taken is converted, however many the device delivered.
    virtual bool TakeFrame(QImage& frame) = 0;
    // Capture thread, as it ends: the source's Qt objects leave the thread so that the release thread
    // may delete them.
    virtual void LeaveThread() {}
    // Capture thread, after Start: sets a device property (the capture's property numbers: 39 the
    // auto-focus switch, 28 the focus). A device without it ignores it; false then.
    virtual bool SetProperty(int32_t /*property*/, double /*value*/) { return false; }
};

// Makes the sources of new captures: the media module's camera unless a test installed a maker;
// null when the module is missing. Installs the maker (empty: the camera's) and returns the previous
// one.
using VideoFrameSourceMaker = std::function<std::unique_ptr<CVideoFrameSource>()>;
VideoFrameSourceMaker InstallVideoFrameSourceMaker(VideoFrameSourceMaker maker);
std::unique_ptr<CVideoFrameSource> MakeVideoFrameSource();

} // namespace orv
