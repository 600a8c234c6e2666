// The real program on a real X server (Xvfb): Gerber files whose clear tracks and negative image the
// overlay must show clear (showing the map beneath), imported through the editor of a scanned map as a user
// imports them, on the screen beside gerbv's own picture of them and on the map once applied; and the
// editor's imports of a long board and of a file too large for any picture, each answering while it works:
// the board's progress dialog on the screen ends the import at its Cancel.

#include "app/controls/CProjectView.h"
#include "core/TypeIds.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayImportFileChooser.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayView.h"
#include "overlay/COverlayViewFrame.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/AcceptanceDriver.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/views/support/ChosenImportFile.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/SeededSweeps.h"
#include "views/spatial/CSpatialView.h"

#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

namespace orv {
namespace {

using namespace std::chrono_literals;

// The first seed of the placeholder analyser's sweeps under the map.
constexpr uint32_t kMapSeed = 7;

class ProgramOverlayImportXvfb : public testing::ProgramOnXServerTest {
protected:
    void SetUp() override {
        testing::ProgramOnXServerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_previous = COverlayImportFileChooser::Install(m_chooser);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        if (m_previous) {
            COverlayImportFileChooser::Install(m_previous);
        }
        std::filesystem::remove_all(m_folder);
        testing::ProgramOnXServerTest::TearDown();
    }

    // The program started, a Spectral/Spatial node scanned and its map's overlay editor open.
    COverlayViewFrame* StartWithEditorOfMap(CHalvionApp& app) {
        CChildFrame* project = testing::StartWithMaximisedProject(app);
        if (project == nullptr) {
            return nullptr;
        }
        QNodeMediator* node =
            testing::AddNodeAndScan(*app.GetMainFrame(), *project->GetProjectPane()->GetTree(),
                                    TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode);
        m_map = node != nullptr ? testing::WaitForShownSpectralSpatialMap(*node) : nullptr;
        if (m_map == nullptr) {
            return nullptr;
        }
        return testing::OpenEditorOfMap(*m_map);
    }

    // The file imported through the editor's Import command and shown.
    uint32_t ImportShown(COverlayView& editor, const std::string& path) {
        m_chooser->Choose(path);
        editor.OnCommand(OverlayCommand::kImport);
        const uint32_t imported = editor.GetSelectedOverlayId();
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] { return !editor.IsDrawingRenderPending() && !editor.GetRenderedDrawing().isNull(); }));
        testing::FlushEvents();
        return imported;
    }

    std::shared_ptr<testing::ChosenImportFile> m_chooser = std::make_shared<testing::ChosenImportFile>();
    std::shared_ptr<COverlayImportFileChooser> m_previous;
    // A folder of this test alone, made unguessable (no other local user can place a link or a pipe
    // there beforehand), removed with the test.
    const test::PlatTestFolder m_ownFolder;
    const std::filesystem::path m_folder = m_ownFolder.Path();
    CSpatialView* m_map = nullptr;
};

bool Dark(QRgb pixel) {
    return qGray(pixel) < 60;
}

// gerbv's picture of the drawing's extent at the size the editor shows it.
QImage GerbvPicture(const std::string& file, const COverlayControl& control, const QSize& size,
                    const std::string& png) {
    const double left = control.GetExtentMinimum().x / 254.0;
    const double bottom = control.GetExtentMinimum().y / 254.0;
    const double width = (control.GetExtentMaximum().x - control.GetExtentMinimum().x) / 254.0;
    const double height = (control.GetExtentMaximum().y - control.GetExtentMinimum().y) / 254.0;
    char command[1024];
    std::snprintf(command, sizeof command,
                  "gerbv --export=png --border=0 --dpi=%.4f --origin=%.6fx%.6f --window_inch=%.6fx%.6f "
                  "--foreground=#000000FF --background=#FFFFFF --output='%s' '%s' >/dev/null 2>&1",
                  4.0 * size.width() / width, left, bottom, width, height, png.c_str(), file.c_str());
    if (std::system(command) != 0) {
        return {};
    }
    return QImage(QString::fromStdString(png))
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Where the screen and gerbv agree, judged against `beneath`, the same part of the screen before the
// overlay was laid over it: the share of the pixels the overlay changed that are dark within two
// pixels of gerbv's dark, and the share of gerbv's clear pixels where the screen shows what lies
// beneath within a pixel. Whatever lies beneath (a dark heat-map cell as much as the grid's white) a
// clear part shows it unchanged, and a clear part drawn in any colour does not.
struct Agreement {
    double drawnDarkOnGerbvDark = 0.0;
    double gerbvClearShowsBeneath = 0.0;
    // The share of gerbv's clear pixels with dark beneath them (for the record: what the screen shows
    // there is dark and still right).
    double gerbvClearOverDark = 0.0;
};
Agreement Agree(const QImage& screen, const QImage& beneath, const QImage& gerbv) {
    auto drawn = [&](int x, int y) { return screen.pixel(x, y) != beneath.pixel(x, y); };
    auto within = [](const QImage& image, int x, int y, int reach, const auto& holds) {
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                if (image.valid(x + dx, y + dy) && holds(x + dx, y + dy)) {
                    return true;
                }
            }
        }
        return false;
    };
    auto gerbvDark = [&](int x, int y) { return Dark(gerbv.pixel(x, y)); };
    auto showsBeneath = [&](int x, int y) { return !drawn(x, y); };
    int64_t changed = 0;
    int64_t darkOnDark = 0;
    int64_t clear = 0;
    int64_t clearShowsBeneath = 0;
    int64_t clearOverDark = 0;
    for (int y = 2; y < screen.height() - 2; ++y) {
        for (int x = 2; x < screen.width() - 2; ++x) {
            if (drawn(x, y)) {
                ++changed;
                darkOnDark += Dark(screen.pixel(x, y)) && within(gerbv, x, y, 2, gerbvDark) ? 1 : 0;
            }
            if (qGray(gerbv.pixel(x, y)) > 200) {
                ++clear;
                clearShowsBeneath += within(screen, x, y, 1, showsBeneath) ? 1 : 0;
                clearOverDark += Dark(beneath.pixel(x, y)) ? 1 : 0;
            }
        }
    }
    auto share = [](int64_t part, int64_t whole) {
        return whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    };
    return {share(darkOnDark, changed), share(clearShowsBeneath, clear), share(clearOverDark, clear)};
}

// A track in a negative image, tracks in clear polarity over a pad: imported through the editor, they
// show on the screen what lies beneath them (the grid and the map's heat map) where gerbv leaves them
// clear, and the map shows them so once applied. The placeholder analyser's sweeps are seeded, so the
// heat map beneath is the same in every run.
TEST_F(ProgramOverlayImportXvfb, ClearTracksAndANegativeImageAreShownClear) {
    if (std::system("command -v gerbv >/dev/null 2>&1") != 0) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "gerbv is needed in CI";
        }
        GTEST_SKIP() << "gerbv is not installed";
    }
    CHalvionApp app({"-NoSA"}, testing::WithSeededSweeps(m_driver.Options(), kMapSeed));
    COverlayViewFrame* frame = StartWithEditorOfMap(app);
    ASSERT_NE(frame, nullptr);
    COverlayView& editor = *frame->GetOverlayView();

    // What lies beneath any overlay: the editor's area with none laid over it, once the screen shows
    // the grid and heat map the editor paints there.
    ASSERT_EQ(editor.GetSelectedOverlayId(), 0U);
    auto screenOf = [&](const QRect& rect) {
        return testing::GrabScreen()
            .copy(QRect(editor.mapToGlobal(rect.topLeft()), rect.size()))
            .convertToFormat(QImage::Format_RGB32);
    };
    QRect area;
    QImage working;
    QImage beneathArea;
    ASSERT_TRUE(testing::ProcessEventsUntil([&] {
        // Read again each time: a layout still to come paints them anew.
        area = editor.GetAreaRect();
        working = editor.GetWorking().convertToFormat(QImage::Format_RGB32);
        beneathArea = screenOf(area);
        return !working.isNull() && beneathArea == working;
    })) << "the screen never showed the editor's grid and heat map";

    for (const char* name : {"negative_crosshair", "clear_tracks"}) {
        SCOPED_TRACE(name);
        const std::string file = std::string(ORV_VIEWER_TEST_DATA) + "/" + name + ".gbr";
        const uint32_t imported = ImportShown(editor, file);
        ASSERT_NE(imported, 0U);
        std::cout << "screenshot: "
                  << testing::SaveScreen(ORV_SCREENSHOT_DIR, std::string("program-overlay-") + name + ".png")
                  << "\n";
        // The import laid the drawing over the same grid and heat map.
        ASSERT_EQ(editor.GetAreaRect(), area);
        ASSERT_TRUE(editor.GetWorking().convertToFormat(QImage::Format_RGB32) == working);
        const QRect picture = editor.GetPictureRect();
        const QRect shown = picture.intersected(area);
        ASSERT_GT(shown.width(), 40);
        ASSERT_GT(shown.height(), 40);
        const QImage screen = screenOf(shown);
        const QImage beneath = beneathArea.copy(QRect(shown.topLeft() - area.topLeft(), shown.size()));
        const COverlayControl* control =
            TfrmMainApp::GetCurrentProjectContainer()->FindOverlayControl(imported);
        ASSERT_NE(control, nullptr);
        const QImage gerbv = GerbvPicture(file, *control, picture.size(),
                                          std::string(ORV_SCREENSHOT_DIR) + "/gerbv-" + name + ".png")
                                 .copy(QRect(shown.topLeft() - picture.topLeft(), shown.size()));
        ASSERT_FALSE(gerbv.isNull());
        // For a look: the editor's screen, what lies beneath it, gerbv's picture.
        QImage beside(screen.width() * 3 + 20, screen.height(), QImage::Format_RGB32);
        beside.fill(Qt::white);
        {
            QPainter painter(&beside);
            painter.drawImage(0, 0, screen);
            painter.drawImage(screen.width() + 10, 0, beneath);
            painter.drawImage(2 * (screen.width() + 10), 0, gerbv);
        }
        beside.save(QString::fromStdString(std::string(ORV_SCREENSHOT_DIR) + "/editor-beside-gerbv-" + name +
                                           ".png"));
        const Agreement agreement = Agree(screen, beneath, gerbv);
        std::cout << name << ": the editor's drawn pixels dark on gerbv's dark "
                  << 100.0 * agreement.drawnDarkOnGerbvDark << " %, gerbv's clear showing what lies beneath "
                  << 100.0 * agreement.gerbvClearShowsBeneath << " % (dark beneath "
                  << 100.0 * agreement.gerbvClearOverDark << " % of it)\n";
        EXPECT_GE(agreement.drawnDarkOnGerbvDark, 0.97);
        EXPECT_GE(agreement.gerbvClearShowsBeneath, 0.97);
    }

    // The negative image applied to the map: its crosshair is see-through on the map's board layer,
    // the ground about it dark.
    const uint32_t negative =
        ImportShown(editor, std::string(ORV_VIEWER_TEST_DATA) + "/negative_crosshair.gbr");
    ASSERT_NE(negative, 0U);
    const int32_t builds = m_map->GetMapBuildCount();
    QTest::mouseClick(editor.GetButton(COverlayView::kApplyId), Qt::LeftButton);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return m_map->GetMapBuildCount() > builds; },
                                            orv::test::kHangGuard));
    testing::FlushEvents();
    const QImage& layer = m_map->GetOverlayLayer();
    QRect ground;
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            if (Dark(layer.pixel(x, y))) {
                ground |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_GT(ground.width(), 20);
    const int across = ground.center().x();
    int clearOnArm = 0;
    int darkBeside = 0;
    int rows = 0;
    for (int y = ground.top() + ground.height() / 8; y < ground.center().y() - ground.height() / 8; ++y) {
        ++rows;
        clearOnArm += Dark(layer.pixel(across, y)) ? 0 : 1;
        darkBeside += Dark(layer.pixel(ground.left() + ground.width() / 4, y)) ? 1 : 0;
    }
    EXPECT_EQ(clearOnArm, rows);
    EXPECT_EQ(darkBeside, rows);
    // The map with the editor closed.
    QPointer<COverlayViewFrame> closing(frame);
    frame->close();
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return closing.isNull() || !closing->isVisible(); },
                                            orv::test::kHangGuard));
    testing::FlushEvents();
    std::cout << "screenshot: "
              << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-overlay-negative-on-map.png") << "\n";
}

// A long board's import shows its progress on the screen while the window answers, and ends at the
// dialog's Cancel, adding nothing; a gigabyte named as a picture is refused by its size, unread.
TEST_F(ProgramOverlayImportXvfb, ImportsAnswerWhileTheyWorkAndEndAtCancel) {
    CHalvionApp app({"-NoSA"}, m_driver.Options());
    COverlayViewFrame* frame = StartWithEditorOfMap(app);
    ASSERT_NE(frame, nullptr);
    COverlayView& editor = *frame->GetOverlayView();
    TfrmMainApp* container = TfrmMainApp::GetCurrentProjectContainer();
    ASSERT_NE(container, nullptr);
    const size_t overlays = container->GetOverlayControls().GetControls().size();
    const size_t asked = m_driver.GetEnvironment().GetPrompt().Requests().size();

    // Tracks with long comments between them: 200 MB that stays within what a drawing may hold.
    const std::string board = (m_folder / "long.gbr").string();
    {
        std::string block;
        for (int i = 0; block.size() < (size_t{1} << 20U); ++i) {
            block += "X" + std::to_string(i % 30000) + "Y" + std::to_string(i % 20000) + "D01*G04 " +
                     std::string(180, 'c') + "*\n";
        }
        std::ofstream out(board, std::ios::binary);
        out << "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*\n";
        for (int i = 0; i < 200; ++i) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    // The import runs its own event loop: the user's steps come from the window thread's timer, as
    // the user's clicks come while it runs. The ticks it handles while the conversion runs show the
    // window answering (a conversion on the window thread would hold them back until its end).
    int ticksBeforeCancel = 0;
    bool pressedCancel = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (pressedCancel) {
            return;
        }
        ++ticksBeforeCancel;
        for (auto* dialog : editor.findChildren<QProgressDialog*>()) {
            if (pressedCancel || dialog->labelText() != COverlayImport::kProgressText ||
                !dialog->isVisible() || dialog->value() <= 0) {
                continue;
            }
            // Pressed once the screen shows the dialog as it paints itself.
            const QImage painted = dialog->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QImage screen = testing::GrabScreen()
                                      .copy(QRect(dialog->mapToGlobal(QPoint(0, 0)), dialog->size()))
                                      .convertToFormat(QImage::Format_RGB32);
            int64_t same = 0;
            for (int y = 0; y < std::min(painted.height(), screen.height()); ++y) {
                for (int x = 0; x < std::min(painted.width(), screen.width()); ++x) {
                    same += painted.pixel(x, y) == screen.pixel(x, y) ? 1 : 0;
                }
            }
            if (same > static_cast<int64_t>(painted.width()) * painted.height() * 9 / 10) {
                std::cout << "screenshot: "
                          << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-overlay-import-progress.png")
                          << "\n";
                pressedCancel = true;
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        }
    });
    m_chooser->Choose(board);
    user.start();
    editor.OnCommand(OverlayCommand::kImport);
    user.stop();
    // The dialog showed its progress, painted, and took the Cancel while the conversion ran; the
    // cancelled conversion added nothing.
    ASSERT_TRUE(pressedCancel) << "the window answered " << ticksBeforeCancel << " ticks";
    EXPECT_GE(ticksBeforeCancel, 2);
    EXPECT_EQ(container->GetOverlayControls().GetControls().size(), overlays);

    // A gigabyte named as a picture (sparse: no disk is used), refused by its size before it is read.
    const std::string huge = (m_folder / "huge.jpg").string();
    std::ofstream(huge, std::ios::binary) << "\xFF\xD8\xFF\xE0";
    std::filesystem::resize_file(huge, 1000ULL * 1000ULL * 1000ULL);
    m_chooser->Choose(huge);
    editor.OnCommand(OverlayCommand::kImport);
    EXPECT_EQ(container->GetOverlayControls().GetControls().size(), overlays);
    const std::vector<PromptRequest> requests = m_driver.GetEnvironment().GetPrompt().Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    EXPECT_EQ(requests.back().text, COverlayUtility::TooLargeFileText(1000ULL * 1000ULL * 1000ULL));
    frame->close();
}

} // namespace
} // namespace orv
