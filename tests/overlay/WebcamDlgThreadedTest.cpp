// The "Import Webcam Image" dialog over fake cameras: choosing a camera, the paused preview, the
// snapshot it imports into the overlay editor, and a camera that went away.

#include "overlay/CWebcamDlg.h"
#include "overlay/camera/CVideoCap.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/overlay/camera/support/FakeCameras.h"
#include "tests/overlay/support/OverlayEditorFixture.h"
#include "tests/platform/support/HangGuard.h"

#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QMediaDevices>
#include <QTimerEvent>

#include <chrono>
#include <filesystem>
#include <functional>

namespace orv {
namespace {

using camera_test::FakeCameraRig;
using camera_test::Filled;
using overlay_test::OverlayEditorTest;

// Opaque ARGB values in the form QImage::pixel returns them, so the preview and grab checks
// compare them with no conversion.
constexpr QRgb kRed = 0xFFFF0000U;
constexpr QRgb kBlue = 0xFF0000FFU;

// The dialog is built lazily on the first Dialog() call, so a test can install its FakeCameraRig
// first and the dialog's camera list already holds the fake devices.
class WebcamDlgTest : public OverlayEditorTest {
protected:
    WebcamDlgTest() { Open(); }
    ~WebcamDlgTest() override {
        // The dialog goes first so that its capture is let go before the join. Joining first could
        // leave a release thread started afterwards still running into the next test.
        m_dialog.reset();
        JoinCameraReleaseThreads();
    }

    CWebcamDlg& Dialog() {
        if (!m_dialog) {
            m_dialog = std::make_unique<CWebcamDlg>(*m_app, View());
            // The dialog is shown so its controls have real geometry for mouse clicks, for
            // GetPreviewRect and for grabbing.
            m_dialog->show();
        }
        return *m_dialog;
    }
    // GetControl hands back a widget pointer; the casts rely on each id naming a control of that
    // type.
    QComboBox& Cameras() { return *static_cast<QComboBox*>(Dialog().GetControl(CWebcamDlg::kCameraListId)); }
    QPushButton& Button(int id) { return *static_cast<QPushButton*>(Dialog().GetControl(id)); }
    void Click(int id) { QTest::mouseClick(Dialog().GetControl(id), Qt::LeftButton); }
    // Setting the index alone opens nothing; the capture changes only when the select button is
    // pressed, as the dead-camera test shows with index -1.
    void Select(int item) {
        Cameras().setCurrentIndex(item);
        Click(CWebcamDlg::kSelectDeviceId);
    }
    // One pass of the preview timer, as the event loop delivers it.
    void PreviewTick() {
        // The event is delivered at once and carries the dialog's own timer id, so a test draws
        // one frame without waiting for the timer's interval.
        QTimerEvent tick(Dialog().GetPreviewTimerId());
        QCoreApplication::sendEvent(&Dialog(), &tick);
    }
    QRgb PreviewCentre() {
        const QImage& preview = Dialog().GetPreview();
        // Test frames are single-coloured, so the centre pixel stands for the whole preview.
        return preview.pixel(preview.width() / 2, preview.height() / 2);
    }
    // Counts only kProjectModified among the ids posted to the form view, so the import test can
    // prove that exactly one more was posted.
    size_t ModifiedPostCount() {
        const std::vector<uint32_t> posted = m_formView.target.Ids();
        return static_cast<size_t>(std::count(posted.begin(), posted.end(), NodeMessage::kProjectModified));
    }
    static bool WaitUntil(const std::function<bool()>& done) {
        // Answers false once the hang guard elapses, so an ASSERT fails the test instead of
        // blocking it.
        return testing::ProcessEventsUntil(done, orv::test::kHangGuard);
    }

    // Declared before m_promptInstall because members are built in declaration order and the
    // install needs the prompt. The messages the dialog shows end up in m_prompt's texts.
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_promptInstall{m_prompt};
    std::unique_ptr<CWebcamDlg> m_dialog;
};

TEST_F(WebcamDlgTest, WithTheMachinesOwnListTheDialogOpensEmptyAndSelectDoesNothing) {
    // Without a rig the list comes from the real QMediaDevices, so the test only means something
    // on a machine with no cameras.
    if (!QMediaDevices::videoInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has cameras";
    }
    EXPECT_EQ(Dialog().windowTitle(), QString("Import Webcam Image"));
    EXPECT_EQ(Cameras().count(), 0);
    EXPECT_TRUE(Dialog().GetDevicePaths().empty());
    Click(CWebcamDlg::kSelectDeviceId);
    // Pressing select with an empty list opens no capture and shows no message.
    EXPECT_FALSE(Dialog().GetCapture());
    EXPECT_TRUE(m_prompt->Texts().empty());
    PreviewTick();
    // A tick with no capture leaves Import disabled.
    EXPECT_FALSE(Button(CWebcamDlg::kImportId).isEnabled());
    // The preview ends 8 pixels above Import, across the whole client area.
    EXPECT_EQ(Dialog().GetPreviewRect(),
              QRect(0, 0, Dialog().width(), Button(CWebcamDlg::kImportId).geometry().top() - 8));
}

TEST_F(WebcamDlgTest, WithPauseCheckedThePreviewKeepsItsImageWhileFramesGoOn) {
    FakeCameraRig rig({{"cam0", "Desk camera"}});
    ASSERT_EQ(Cameras().count(), 1);
    EXPECT_EQ(Cameras().itemText(0), QString("Desk camera"));
    Select(0);
    ASSERT_TRUE(Dialog().GetCapture());
    // The fake streams only after the capture has started it, so frames are pushed only once it
    // reports streaming.
    ASSERT_TRUE(WaitUntil([&] { return rig.Camera(0).IsStreaming(); }));
    ASSERT_TRUE(rig.Camera(0).Push(Filled(64, 48, kRed)));
    ASSERT_TRUE(WaitUntil([&] { return PreviewCentre() == kRed; })) << "the timer draws the frame";

    // Pausing freezes the dialog's preview copy, not the capture.
    static_cast<QCheckBox*>(Dialog().GetControl(CWebcamDlg::kPauseId))->setChecked(true);
    ASSERT_TRUE(rig.Camera(0).Push(Filled(64, 48, kBlue)));
    // The capture itself reaches blue, which proves frames keep arriving while paused.
    ASSERT_TRUE(WaitUntil([&] {
        QImage frame;
        return Dialog().GetCapture()->GetFrame(frame) && !frame.isNull() && frame.pixel(0, 0) == kBlue;
    })) << "the capture goes on reading";
    // Two ticks that would each have redrawn a new frame if the pause were ignored.
    PreviewTick();
    PreviewTick();
    EXPECT_EQ(PreviewCentre(), kRed);
    EXPECT_EQ(testing::Grab(Dialog()).pixel(Dialog().GetPreviewRect().center()), kRed)
        << "painted by the copy";

    // Unchecking is enough; the next tick already shows the newest frame.
    static_cast<QCheckBox*>(Dialog().GetControl(CWebcamDlg::kPauseId))->setChecked(false);
    PreviewTick();
    EXPECT_EQ(PreviewCentre(), kBlue);
}

TEST_F(WebcamDlgTest, ImportMakesAnEightHundredBySixHundredSnapshotSelectedAndListed) {
    // The existing picture 5 shows where the snapshot is placed and that its id is new.
    AddPicture(5, Filled(20, 20, kRed));
    FakeCameraRig rig({{"cam0", "Desk camera"}});
    Select(0);
    ASSERT_TRUE(WaitUntil([&] { return rig.Camera(0).IsStreaming(); }));
    PreviewTick();
    EXPECT_FALSE(Button(CWebcamDlg::kImportId).isEnabled()) << "no frame yet";
    // Called directly, bypassing the disabled button: with no frame the project keeps only picture
    // 5 and the dialog stays open.
    Dialog().OnImport();
    EXPECT_EQ(ProjectIds(), std::vector<uint32_t>{5}) << "nothing to import without a frame";
    EXPECT_TRUE(Dialog().isVisible());

    // 1280 x 720, red on the left, blue on the right.
    QImage picture = Filled(1280, 720, kRed);
    // The colour split at column 640 maps to column 400 of the 800-pixel snapshot (640 × 800 /
    // 1280), which the BGR checks below straddle at 398 and 401.
    for (int y = 0; y < 720; ++y) {
        for (int x = 640; x < 1280; ++x) {
            picture.setPixel(x, y, kBlue);
        }
    }
    ASSERT_TRUE(rig.Camera(0).Push(picture));
    ASSERT_TRUE(WaitUntil([&] { return Button(CWebcamDlg::kImportId).isEnabled(); }));
    ASSERT_TRUE(WaitUntil([&] {
        const QImage& preview = Dialog().GetPreview();
        return preview.pixel(preview.width() / 4, preview.height() / 2) == kRed &&
               preview.pixel(preview.width() * 3 / 4, preview.height() / 2) == kBlue;
    }));
    // The directory is created first so that save() can write the screenshot.
    std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
    EXPECT_TRUE(testing::Grab(Dialog()).save(ORV_SCREENSHOT_DIR "/webcam-dialog-preview.png"));
    // Taken just before the click, so only the import's own post is counted.
    const size_t modifiedBefore = ModifiedPostCount();
    Click(CWebcamDlg::kImportId);
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    EXPECT_FALSE(Dialog().GetCapture()) << "closing lets the camera go";

    const std::vector<uint32_t> ids = ProjectIds();
    ASSERT_EQ(ids.size(), 2U);
    const uint32_t snapshotId = ids[1];
    EXPECT_NE(snapshotId, 0U);
    EXPECT_NE(snapshotId, 0xFFFFFFFFU);
    EXPECT_NE(snapshotId, 5U);
    const COverlayControl& snapshot = *m_app->GetOverlayControls().GetControls()[1];
    EXPECT_EQ(snapshot.GetSourceKind(), COverlayControl::kPixelImage);
    EXPECT_EQ(snapshot.GetPixelWidth(), 800U);
    EXPECT_EQ(snapshot.GetPixelHeight(), 600U);
    EXPECT_EQ(snapshot.GetBytesPerPixel(), 3U);
    ASSERT_EQ(snapshot.GetPixels().size(), 800U * 600U * 3U);
    const auto bgrAt = [&](int x, int y) {
        // Rows are 800 × 3 bytes with no padding, so pixel (x, y) starts at (y × 800 + x) × 3. Red
        // reads as {0, 0, 255} because the bytes are blue, green, red.
        const uint8_t* pixel = snapshot.GetPixels().data() + (static_cast<size_t>(y) * 800 + x) * 3;
        return std::vector<int>{pixel[0], pixel[1], pixel[2]};
    };
    EXPECT_EQ(bgrAt(0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(bgrAt(398, 599), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(bgrAt(401, 300), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(bgrAt(799, 599), (std::vector<int>{255, 0, 0}));

    EXPECT_EQ(View().GetSelectedOverlayId(), snapshotId);
    EXPECT_EQ(UnitIds(), ids);
    // The modified message is posted, so events are flushed before counting it.
    testing::FlushEvents();
    EXPECT_EQ(ModifiedPostCount(), modifiedBefore + 1);
}

TEST_F(WebcamDlgTest, ACameraThatWentAwayShowsTheMessageAndKeepsTheCaptureShown) {
    FakeCameraRig rig({{"cam0", "Desk camera"}, {"cam1", "Microscope"}});
    Select(0);
    const std::shared_ptr<CVideoCap> shown = Dialog().GetCapture();
    ASSERT_TRUE(shown);

    // Index -1 means nothing is selected. Pressing select then changes nothing and shows no
    // message.
    Cameras().setCurrentIndex(-1);
    Click(CWebcamDlg::kSelectDeviceId);
    EXPECT_EQ(Dialog().GetCapture(), shown) << "nothing selected: nothing happens";
    EXPECT_TRUE(m_prompt->Texts().empty());

    // The unplugged camera is still listed, so selecting it reaches the "no longer valid" message,
    // and the capture already shown stays.
    rig.Camera(1).SetPlugged(false);
    Select(1);
    EXPECT_EQ(m_prompt->Texts(), std::vector<std::string>{"This device is no longer valid."});
    EXPECT_EQ(Dialog().GetCapture(), shown);

    ASSERT_TRUE(WaitUntil([&] { return rig.Camera(0).IsStreaming(); }));
    Select(0);
    EXPECT_EQ(Dialog().GetCapture(), shown) << "the same camera is shared, not opened again";
    // Reselecting the open path returns the shared capture, so the device is started once only.
    EXPECT_EQ(rig.Camera(0).Starts(), 1);
}

TEST_F(WebcamDlgTest, TheEditorsWebcamCommandOpensTheDialogForItsProjectAndView) {
    FakeCameraRig rig({{"cam0", "Desk camera"}});
    TfrmMainApp* project = nullptr;
    COverlayView* view = nullptr;
    int cameras = -1;
    // OnCommand shows the dialog modally and returns only when it closes. This zero-delay timer
    // runs inside that modal loop, records what the dialog was given, then rejects it. The -1 and
    // null starting values make the checks fail if no dialog was found.
    QTimer::singleShot(0, [&] {
        if (auto* dialog = dynamic_cast<CWebcamDlg*>(QApplication::activeModalWidget())) {
            project = &dialog->GetProject();
            view = &dialog->GetOverlayView();
            cameras = static_cast<QComboBox*>(dialog->GetControl(CWebcamDlg::kCameraListId))->count();
            dialog->reject();
        }
    });
    View().OnCommand(OverlayCommand::kImportWebcamImage);
    EXPECT_EQ(project, m_app.get());
    EXPECT_EQ(view, &View());
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(ProjectIds(), std::vector<uint32_t>{}) << "cancelled: nothing added";
}

} // namespace
} // namespace orv
