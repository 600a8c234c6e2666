/*
 * Lists camera devices through a lister a test may install, otherwise through the media module.
 * The path, index and combo-box helpers each take a fresh list, so an index here is the device's
 * position in the list at that call.
 */
#include "overlay/camera/CameraDevices.h"

#include "overlay/camera/CCameraMedia.h"

#include <QComboBox>

#include <mutex>
#include <utility>

namespace orv {
namespace {

std::mutex& ListerMutex() {
    static std::mutex mutex;
    return mutex;
}

CameraDeviceLister& InstalledLister() {
    static CameraDeviceLister lister;
    return lister;
}

// Without the media module the machine has no camera to the program.
std::vector<CameraDevice> ListQtVideoInputs() {
    CCameraMedia* media = GetCameraMedia();
    return media != nullptr ? media->ListVideoInputs() : std::vector<CameraDevice>{};
}

} // namespace

CameraDeviceLister InstallCameraDeviceLister(CameraDeviceLister lister) {
    const std::lock_guard<std::mutex> lock(ListerMutex());
    return std::exchange(InstalledLister(), std::move(lister));
}

std::vector<CameraDevice> ListCameraDevices() {
    CameraDeviceLister lister;
    {
        const std::lock_guard<std::mutex> lock(ListerMutex());
        // The lister is copied under the lock and called after it is released, so the lister runs
        // without holding the mutex.
        lister = InstalledLister();
    }
    return lister ? lister() : ListQtVideoInputs();
}

void EnumerateCameraDevicePaths(std::vector<std::string>& paths) {
    for (CameraDevice& device : ListCameraDevices()) {
        // Paths already in `paths` are kept; this appends one per listed device.
        paths.push_back(std::move(device.m_path));
    }
}

std::vector<std::string> GetCameraDevicePaths() {
    std::vector<std::string> paths;
    EnumerateCameraDevicePaths(paths);
    return paths;
}

int32_t FindCameraIndexByPath(const std::string& path) {
    const std::vector<CameraDevice> devices = ListCameraDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].m_path == path) {
            return static_cast<int32_t>(i);
        }
    }
    // -1 when no listed device has that path; with duplicate paths the first index wins.
    return -1;
}

void FillCameraComboBox(QComboBox& combo) {
    combo.clear();
    const std::vector<CameraDevice> devices = ListCameraDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
        // Each item's data is the device's list index, the same index FindCameraIndexByPath gives
        // while the list is unchanged.
        combo.addItem(devices[i].m_name, QVariant(static_cast<int>(i)));
    }
}

} // namespace orv
