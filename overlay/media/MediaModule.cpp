// The media module's entries: the program opens the module on first use of a camera or a sound and
// finds its cameras and sounds here.

#include "app/CSoundMedia.h"
#include "overlay/camera/CCameraMedia.h"
#include "overlay/media/CCameraFrameSource.h"
#include "overlay/media/CQtSoundEffect.h"
#include "platform/vendor/ProgramModule.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <utility>

namespace orv {
namespace {

// Camera side of the module: lists the video inputs Qt reports and makes the frame sources that
// read them.
class CQtCameraMedia final : public CCameraMedia {
public:
    std::vector<CameraDevice> ListVideoInputs() override {
        std::vector<CameraDevice> devices;
        // Each device's id is copied by its byte size rather than as a C string, so an id holding
        // a zero byte is kept whole; the description is passed on as given.
        for (const QCameraDevice& input : QMediaDevices::videoInputs()) {
            const QByteArray id = input.id();
            devices.push_back(
                {std::string(id.constData(), static_cast<size_t>(id.size())), input.description()});
        }
        return devices;
    }
    // Each call makes a new source that the caller owns.
    std::unique_ptr<CVideoFrameSource> MakeCameraSource() override {
        return std::make_unique<CCameraFrameSource>();
    }
};

class CQtSoundMedia final : public CSoundMedia {
public:
    std::unique_ptr<CSoundEffect> MakeSoundEffect(const QUrl& source, WaveSound sound) override {
        return std::make_unique<CQtSoundEffect>(source, std::move(sound));
    }
};

} // namespace
} // namespace orv

// Exported with C linkage and default visibility so it can be looked up by name once the module is
// opened; the function-local static is built on the first call and its address stays valid for the
// life of the process.
extern "C" __attribute__((visibility("default"))) orv::CCameraMedia* OrvilantCameraMedia() {
    static orv::CQtCameraMedia media;
    return &media;
}

extern "C" __attribute__((visibility("default"))) orv::CSoundMedia* OrvilantSoundMedia() {
    static orv::CQtSoundMedia media;
    return &media;
}

// Gives back the interface version compiled into this module.
extern "C" __attribute__((visibility("default"))) uint32_t OrvilantModuleInterfaceVersion() {
    return orv::kProgramModuleInterfaceVersion;
}
