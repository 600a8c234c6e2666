// What the probes page's overlay settings reach: after its Apply, a Spectral/Spatial scan of the node
// through the in-process engine on the placeholder analyser keeps the page's overlay ID and placement
// in its scan-area block.

#include "core/QOverlayOptions.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/overlays/COverlayControl.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/dialogs/support/ProbesPageProjectFixture.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/protocol/support/PlaceholderEngineRun.h"

#include <QApplication>
#include <QBuffer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Page = CPageScanProbes;

// Fixture that runs an in-process engine on the placeholder analyser, linked to a UI state
// controller, so a scan of a probes-page node can be run end to end.
class ProbesPageEngineRunTest : public testing::ProbesPageProjectFixture {
protected:
    ProbesPageEngineRunTest() { std::filesystem::create_directories(m_data); }
    // The explicit resets take the link, layer, controller and engine down in that order inside
    // the destructor body, before any member is destroyed, so the registries declared last are
    // still the first member destroyed yet only after all four are gone; the data folder is
    // removed after that.
    ~ProbesPageEngineRunTest() override {
        link.reset();
        layer.reset();
        controller.reset();
        engine.reset();
        std::filesystem::remove_all(m_data);
    }
    // The analyser is seeded with 4711, connected, asked for its version and pumped until the wait
    // cursor clears and the controller reaches state 2, the same state the scan's wait checks for
    // afterwards.
    void SetUp() override {
        test::SeedPlaceholderAnalyzer(*engine, 4711U);
        ASSERT_TRUE(test::ConnectPlaceholderRun(*engine, *controller, *layer, frame, GetUiMessageThread(),
                                                link, 60s));
        controller->DetectEngineVersion(0);
        ASSERT_TRUE(test::PumpUntil(
            GetUiMessageThread(), [&] { return !controller->HasWaitCursor() && controller->GetState() == 2; },
            60s));
    }

    // A per-process folder under the temp directory, so runs in parallel processes do not share
    // data; it is declared before dataHome, which is initialized with it.
    std::string m_data =
        (std::filesystem::temp_directory_path() / ("orv-probesrun-" + std::to_string(getpid()))).string();
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", m_data};
    test::ScopedEnvironment visaLibraries{"ORV_VISA_LIBRARIES", std::string()};
    test::ScopedEnvironment visaResources{"ORV_VISA_RESOURCES", std::string()};
    test::QuietMainFrame frame{GetUiMessageThread()};
    std::unique_ptr<CEngineObjects> engine = std::make_unique<CEngineObjects>();
    std::unique_ptr<QUIBBStateController> controller =
        std::make_unique<QUIBBStateController>(GetUiMessageThread());
    std::unique_ptr<QCommLayer> layer = std::make_unique<QCommLayer>();
    // Stays null until ConnectPlaceholderRun fills it in SetUp.
    std::unique_ptr<QScanEngineLinkOverController> link;
    // Last: taken back after the engine and the link are gone.
    test::PlaceholderRunRegistries registries;
};

TEST_F(ProbesPageEngineRunTest, TheNextScanKeepsThePagesOverlayAndItsOpacity) {
    QNodeMediator& node = AddNode(kTypeSpectralSpatialScanNode);
    node.GetScanOptions()->SetStartFrequency(100.0F);
    node.GetScanOptions()->SetStopFrequency(110.0F);
    node.GetScanOptions()->SetMeasurePeaks(false);

    // A 40 x 30 PNG encoded in memory becomes picture control 6001, which the node's overlay
    // options then choose.
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    constexpr uint32_t kId = 6001;
    ASSERT_TRUE(Project().AddPictureOverlayControl(reinterpret_cast<const uint8_t*>(png.constData()),
                                                   static_cast<uint32_t>(png.size()), kId, 77, true));
    QOverlayOptions& options = *node.GetOverlayOptions();
    options.m_overlayId = static_cast<int32_t>(kId);
    options.m_sourceKind = QOverlayOptions::kSourcePicture;
    options.m_pictureInt = 70;
    // Four placement fractions that the scan-area record must carry back unchanged.
    const float place[4] = {0.1F, 0.2F, 0.5F, 0.25F};
    std::copy(std::begin(place), std::end(place), options.m_pictureValues);

    {
        auto page = Open(node);
        // The wheel takes the opacity down by 12 before Apply.
        for (int i = 0; i < 12; ++i) {
            const QPointF at(100, 100);
            QWheelEvent event(at, page->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page.get(), &event);
        }
        // The page lives only inside this block, so it is gone before the scan reads the node's
        // options.
        ASSERT_TRUE(page->OnApply());
    }

    ASSERT_TRUE(link->RunScan(node, false));
    // The scan is done once the controller is back in state 2 and the node holds exactly one set
    // of scan data.
    ASSERT_TRUE(test::PumpUntil(
        GetUiMessageThread(), [&] { return controller->GetState() == 2 && node.GetScanDataCount() == 1; },
        60s));
    int32_t scanId = -1;
    const CSpectralSpatialScanData* scan = node.GetLastSpectralSpatialScanData(scanId);
    ASSERT_NE(scan, nullptr);
    const CScanAreaRecord& area = scan->m_ScanArea;
    EXPECT_EQ(area.m_OverlayId, kId);
    EXPECT_EQ(area.m_Variant, QOverlayOptions::kSourcePicture);
    EXPECT_EQ(area.m_OtherWord, 58U);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(area.m_OtherValues[static_cast<size_t>(i)], place[i]) << i;
    }
}

} // namespace
} // namespace orv
