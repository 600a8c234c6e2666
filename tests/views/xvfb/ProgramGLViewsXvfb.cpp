// The real program under a desktop's window manager (openbox), its map and 3D view driven with the X
// server's own pointer: a Spectral/Spatial node scanned through the program's commands, the project's
// board shown over its map. On the map the wheel fades the board, a drag zooms to the cells dragged
// over and the right button's menu (the map's own entries) resets the zoom. In the 3D view the wheel
// fades the board's plane, a drag turns the scene, and the right button's menu (the 3D entries) copies
// the picture. The project pane floated and docked back and the view frame maximised and restored,
// with the 3D view's picture on the screen after each; the surface in the clipboard's picture and in
// the report's picture of the map, pixel for pixel as the view draws it.

#include "app/CHalvionApp.h"
#include "app/CMainFrame.h"
#include "app/controls/CCustomListCtrl.h"
#include "app/controls/CCustomTreeCtrl.h"
#include "app/controls/CProjectView.h"
#include "app/panes/CViewContextMenu.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/QDataWriter.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/TypeIds.h"
#include "core/drawing/DrawingRecords.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CPageReportGenerator.h"
#include "dialogs/CSettingsSheetMaker.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportSource.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "tests/app/support/ProgramOnXServer.h"
#include "tests/app/support/ProgramScreens.h"
#include "tests/app/support/ProgramUnderWindowManager.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/OdtDocument.h"
#include "tests/platform/support/HangGuard.h"
#include "tests/platform/support/ScopedEnvironment.h"
#include "tests/views/support/ProgramMapWindow.h"
#include "tests/views/support/ProjectBoardOverlay.h"
#include "tests/views/support/SidePanelsInstalled.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialSidePanel.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/CSpectralSpatialViewFrame.h"
#include "views/spatial/SpatialOverlayFields.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint32_t kBoardId = 5150;
constexpr unsigned int kRightButton = 3;
constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;

// A small board in millimetres: its outline, pads and tracks, so that the map shows it as ink.
const char* const kBoard = "%FSLAX33Y33*%\n%MOMM*%\n"
                           "%ADD10C,0.5*%\n%ADD11C,3.0X1.2*%\n%ADD14C,1.2*%\n"
                           "D10*\nX0Y0D02*\nX280000Y0D01*\nX280000Y220000D01*\nX0Y220000D01*\nX0Y0D01*\n"
                           "D11*\nX30000Y30000D03*\nX60000Y30000D03*\nX90000Y30000D03*\nX120000Y30000D03*\n"
                           "D14*\nX30000Y30000D02*\nX60000Y30000D01*\nX60000Y80000D01*\nX150000Y80000D01*\n"
                           "X90000Y30000D02*\nX90000Y60000D01*\nX200000Y60000D01*\nX200000Y160000D01*\n"
                           "M02*\n";

// The 3D scene's clear colour.
const QColor kSceneGrey(247, 247, 247);

int Distance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The share of pixels of two pictures of one size that differ by more than `tolerance` in a channel.
double ChangedShare(const QImage& first, const QImage& second, int tolerance = 24) {
    if (first.size() != second.size() || first.isNull()) {
        return 1.0;
    }
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    int64_t changed = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            changed += Distance(a.pixel(x, y), b.pixel(x, y)) > tolerance ? 1 : 0;
        }
    }
    return static_cast<double>(changed) / (static_cast<double>(a.width()) * a.height());
}

// What of a 3D picture is the scene's grey, black, and coloured (the surface in the palette).
struct SceneShares {
    double grey = 0.0;
    double black = 0.0;
    double coloured = 0.0;
};
SceneShares Shares(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    SceneShares shares;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor colour(pixels.pixel(x, y));
            shares.grey += Distance(colour.rgb(), kSceneGrey.rgb()) <= 2 ? 1.0 : 0.0;
            shares.black += colour.value() < 16 ? 1.0 : 0.0;
            shares.coloured += colour.saturation() > 100 && colour.value() > 60 ? 1.0 : 0.0;
        }
    }
    const double count = std::max(1.0, static_cast<double>(pixels.width()) * pixels.height());
    return {shares.grey / count, shares.black / count, shares.coloured / count};
}

// The share of the pixels of `frame` (the 3D view's own picture) stretched to `size` (as the map
// draws it, without smoothing) that `picture` shows within `tolerance` from `at`. Compared a sixth
// the size each way: a squeezed frame's one-pixel lines fall on other rows wherever two scalings
// round differently.
double StretchedShare(const QImage& picture, const QImage& frame, QPoint at, QSize size, int tolerance) {
    const QRect shown = QRect(at, size).intersected(picture.rect());
    if (shown.width() < 12 || shown.height() < 12) {
        return 0.0;
    }
    const QImage stretched = frame.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .copy(QRect(QPoint(0, 0), shown.size()));
    const QSize compared = shown.size() / 6;
    return 1.0 - ChangedShare(
                     picture.copy(shown).scaled(compared, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                     stretched.scaled(compared, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), tolerance);
}

// Where `frame` stands stretched inside `picture`: from the top left of the scene's grey there, at
// the size that matches best (the grey may reach past the frame, or a picture end before it does).
// The share of its pixels shown there (StretchedShare); 0 when the picture holds no grey of the scene.
double SurfaceShareIn(const QImage& picture, const QImage& frame, int tolerance = 16) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    // The rows and columns mostly of the scene's grey (a stray pixel of that grey elsewhere, in a
    // header's text say, is not the scene).
    std::vector<int> rows(static_cast<size_t>(pixels.height()), 0);
    std::vector<int> columns(static_cast<size_t>(pixels.width()), 0);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (Distance(pixels.pixel(x, y), kSceneGrey.rgb()) <= 2) {
                ++rows[static_cast<size_t>(y)];
                ++columns[static_cast<size_t>(x)];
            }
        }
    }
    const auto firstAndLast = [](const std::vector<int>& counts, int least) {
        std::pair<int, int> span{-1, -1};
        for (size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] >= least) {
                span.first = span.first < 0 ? static_cast<int>(i) : span.first;
                span.second = static_cast<int>(i);
            }
        }
        return span;
    };
    const auto [top, bottom] = firstAndLast(rows, pixels.width() / 4);
    const auto [left, right] = firstAndLast(columns, pixels.height() / 4);
    const QRect box(QPoint(left, top), QPoint(right, bottom));
    if (top < 0 || left < 0 || box.width() < 20 || box.height() < 20) {
        return 0.0;
    }
    // Coarse steps over widths from four fifths of the grey's to its own and heights from its own to
    // five quarters of it, then each pixel about the best.
    const auto share = [&](QSize size) {
        return StretchedShare(pixels, frame, box.topLeft(), size, tolerance);
    };
    QSize best = box.size();
    double bestShare = 0.0;
    constexpr int kStep = 4;
    for (int width = box.width() * 4 / 5; width <= box.width() + 2; width += kStep) {
        for (int height = box.height(); height <= box.height() * 5 / 4; height += kStep) {
            const double here = share(QSize(width, height));
            if (here > bestShare) {
                bestShare = here;
                best = QSize(width, height);
            }
        }
    }
    const QSize coarse = best;
    for (int dw = -kStep; dw <= kStep; ++dw) {
        for (int dh = -kStep; dh <= kStep; ++dh) {
            bestShare = std::max(bestShare, share(coarse + QSize(dw, dh)));
        }
    }
    return bestShare;
}

class ProgramGLViewsXvfb : public testing::ProgramUnderWindowManagerTest {
protected:
    ProgramGLViewsXvfb() : ProgramUnderWindowManagerTest(WindowManager::Kind::Openbox) {}

    // What the screen shows of the widget.
    static QImage Shown(const QWidget& widget) {
        return testing::GrabScreen()
            .copy(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()))
            .convertToFormat(QImage::Format_RGB32);
    }
    // The pointer put where no view draws anything for it (the main window's status bar), so that no
    // read-out or hover is in the pictures taken.
    void PointerAside(const CMainFrame& frame) {
        const QPoint aside = frame.mapToGlobal(QPoint(frame.width() / 2, frame.height() - 4));
        m_pointer.MoveTo(aside.x(), aside.y());
        EXPECT_TRUE(
            testing::ProcessEventsUntil([&] { return QCursor::pos() == aside; }, orv::test::kHangGuard));
        testing::FlushEvents();
    }
    void MoveTo(const QWidget& widget, QPoint point) {
        const QPoint at = widget.mapToGlobal(point);
        m_pointer.MoveTo(at.x(), at.y());
        EXPECT_TRUE(testing::ProcessEventsUntil([&] { return QCursor::pos() == at; }, orv::test::kHangGuard));
    }
    // A left-button drag from `from` to `to` of the widget, in steps the program sees one by one.
    void Drag(const QWidget& widget, QPoint from, QPoint to) {
        MoveTo(widget, from);
        m_pointer.Press();
        constexpr int kSteps = 8;
        for (int step = 1; step <= kSteps; ++step) {
            MoveTo(widget, from + (to - from) * step / kSteps);
        }
        m_pointer.Release();
        testing::FlushEvents();
    }
    // A notch of the wheel, received by the program as its wheel event.
    void WheelAt(const QWidget& widget, QPoint point, unsigned int button) {
        const testing::ClickOutcome notch =
            testing::ClickThroughServer(m_pointer, widget, point, {}, {}, button);
        EXPECT_TRUE(notch.Done()) << notch.scene;
        testing::FlushEvents();
    }

    // The right button released over `point` of the widget; the menu it opens read (its commands'
    // texts and whether each is enabled) and `command` chosen in it with the left button, as the user
    // chooses. Empty when no menu came.
    struct MenuSeen {
        std::vector<std::string> texts;
        std::vector<uint32_t> enabled;
        std::vector<uint32_t> disabled;
        bool chosen = false;
    };
    MenuSeen RightClickAndChoose(const QWidget& widget, QPoint point, uint32_t command) {
        MoveTo(widget, point);
        MenuSeen seen;
        bool opened = false;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (opened || menu == nullptr || !menu->isVisible()) {
                return;
            }
            opened = true;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                seen.texts.push_back(action->text().toStdString());
                const uint32_t id = CViewTreeMenu::CommandOf(action);
                (action->isEnabled() ? seen.enabled : seen.disabled).push_back(id);
            }
            std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, m_menuShot) << "\n";
            QAction* item = CViewTreeMenu::FindCommand(*menu, command);
            if (item == nullptr || !item->isEnabled()) {
                menu->close();
                return;
            }
            seen.chosen = true;
            const QPointer<QMenu> open(menu);
            const testing::ClickOutcome choice =
                testing::ClickThroughServer(m_pointer, *menu, menu->actionGeometry(item).center(),
                                            [open] { return open == nullptr || !open->isVisible(); });
            EXPECT_TRUE(choice.Done()) << choice.scene;
        });
        watch.start();
        const testing::ClickOutcome rightClick = testing::ClickThroughServer(
            m_pointer, widget, point, [&] { return opened; }, {}, kRightButton);
        EXPECT_TRUE(rightClick.Done()) << rightClick.scene;
        EXPECT_TRUE(testing::ProcessEventsUntil(
            [&] { return opened && QApplication::activePopupWidget() == nullptr; }, orv::test::kHangGuard))
            << "no menu came, or it stayed";
        watch.stop();
        testing::FlushEvents();
        return seen;
    }

    static bool Has(const std::vector<uint32_t>& commands, uint32_t command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
    }

    std::string m_menuShot;
};

TEST_F(ProgramGLViewsXvfb, WheelDragAndMenuActInTheMapAndThe3DViewWhoseSurfaceStaysDrawnAndReachesTheReport) {
    // A desktop opener that takes the report and ends at once.
    const fs::path openerFolder = fs::path(m_driver.GetEnvironment().Root()) / "opener";
    fs::create_directories(openerFolder);
    const fs::path opener = openerFolder / CDesktopOpener::kOpenerProgram;
    std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const test::ScopedEnvironment openerOnPath("PATH",
                                               openerFolder.string() + ":" + (path != nullptr ? path : ""));

    // The option panels under the views, as the program's start installs them.
    const testing::SidePanelsInstalled panels;
    testing::ProgramRun program(m_driver.Options());
    ASSERT_TRUE(program.IsUp());
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(Managed(frame));
    ASSERT_TRUE(BroughtForward(frame));
    QNodeMediator* node =
        program.AddNodeAndScan(TreeCommand::kAddSpectralSpatial, kTypeSpectralSpatialScanNode);
    ASSERT_NE(node, nullptr);
    CSpatialView* map = testing::WaitForShownSpectralSpatialMap(*node);
    ASSERT_NE(map, nullptr);
    auto* views = dynamic_cast<CSpectralSpatialViewFrame*>(node->GetFrame(QFrameClass::SpectralSpatial));
    ASSERT_NE(views, nullptr);

    // The project's board over the scan, shown blended on the map, as the overlay editor leaves it.
    const std::string text = kBoard;
    ImportMemorySource source(text);
    COverlayControl* control =
        testing::AddGerberBoardToProject(source, kBoardId, static_cast<uint32_t>(text.size()));
    ASSERT_NE(control, nullptr);
    CSpectralSpatialScanData& scan = *node->GetCurrentSpectralSpatialScanData();
    CScanAreaRecord& area = scan.m_ScanArea;
    area.m_Variant = 0;
    area.m_OverlayId = kBoardId;
    area.m_Values = {0.0F, 0.0F};
    area.m_Left = control->GetExtentMinimum().x;
    area.m_Top = control->GetExtentMinimum().y;
    area.m_Right = control->GetExtentMaximum().x;
    area.m_Bottom = control->GetExtentMaximum().y;
    QSpatialDisplayOptions* options = node->GetSpatialDisplayOptions();
    ASSERT_NE(options, nullptr);
    options->SetShowsOverlay(true);
    options->SetBlendsOverlay(true);
    map->RedrawView(nullptr, CSpatialView::kRedrawMap);
    ASSERT_TRUE(
        testing::ProcessEventsUntil([&] { return !map->GetPictureRect().isEmpty(); }, orv::test::kHangGuard))
        << "the board is not on the map";
    const auto opacity = [&] {
        return SpatialOverlayFields::Read(scan, node->GetOverlayOptions()).BlendOpacity();
    };
    const QRect mapArea = map->GetMapRect();
    const auto shownMap = [&] { return Shown(*map).copy(mapArea); };

    // The map. The wheel over the board fades it: the stored opacity goes down, and the board's ink
    // on the map changes with it.
    PointerAside(frame);
    const QImage unfaded = shownMap();
    const int32_t opacityBefore = opacity();
    const QRect picture = map->GetPictureRect().intersected(mapArea);
    ASSERT_FALSE(picture.isEmpty());
    WheelAt(*map, picture.center(), kWheelDown);
    WheelAt(*map, picture.center(), kWheelDown);
    // The notches reach the program through the X server: waited for, as a loaded machine delays them.
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return opacity() < opacityBefore; }, orv::test::kHangGuard))
        << "the wheel did not fade the board: " << opacity();
    PointerAside(frame);
    double faded = 0.0;
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            faded = ChangedShare(unfaded, shownMap(), 8);
            return faded > 0.005;
        },
        orv::test::kHangGuard))
        << "the board's ink did not change on the screen: " << faded;
    std::cout << "map: opacity " << opacityBefore << " -> " << opacity() << " by the wheel, " << faded * 100.0
              << "% of the map's pixels changed\n";

    // A drag over the map right after (the read-out rests for a second after a wheel step; a drag
    // does not) zooms to the cells dragged over: bigger cells, another picture.
    const QImage whole = shownMap();
    const float cellBefore = map->GetCellSize();
    const QPoint from = mapArea.topLeft() + QPoint(mapArea.width() / 8, mapArea.height() / 8);
    const QPoint to = mapArea.topLeft() + QPoint(mapArea.width() / 2, mapArea.height() / 2);
    Drag(*map, from, to);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return map->IsZoomed(); }, orv::test::kHangGuard))
        << "the drag did not zoom";
    PointerAside(frame);
    double zoomChanged = 0.0;
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            zoomChanged = ChangedShare(whole, shownMap());
            return map->GetCellSize() > cellBefore * 1.5F && zoomChanged > 0.2;
        },
        orv::test::kHangGuard))
        << "cell " << cellBefore << " -> " << map->GetCellSize() << ", " << zoomChanged * 100.0
        << "% changed";
    std::cout << "map: the drag zoomed to rows/columns " << ::testing::PrintToString(map->GetZoomWindow())
              << ", the cell " << cellBefore << " -> " << map->GetCellSize() << " pixels, "
              << zoomChanged * 100.0 << "% of the map's pixels changed\n";
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-gl-views-map-zoomed.png")
              << "\n";

    // The right button's menu on the map: the map's entries, Reset Zoom offered while zoomed; chosen,
    // it shows the whole grid again as before the drag.
    m_menuShot = "program-gl-views-map-menu.png";
    const MenuSeen mapMenu = RightClickAndChoose(*map, mapArea.center(), SpatialCommand::kResetZoom);
    std::cout << "map menu: " << ::testing::PrintToString(mapMenu.texts) << "\n";
    EXPECT_TRUE(mapMenu.chosen);
    EXPECT_TRUE(Has(mapMenu.enabled, SpatialCommand::kPreviousZoom));
    EXPECT_TRUE(Has(mapMenu.enabled, SpatialCommand::kCopyImage));
    EXPECT_TRUE(Has(mapMenu.enabled, SpatialCommand::kMultiCellsSelect));
    EXPECT_FALSE(Has(mapMenu.enabled, ViewCommand::kResetZoom)) << "the spectral view's entries";
    EXPECT_FALSE(map->IsZoomed());
    PointerAside(frame);
    double backToWhole = 1.0;
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            backToWhole = ChangedShare(whole, shownMap());
            return backToWhole < 0.01;
        },
        orv::test::kHangGuard))
        << backToWhole * 100.0 << "% differ from the map before the zoom";

    // The 3D view, from its box in the side panel.
    auto* panel = dynamic_cast<CSpatialSidePanel*>(map->GetFormView());
    ASSERT_NE(panel, nullptr);
    QWidget* box = panel->GetControl(CSpatialSidePanel::kView3D);
    ASSERT_TRUE(box != nullptr && box->isVisible());
    ClearNotices(frame);
    ClickAt(*box, QPoint(8, box->height() / 2), [&] { return map->Is3DShown(); });
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] {
            return map->Is3DShown() && map->Get3DView() != nullptr && map->Get3DView()->GetFrameCount() > 0;
        },
        orv::test::kHangGuard));
    C3DSpatialView& surface = *map->Get3DView();
    ASSERT_TRUE(surface.HasContext());
    // The screen shows the scene the view rendered: grey around, the surface in colour, no black.
    const auto drawnOnScreen = [&](double& same) {
        PointerAside(frame);
        return testing::ProcessEventsUntil(
            [&] {
                const QImage frameNow = surface.GrabFrame();
                same = 1.0 - ChangedShare(Shown(surface), frameNow, 8);
                const SceneShares shares = Shares(frameNow);
                return same > 0.98 && shares.grey > 0.2 && shares.coloured > 0.005 && shares.black < 0.01;
            },
            orv::test::kHangGuard);
    };
    double same = 0.0;
    ASSERT_TRUE(drawnOnScreen(same)) << same * 100.0 << "% of the 3D view's frame on the screen";
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-gl-views-3d.png") << "\n";

    // The wheel over the 3D view fades the board's plane: its opacity a step a notch, another picture.
    const QPoint centre(surface.width() / 2, surface.height() / 2);
    PointerAside(frame);
    const QImage planeBefore = Shown(surface);
    const int32_t planeOpacity = surface.GetPlaneOpacity();
    WheelAt(surface, centre, kWheelUp);
    WheelAt(surface, centre, kWheelUp);
    WheelAt(surface, centre, kWheelUp);
    const int32_t planeExpected = std::min(planeOpacity + 3, 100);
    EXPECT_TRUE(testing::ProcessEventsUntil([&] { return surface.GetPlaneOpacity() == planeExpected; },
                                            orv::test::kHangGuard))
        << "plane opacity " << surface.GetPlaneOpacity() << ", expected " << planeExpected;
    PointerAside(frame);
    double planeChanged = 0.0;
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            planeChanged = ChangedShare(planeBefore, Shown(surface), 2);
            return planeChanged > 0.005;
        },
        orv::test::kHangGuard))
        << planeChanged * 100.0 << "% changed";
    std::cout << "3D: plane opacity " << planeOpacity << " -> " << surface.GetPlaneOpacity()
              << " by the wheel, " << planeChanged * 100.0 << "% of the view's pixels changed\n";

    // A drag turns the scene: another rotation, another picture, still the scene's.
    const QImage unturned = Shown(surface);
    const int32_t framesBeforeDrag = surface.GetFrameCount();
    Drag(surface, centre, centre + QPoint(surface.width() / 5, surface.height() / 8));
    double turned = 0.0;
    PointerAside(frame);
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            turned = ChangedShare(unturned, Shown(surface));
            return turned > 0.05;
        },
        orv::test::kHangGuard))
        << turned * 100.0 << "% changed";
    EXPECT_GT(surface.GetFrameCount(), framesBeforeDrag);
    ASSERT_TRUE(drawnOnScreen(same)) << same * 100.0 << "% of the turned frame on the screen";
    std::cout << "3D: the drag turned the scene: " << turned * 100.0 << "% of the view's pixels changed, "
              << surface.GetFrameCount() - framesBeforeDrag << " frames\n";
    std::cout << "screenshot: " << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-gl-views-3d-turned.png")
              << "\n";

    // The right button's menu in the 3D view: the 3D entries (no zoom, no cell choice); Copy Image
    // puts the map with the surface on the clipboard.
    QGuiApplication::clipboard()->clear();
    m_menuShot = "program-gl-views-3d-menu.png";
    const MenuSeen menu3D = RightClickAndChoose(surface, centre, SpatialCommand::kCopyImage);
    std::cout << "3D menu: " << ::testing::PrintToString(menu3D.texts) << "\n";
    EXPECT_TRUE(menu3D.chosen);
    EXPECT_FALSE(Has(menu3D.enabled, SpatialCommand::kResetZoom) ||
                 Has(menu3D.disabled, SpatialCommand::kResetZoom));
    EXPECT_FALSE(Has(menu3D.enabled, SpatialCommand::kMultiCellsSelect));
    EXPECT_TRUE(Has(menu3D.enabled, SpatialCommand::kExportSpatialData));
    QImage copied;
    EXPECT_TRUE(testing::ProcessEventsUntil(
        [&] {
            copied = QGuiApplication::clipboard()->image();
            return !copied.isNull();
        },
        orv::test::kHangGuard));
    const double inCopy = SurfaceShareIn(copied, surface.GrabFrame());
    EXPECT_GT(inCopy, 0.95) << "the clipboard's picture holds the surface";
    const std::string copyShot = std::string(ORV_SCREENSHOT_DIR) + "/program-gl-views-3d-copied.png";
    EXPECT_TRUE(copied.save(QString::fromStdString(copyShot)));
    std::cout << "3D: Copy Image holds the surface: " << inCopy * 100.0
              << "% of the frame's pixels; screenshot: " << copyShot << "\n";

    // The project pane floated and docked back by its float button, and the view frame maximised and
    // restored by its caption's buttons: the 3D view's picture is on the screen after each.
    CProjectView& pane = *program.Project()->GetProjectPane();
    auto* floatButton = pane.findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"));
    ASSERT_NE(floatButton, nullptr);
    QMdiSubWindow& viewWindow = *views->GetWindow();
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> done;
    };
    std::vector<Step> steps = {
        {"the project pane floated",
         [&] { ClickAt(*floatButton, floatButton->rect().center(), [&] { return pane.isFloating(); }); },
         [&] { return pane.isFloating() && Managed(pane); }},
        {"the project pane docked back",
         [&] { ClickAt(*floatButton, floatButton->rect().center(), [&] { return !pane.isFloating(); }); },
         [&] { return !pane.isFloating(); }},
    };
    // The view frame's restore button when maximised, its maximise button when not.
    const bool maximised = viewWindow.isMaximized();
    const auto toggleFrame = [&] {
        QStyleOptionTitleBar caption;
        caption.initFrom(&viewWindow);
        caption.titleBarFlags = viewWindow.windowFlags();
        caption.titleBarState = viewWindow.windowState();
        caption.subControls = QStyle::SC_All;
        caption.rect =
            QRect(0, 0, viewWindow.width(),
                  viewWindow.style()->pixelMetric(QStyle::PM_TitleBarHeight, &caption, &viewWindow));
        const bool wasMaximised = viewWindow.isMaximized();
        const QStyle::SubControl button =
            wasMaximised ? QStyle::SC_TitleBarNormalButton : QStyle::SC_TitleBarMaxButton;
        ClickAt(
            viewWindow,
            viewWindow.style()->subControlRect(QStyle::CC_TitleBar, &caption, button, &viewWindow).center(),
            [&] { return viewWindow.isMaximized() != wasMaximised; });
    };
    steps.push_back({maximised ? "the view frame restored" : "the view frame maximised", toggleFrame,
                     [&] { return viewWindow.isMaximized() != maximised; }});
    steps.push_back({maximised ? "the view frame maximised again" : "the view frame restored again",
                     toggleFrame, [&] { return viewWindow.isMaximized() == maximised; }});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(testing::ProcessEventsUntil(step.done, orv::test::kHangGuard));
        EXPECT_TRUE(drawnOnScreen(same)) << same * 100.0 << "% of the 3D view's frame on the screen";
        const SceneShares shares = Shares(Shown(surface));
        std::cout << step.what << ": the 3D view " << surface.width() << "x" << surface.height()
                  << " on the screen, " << same * 100.0 << "% its frame, " << shares.grey * 100.0
                  << "% grey, " << shares.coloured * 100.0 << "% coloured, " << shares.black * 100.0
                  << "% black\n";
        if (std::string(step.what) == "the project pane floated") {
            std::cout << "screenshot: "
                      << testing::SaveScreen(ORV_SCREENSHOT_DIR, "program-gl-views-pane-floated.png") << "\n";
        }
    }

    // The report: its picture of the map holds the surface as the view draws it.
    CSettingsSheetMaker::Install();
    const testing::ProgramRun::ReportSheet sheet = program.OpenNewReportSheet();
    ASSERT_NE(sheet.node, nullptr);
    CPageReportGenerator* page = sheet.page;
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return page->GetGenerateButton().isVisible(); },
                                            orv::test::kHangGuard));
    // The node ticked in the sheet's tree, then its scan in the list, with the pointer.
    CCustomTreeCtrl& reportTree = page->GetTree();
    QTreeWidgetItem* nodeItem = page->FindTreeItem(node);
    ASSERT_NE(nodeItem, nullptr);
    reportTree.scrollToItem(nodeItem);
    ClickAt(*reportTree.viewport(),
            CPageReportGenerator::ItemPartRect(reportTree, *nodeItem, QStyle::SE_ItemViewItemCheckIndicator)
                .center(),
            [&] { return nodeItem->checkState(0) == Qt::Checked; });
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] { return nodeItem->checkState(0) == Qt::Checked && page->GetList().topLevelItemCount() > 0; },
        orv::test::kHangGuard));
    CCustomListCtrl& scans = page->GetList();
    QTreeWidgetItem* scanRow = scans.topLevelItem(0);
    ClickAt(
        *scans.viewport(),
        CPageReportGenerator::ItemPartRect(scans, *scanRow, QStyle::SE_ItemViewItemCheckIndicator).center(),
        [&] { return scanRow->checkState(0) == Qt::Checked; });
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return scanRow->checkState(0) == Qt::Checked; },
                                            orv::test::kHangGuard));
    const std::string mark = "The report was written to '";
    ClickAt(page->GetGenerateButton(), page->GetGenerateButton().rect().center());
    std::string written;
    ASSERT_TRUE(testing::ProcessEventsUntil(
        [&] {
            const std::string log = m_driver.GetEnvironment().LogText();
            const size_t at = log.rfind(mark);
            if (at == std::string::npos) {
                return false;
            }
            const size_t begin = at + mark.size();
            written = log.substr(begin, log.find("'.", begin) - begin);
            return true;
        },
        orv::test::kHangGuard))
        << "no report written";
    const std::optional<testing::OdtDocument> document = testing::OdtDocument::Read(written);
    ASSERT_TRUE(document.has_value()) << written;
    const QImage frameNow = surface.GrabFrame();
    double best = 0.0;
    QImage mapPicture;
    for (const QImage& reported : document->Pictures()) {
        const double share = SurfaceShareIn(reported, frameNow);
        if (share > best) {
            best = share;
            mapPicture = reported;
        }
    }
    EXPECT_GT(best, 0.95) << "the report's picture of the map holds the surface: "
                          << document->Text().toStdString();
    if (!mapPicture.isNull()) {
        const std::string shot = std::string(ORV_SCREENSHOT_DIR) + "/program-gl-views-report-map.png";
        EXPECT_TRUE(mapPicture.save(QString::fromStdString(shot)));
        std::cout << "report picture " << mapPicture.width() << "x" << mapPicture.height() << ": "
                  << best * 100.0 << "% of the 3D frame's pixels; screenshot: " << shot << "\n";
    }
    EXPECT_TRUE(m_driver.GetEnvironment().GetPrompt().Requests().empty())
        << ::testing::PrintToString(m_driver.GetEnvironment().GetPrompt().Texts());
    EXPECT_EQ(program.Close(), 0);
}

} // namespace
} // namespace orv
