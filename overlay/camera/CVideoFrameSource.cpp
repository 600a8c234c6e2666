/*
 * Keeps one process-wide maker for capture sources behind a mutex. MakeVideoFrameSource calls the
 * installed maker when there is one; otherwise it uses the camera media's source, or returns null
 * without the media.
 */
#include "overlay/camera/CVideoFrameSource.h"

#include "overlay/camera/CCameraMedia.h"

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& MakerMutex() {
    static std::mutex mutex;
    return mutex;
}

VideoFrameSourceMaker& InstalledMaker() {
    static VideoFrameSourceMaker maker;
    return maker;
}

} // namespace

VideoFrameSourceMaker InstallVideoFrameSourceMaker(VideoFrameSourceMaker maker) {
    const std::lock_guard<std::mutex> lock(MakerMutex());
    return std::exchange(InstalledMaker(), std::move(maker));
}

std::unique_ptr<CVideoFrameSource> MakeVideoFrameSource() {
    VideoFrameSourceMaker maker;
    {
        const std::lock_guard<std::mutex> lock(MakerMutex());
        // The maker is copied under the lock and called after the lock is released, so it never
        // runs while the mutex is held.
        maker = InstalledMaker();
    }
    if (maker) {
        return maker();
    }
    CCameraMedia* media = GetCameraMedia();
    return media != nullptr ? media->MakeCameraSource() : nullptr;
}

} // namespace orv
