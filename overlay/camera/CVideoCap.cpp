#include "overlay/camera/CVideoCap.h"

#include "overlay/camera/CVideoFrameSource.h"
#include "overlay/camera/CameraDevices.h"
#include "platform/log/InformationLog.h"

#include <QEventLoop>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace orv {

struct CVideoCap::SourceReports {
    std::atomic<bool> m_opened{false};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stopped{false};
};

// The device as the release thread closes it: deleting the source closes the camera. No source when
// the media module is missing: the device then fails to open.
struct CVideoCap::CaptureDevice {
    std::unique_ptr<CVideoFrameSource> m_source;
};

class CVideoCap::CaptureThread final : public QThread {
public:
    explicit CaptureThread(CVideoCap& capture) : m_capture(capture) {}

protected:
    void run() override { m_capture.CaptureLoop(); }

private:
    CVideoCap& m_capture;
};

namespace {

constexpr const char* kEnvironmentName = "OPENCV_VIDEOIO_MSMF_ENABLE_HW_TRANSFORMS";
constexpr const char* kEnvironmentFailedText =
    "Failed to put env value OPENCV_VIDEOIO_MSMF_ENABLE_HW_TRANSFORMS, some cameras may take a long time to "
    "open!";

// The release threads of closed cameras and what they have closed; never destroyed, so a release
// thread still running at static destruction finds it.
struct ReleaseList {
    std::mutex m_mutex;
    std::list<std::thread> m_threads;
    uint64_t m_closed = 0;
};

ReleaseList& Releases() {
    static auto* releases = new ReleaseList;
    return *releases;
}

// Deletes the device, which closes the camera, and then counts it.
template <typename Device> void ReleaseVideoCaptureThread(std::unique_ptr<Device> device) {
    device.reset();
    ReleaseList& releases = Releases();
    const std::lock_guard<std::mutex> lock(releases.m_mutex);
    ++releases.m_closed;
}

// The camera table: device path to its capture while any holder keeps it.
std::map<std::string, std::weak_ptr<CVideoCap>>& CameraTable() {
    static std::map<std::string, std::weak_ptr<CVideoCap>> table;
    return table;
}

// A delivered frame as a blue-green-red image; null stays null.
QImage ToBlueGreenRed(const QImage& image) {
    if (image.isNull() || image.format() == QImage::Format_BGR888) {
        return image;
    }
    return image.convertToFormat(QImage::Format_BGR888);
}

// The pixels a source fraction names along one side, truncated and kept inside the frame.
int32_t FractionToPixels(float fraction, int32_t side) {
    if (!std::isfinite(fraction)) {
        return 0;
    }
    const double pixels = static_cast<double>(side) * static_cast<double>(fraction);
    return static_cast<int32_t>(std::clamp(pixels, 0.0, static_cast<double>(side)));
}

QRect SourceRect(const QSize& frame, float x, float y, float width, float height) {
    const int32_t left = FractionToPixels(x, frame.width());
    const int32_t top = FractionToPixels(y, frame.height());
    const int32_t right = std::min(frame.width(), left + FractionToPixels(width, frame.width()));
    const int32_t bottom = std::min(frame.height(), top + FractionToPixels(height, frame.height()));
    return {left, top, right - left, bottom - top};
}

// The placeholder text's font: "Segoe UI" where the system has it, else the sans-serif family.
const QFont& PlaceholderFont() {
    static const QFont font = [] {
        QFont chosen(QFontDatabase::hasFamily(QString::fromLatin1(CVideoCap::kFontFamily))
                         ? QString::fromLatin1(CVideoCap::kFontFamily)
                         : QStringLiteral("Sans Serif"));
        chosen.setStyleHint(QFont::SansSerif);
        chosen.setPointSize(CVideoCap::kFontPoints);
        chosen.setWeight(QFont::Normal);
        return chosen;
    }();
    return font;
}

// The tint's channel scaled to a fifth (x 51 / 255), alpha kept.
QColor DarkenedToAFifth(uint32_t tint) {
    const auto fifth = [](uint32_t channel) { return static_cast<int>((channel & 0xFFU) * 51U / 255U); };
    return {fifth(tint >> 16), fifth(tint >> 8), fifth(tint), static_cast<int>(tint >> 24)};
}

// The source part of a blue-green-red frame stretched (nearest pixel) to `size`, each channel scaled
// by the tint's and the whole at the tint's alpha, premultiplied: drawn source-over it is the frame
// through the tint's colour matrix.
QImage TintedPart(const QImage& frame, const QRect& source, const QSize& size, uint32_t tint) {
    const uint32_t alpha = tint >> 24;
    std::array<std::array<uint8_t, 256>, 3> scaled{}; // red, green, blue
    for (uint32_t channel = 0; channel < 3; ++channel) {
        const uint32_t factor = ((tint >> (16 - 8 * channel)) & 0xFFU) * alpha;
        for (uint32_t value = 0; value < 256; ++value) {
            scaled[channel][value] = static_cast<uint8_t>((value * factor + 65025U / 2U) / 65025U);
        }
    }
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    const int width = size.width();
    const int height = size.height();
    std::vector<int> columns(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        // Pixel centres, as the painter's nearest-pixel stretch samples them.
        columns[static_cast<size_t>(x)] =
            source.left() +
            static_cast<int>((static_cast<int64_t>(2 * x + 1) * source.width()) / (2LL * width));
    }
    const uint32_t alphaBits = alpha << 24;
    for (int y = 0; y < height; ++y) {
        const int sourceY =
            source.top() +
            static_cast<int>((static_cast<int64_t>(2 * y + 1) * source.height()) / (2LL * height));
        const uchar* in = frame.constScanLine(sourceY);
        auto* out = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uchar* pixel = in + static_cast<ptrdiff_t>(3) * columns[static_cast<size_t>(x)];
            out[x] = alphaBits | (static_cast<uint32_t>(scaled[0][pixel[2]]) << 16) |
                     (static_cast<uint32_t>(scaled[1][pixel[1]]) << 8) | scaled[2][pixel[0]];
        }
    }
    return tinted;
}

// The source part of a blue-green-red frame stretched (nearest pixel, sampled at the target pixels'
// centres as TintedPart samples) straight into the image the painter draws into: no converted copy of
// the frame and nothing allocated. Only where the painter replaces pixels of a 32-bit image moved at
// most by whole pixels, without a clip or an opacity; false leaves the drawing to the painter.
bool CopyPartInto(QPainter& painter, const QImage& frame, const QRect& source, const QRect& target) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image ||
        frame.format() != QImage::Format_BGR888 ||
        painter.compositionMode() != QPainter::CompositionMode_Source || painter.hasClipping() ||
        painter.opacity() != 1.0) {
        return false;
    }
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return false;
    }
    const QTransform& transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::trunc(transform.dx()) ||
        transform.dy() != std::trunc(transform.dy())) {
        return false;
    }
    const QRect placed =
        target.translated(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
    const QRect drawn = placed & image->rect();
    if (drawn.isEmpty()) {
        return true;
    }
    const int64_t width = placed.width();
    const int64_t height = placed.height();
    const int64_t sourceWidth = source.width();
    for (int y = drawn.top(); y <= drawn.bottom(); ++y) {
        const int64_t row = y - placed.top();
        const int sourceY = source.top() + static_cast<int>(((2 * row + 1) * source.height()) / (2 * height));
        const uchar* in = frame.constScanLine(sourceY) + static_cast<ptrdiff_t>(3) * source.left();
        // The painter holds this image's pixels from its start: written in place, as it would.
        auto* out = reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(y)));
        // The source column of target column i is (2i + 1) * sw / 2w: stepped without a division.
        const int64_t first = drawn.left() - placed.left();
        const int64_t numerator = (2 * first + 1) * sourceWidth;
        int64_t column = numerator / (2 * width);
        int64_t rest = numerator % (2 * width);
        const int64_t stepWhole = (2 * sourceWidth) / (2 * width);
        const int64_t stepRest = (2 * sourceWidth) % (2 * width);
        for (int x = drawn.left(); x <= drawn.right(); ++x) {
            const uchar* pixel = in + 3 * column;
            out[x] = 0xFF000000U | (static_cast<uint32_t>(pixel[2]) << 16) |
                     (static_cast<uint32_t>(pixel[1]) << 8) | pixel[0];
            column += stepWhole;
            rest += stepRest;
            if (rest >= 2 * width) {
                ++column;
                rest -= 2 * width;
            }
        }
    }
    return true;
}

} // namespace

CVideoCap::CVideoCap(int32_t deviceIndex)
    : m_deviceIndex(deviceIndex), m_reports(std::make_shared<SourceReports>()) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_thread = std::make_unique<CaptureThread>(*this);
    // The source is made here so that the media back end starts on this thread, not on a capture
    // thread that ends with its camera.
    m_device = std::make_unique<CaptureDevice>();
    m_device->m_source = MakeVideoFrameSource();
    if (m_device->m_source != nullptr) {
        m_device->m_source->MoveToThread(*m_thread);
    }
    m_thread->start();
}

CVideoCap::~CVideoCap() {
    m_stop = true;
    // Ends the thread's event loop at once (or keeps it from starting); the flag ends a read under way.
    m_thread->quit();
    m_thread->wait();
    std::unique_ptr<CaptureDevice> device;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        device = std::move(m_device);
    }
    ReleaseList& releases = Releases();
    const std::lock_guard<std::mutex> lock(releases.m_mutex);
    releases.m_threads.emplace_back(ReleaseVideoCaptureThread<CaptureDevice>, std::move(device));
}

void CVideoCap::CaptureLoop() {
    std::unique_ptr<CaptureDevice> device;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        device = std::move(m_device);
    }
    CVideoFrameSource* source = device->m_source.get();
    if (source == nullptr) {
        SetFrame({}, kOpenFailed);
    } else {
        VideoSourceEvents events;
        events.m_opened = [reports = m_reports] {
            reports->m_stopped = false;
            reports->m_opened = true;
        };
        events.m_failed = [reports = m_reports] { reports->m_failed = true; };
        events.m_stopped = [reports = m_reports] { reports->m_stopped = true; };
        source->Start(m_deviceIndex, std::move(events));
        ApplyProperties(*source);

        if (ReadFrame(*source)) {
            QEventLoop loop;
            QTimer timer;
            timer.setInterval(kReadIntervalMs);
            QObject::connect(&timer, &QTimer::timeout, &loop, [this, &loop, source] {
                ApplyProperties(*source);
                if (!ReadFrame(*source)) {
                    loop.quit();
                }
            });
            timer.start();
            // Returns at once when the destructor's quit came first.
            loop.exec();
        }
        source->LeaveThread();
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_device = std::move(device);
}

bool CVideoCap::ReadFrame(CVideoFrameSource& source) {
    if (m_stop) {
        return false;
    }
    SourceReports& reports = *m_reports;
    if (reports.m_opened) {
        m_opened = true;
    }
    QImage frame;
    if (source.TakeFrame(frame)) {
        // A delivering device is open, whatever it reported.
        m_opened = true;
        m_bFrameArrived = true;
        QImage image = ToBlueGreenRed(frame);
        const int32_t state = image.isNull() ? kEmptyRead : kFrame;
        SetFrame(std::move(image), state);
        return true;
    }
    if (reports.m_failed && !m_bFrameArrived) {
        m_opened = false;
        SetFrame({}, kOpenFailed);
        return false;
    }
    if ((reports.m_failed || reports.m_stopped) && m_bFrameArrived && m_state != kEmptyRead) {
        SetFrame({}, kEmptyRead);
    }
    return true;
}

void CVideoCap::SetProperty(int32_t property, double value) {
    const std::lock_guard<std::mutex> lock(m_propertyMutex);
    m_properties.emplace_back(property, value);
}

void CVideoCap::ApplyProperties(CVideoFrameSource& source) {
    std::vector<std::pair<int32_t, double>> pending;
    {
        const std::lock_guard<std::mutex> lock(m_propertyMutex);
        pending.swap(m_properties);
    }
    // The device is told outside the lock: a slow driver never holds up the one who sets.
    for (const auto& [property, value] : pending) {
        source.SetProperty(property, value);
    }
}

void CVideoCap::SetFrame(QImage frame, int32_t state) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_frame.swap(frame);
        m_state = state;
    }
    // The replaced frame is freed here, outside the lock.
}

bool CVideoCap::GetFrame(QImage& frame) const {
    if (!m_opened) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    frame = m_frame;
    return true;
}

int32_t CVideoCap::Draw(QPainter& painter, int32_t x, int32_t y, int32_t width, int32_t height, float sourceX,
                        float sourceY, float sourceWidth, float sourceHeight, uint32_t tint) const {
    QImage frame;
    int32_t state = kOpening;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        frame = m_frame;
        state = m_state;
    }
    const QRect target(x, y, width, height);
    painter.save();
    if (frame.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(target, DarkenedToAFifth(tint));
        const char* text = state == kOpening     ? kWaitingText
                           : state == kEmptyRead ? kUnavailableText
                                                 : nullptr;
        if (text != nullptr) {
            painter.setFont(PlaceholderFont());
            painter.setPen(QColor::fromRgba(kTextArgb));
            painter.drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                             QString::fromLatin1(text));
        }
        painter.restore();
        return state;
    }
    const QRect source = SourceRect(frame.size(), sourceX, sourceY, sourceWidth, sourceHeight);
    if (!target.isEmpty() && !source.isEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (tint == kNoTint) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            if (!CopyPartInto(painter, frame, source, target)) {
                painter.drawImage(target, frame, source);
            }
        } else {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(target.topLeft(), TintedPart(frame, source, target.size(), tint));
        }
    }
    painter.restore();
    return kFrame;
}

std::shared_ptr<CVideoCap> AcquireVideoCap(const std::string& path) {
    static bool environmentSet = false;
    if (!std::exchange(environmentSet, true) && setenv(kEnvironmentName, "0", 1) != 0) {
        AddInformationMessage(0, kEnvironmentFailedText);
    }
    auto& table = CameraTable();
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    if (const auto found = table.find(path); found != table.end()) {
        if (std::shared_ptr<CVideoCap> capture = found->second.lock()) {
            return capture;
        }
    }
    const int32_t index = FindCameraIndexByPath(path);
    if (index < 0) {
        return {};
    }
    auto capture = std::make_shared<CVideoCap>(index);
    table[path] = capture;
    return capture;
}

void JoinCameraReleaseThreads() {
    ReleaseList& releases = Releases();
    std::list<std::thread> threads;
    {
        // Taken out first: a release thread takes the mutex once it has closed its device.
        const std::lock_guard<std::mutex> lock(releases.m_mutex);
        threads.swap(releases.m_threads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

size_t GetCameraReleaseThreadCount() {
    ReleaseList& releases = Releases();
    const std::lock_guard<std::mutex> lock(releases.m_mutex);
    return releases.m_threads.size();
}

uint64_t GetClosedCameraCount() {
    ReleaseList& releases = Releases();
    const std::lock_guard<std::mutex> lock(releases.m_mutex);
    return releases.m_closed;
}

} // namespace orv
