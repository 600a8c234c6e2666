/*
 * Drives the overlay editor through the fixture's view as a user would, by wheel, arrow keys,
 * mouse drags, the right-button menu and its commands, and checks the placement, the rendered
 * pictures, the project's overlays and what the owner is handed. Each test adds its overlays
 * before Open(), then selects one and lets it paint. SelectAndPaint greys Apply again, so each
 * later check shows whether that step enabled Apply itself. Imports go through a file chooser
 * installed for the fixture's life that answers from a queue the test fills, so Import() takes the
 * menu's own import path with no dialog. The helpers write files into a per-test temporary folder
 * and compare renderings by their dark pixels, allowing two pixels of play.
 */
#include "core/QDataWriter.h"
#include "core/drawing/DrawingRecords.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayImportFileChooser.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportSource.h"
#include "tests/overlay/support/OverlayEditorFixture.h"
#include "tests/views/support/MenuItems.h"

#include <QBuffer>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <sys/resource.h>

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orv {
namespace {

using overlay_test::Box;
using overlay_test::OverlayEditorTest;
using overlay_test::Point;
using overlay_test::TestOwner;

// The small hand-written drawings of the importer tests.
std::string DataFile(const char* name) {
    return std::string(ORV_DRAWING_TEST_DATA) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes exactly as stored, so they compare equal to a stored picture or
    // a blob; a file that cannot be opened yields an empty string and raises no error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Truncates, so a file left under the same name by an earlier run of the test is replaced
    // whole rather than partly overwritten.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PictureBytes(QSize size, const char* format) {
    // Encodes a plain green picture into memory in the given format; a failed save is recorded as
    // a test failure, but the bytes written so far, possibly none, are still returned.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format));
    return bytes.toStdString();
}

// A small JPEG whose frame header says `size`: its size is read before any pixel is, as a real one's.
std::string JpegClaimingSize(QSize size) {
    // Starts from a real 16 x 16 JPEG, so everything but the claimed size is well formed.
    std::string jpeg = PictureBytes(QSize(16, 16), "jpg");
    // The first FF C0 pair is taken as the frame header; the size bytes are counted from it.
    const size_t frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    // Marker, length, precision, then the height and the width, big-endian.
    jpeg[frame + 5] = static_cast<char>(size.height() >> 8);
    jpeg[frame + 6] = static_cast<char>(size.height() & 0xFF);
    jpeg[frame + 7] = static_cast<char>(size.width() >> 8);
    jpeg[frame + 8] = static_cast<char>(size.width() & 0xFF);
    // Example: for 20000 x 20000 the height and the width are each 0x4E20, so each is written as
    // 0x4E and then 0x20.
    return jpeg;
}

// Both overloads turn a drawing into its byte records, so a list built by the test and a view held
// by the editor compare with one EXPECT_EQ.
std::vector<uint8_t> Records(const DrawList& drawing) {
    return fake::WrittenRecords(drawing.Head());
}
std::vector<uint8_t> Records(const DrawRecordView& drawing) {
    return OverlayDrawingRecordsOf(drawing);
}

// Names the files the test chooses, one per import, and keeps what it was asked.
class NamedFileChooser : public COverlayImportFileChooser {
public:
    // The request is kept before the queue is looked at, so a test can check the title and filters
    // even of a cancelled import; with the queue empty it answers nullopt, and the import then
    // does nothing, as the last step of the import test shows.
    std::optional<std::string> ChooseOpenFile(const COverlayImportFileRequest& request, QWidget*) override {
        requests.push_back(request);
        if (files.empty()) {
            return std::nullopt;
        }
        // Names are handed out first in, first out, one per chooser call.
        std::optional<std::string> file = files.front();
        files.pop_front();
        return file;
    }
    // Filled by Import(), one name per import; each call takes one from the front.
    std::deque<std::optional<std::string>> files;
    // Every request the chooser got, in order, including those it answered with nothing.
    std::vector<COverlayImportFileRequest> requests;
};

// Near-black pixels of a rendered drawing (white holes are see-through).
std::vector<QPoint> DarkPixels(const QImage& image) {
    std::vector<QPoint> dark;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only opaque, near-black pixels count: the transparent background, white holes and
            // anti-aliased grey edges lighter than 100 all fall out.
            if (qAlpha(pixel) > 128 && qGray(pixel) < 100) {
                dark.emplace_back(x, y);
            }
        }
    }
    return dark;
}

// The share of the dark pixels of `a` with no dark pixel of `b` within two pixels (the turned and
// the plain rendering round their edges apart by a pixel).
double UnmatchedShare(const QImage& a, const QImage& b) {
    const std::vector<QPoint> dark = DarkPixels(a);
    // An empty `a` counts as wholly unmatched, so a rendering that shows nothing can never pass a
    // check that its share is small.
    if (dark.empty()) {
        return 1.0;
    }
    // Converted once, so every pixel read below has a real alpha whatever format `b` came in.
    const QImage gray = b.convertToFormat(QImage::Format_ARGB32);
    size_t unmatched = 0;
    for (const QPoint& p : dark) {
        bool found = false;
        // Searches the 5 x 5 square around the pixel and stops at the first dark one; neighbours
        // outside `b` are skipped.
        for (int dy = -2; dy <= 2 && !found; ++dy) {
            for (int dx = -2; dx <= 2 && !found; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                if (gray.rect().contains(q)) {
                    const QRgb pixel = gray.pixel(q);
                    found = qAlpha(pixel) > 128 && qGray(pixel) < 100;
                }
            }
        }
        unmatched += found ? 0 : 1;
    }
    // Example: 1000 dark pixels of which 15 find nothing near give 0.015, under the 0.02 the turn
    // and mirror test allows.
    return static_cast<double>(unmatched) / static_cast<double>(dark.size());
}

// An "F" with a round pad at its foot: no turn or mirror of it looks like another.
DrawList FShape() {
    // The bar along y = 0 is 1000 long, the bar at y = 400 is 600 and the stem rises to 800, so
    // the drawing is wider than high and a quarter turn changes the picture's shape; the pad near
    // the stem's top tells one end from the other.
    DrawList list;
    Point(list, draw_kind::kMoveTo, 0, 0);
    Point(list, draw_kind::kLineTo, 1000, 0);
    Point(list, draw_kind::kMoveTo, 0, 0);
    Point(list, draw_kind::kLineTo, 0, 800);
    Point(list, draw_kind::kMoveTo, 0, 400);
    Point(list, draw_kind::kLineTo, 600, 400);
    auto* pad = list.Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
    pad->m_x = 100;
    pad->m_y = 700;
    pad->m_paramCount = 1;
    pad->m_diameter = 150;
    return list;
}

class OverlayEditorCommandsTest : public OverlayEditorTest {
public:
    // Installs the queued chooser for the fixture's whole life and keeps the one it replaces; the
    // destructor puts that one back and clears any menu runner a test left, so neither carries
    // into the next test.
    OverlayEditorCommandsTest() : m_chooser(std::make_shared<NamedFileChooser>()) {
        m_previousChooser = COverlayImportFileChooser::Install(m_chooser);
    }
    ~OverlayEditorCommandsTest() override {
        COverlayImportFileChooser::Install(m_previousChooser);
        COverlayView::InstallMenuRunner({});
    }

protected:
    void AddRedPicture(uint32_t id) {
        QImage red(20, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        AddPicture(id, red);
    }
    // Selects the overlay and lets the view paint it, with Apply greyed again.
    void SelectAndPaint(uint32_t id) {
        // Greys Apply after the paint, so a later check that Apply is enabled shows that the step
        // after this one enabled it, not the selection.
        View().SelectOverlayControl(id);
        Painted();
        View().GetButton(COverlayView::kApplyId)->setEnabled(false);
    }
    bool ApplyEnabled() { return View().GetButton(COverlayView::kApplyId)->isEnabled(); }
    void Wheel(int delta) {
        // Sent at the centre of the area with a vertical angle delta only; 120 is one notch in
        // Qt's units, and the smaller deltas stand for a touchpad's steps.
        const QPointF at = View().GetAreaRect().center();
        QWheelEvent event(at, View().mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&View(), &event);
    }
    // The menu the right button shows, as a list.
    std::vector<std::string> MenuShown() {
        // The runner captures the items and returns no action, so nothing runs; it stays installed
        // until it is replaced or the fixture ends.
        std::vector<std::string> items;
        COverlayView::InstallMenuRunner([&items](QMenu& menu, const QPoint&) -> QAction* {
            EXPECT_EQ(menu.title().toStdString(), COverlayView::kMenuCaption);
            items = testing::MenuItems(menu);
            return nullptr;
        });
        QTest::mouseClick(&View(), Qt::RightButton, Qt::NoModifier, View().GetAreaRect().center());
        return items;
    }
    // Imports the file as the menu's import command does.
    void Import(const std::string& path) {
        // The name is queued first because the command asks the chooser while OnCommand runs;
        // FlushEvents then lets what the import posted arrive before the test looks.
        m_chooser->files.emplace_back(path);
        View().OnCommand(OverlayCommand::kImport);
        testing::FlushEvents();
    }
    size_t ModifiedPosts() {
        // Counts every project-modified notice the form view has received since the test began, so
        // the figure adds up over imports.
        const std::vector<uint32_t> ids = m_formView.target.Ids();
        return static_cast<size_t>(std::count(ids.begin(), ids.end(), NodeMessage::kProjectModified));
    }
    std::string TempFile(const std::string& name) {
        // One folder per test under the system's temporary directory; asking again for a name
        // gives the same path, and the file itself is not created.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("orv-" + overlay_test::TestName());
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }

    std::shared_ptr<NamedFileChooser> m_chooser;
    std::shared_ptr<COverlayImportFileChooser> m_previousChooser;
};

// --- Mouse, wheel and keys ---

TEST_F(OverlayEditorCommandsTest, TheWheelChangesAPicturesOpacityByANotchWithinItsRange) {
    // A drawing is added too, so the same view shows that only a picture takes the wheel.
    AddRedPicture(1);
    AddDrawing(2, Box(500, 500));
    Open();
    SelectAndPaint(1);
    // A picture starts at 50, and each notch moves it by one.
    ASSERT_EQ(View().GetPlacement().m_opacity, 50);
    Wheel(120);
    EXPECT_EQ(View().GetPlacement().m_opacity, 51);
    EXPECT_TRUE(ApplyEnabled());
    // A touchpad's small steps make a notch together.
    Wheel(40);
    Wheel(40);
    EXPECT_EQ(View().GetPlacement().m_opacity, 51);
    // The third 40 completes 120, one notch, so 51 becomes 52.
    Wheel(40);
    EXPECT_EQ(View().GetPlacement().m_opacity, 52);
    // Sixty notches from 52 would reach 112; the opacity stops at 100.
    for (int i = 0; i < 60; ++i) {
        Wheel(120);
    }
    EXPECT_EQ(View().GetPlacement().m_opacity, 100);
    // One event of 150 notches downward lands on 0 and goes no lower, and a further notch leaves
    // it there.
    Wheel(-120 * 150);
    EXPECT_EQ(View().GetPlacement().m_opacity, 0);
    Wheel(-120);
    EXPECT_EQ(View().GetPlacement().m_opacity, 0);
    // The picture shows no more: the white cell under it.
    const QImage painted = Painted();
    const QPoint inside = CellPoint(1, 1, 3, 3);
    EXPECT_THAT(testing::PixelAt(painted, inside.x(), inside.y()), overlay_test::IsColour(QColor(Qt::white)));

    // A drawing ignores the wheel.
    SelectAndPaint(2);
    // Every field of a drawing's placement must come through the wheel unchanged, and Apply stays
    // grey.
    const COverlayPlacement before = View().GetPlacement();
    Wheel(120);
    EXPECT_EQ(View().GetPlacement(), before);
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(OverlayEditorCommandsTest, ArrowsMoveAndCtrlOrShiftArrowsResizeByOnePixel) {
    AddRedPicture(1);
    AddDrawing(2, Box(500, 500));
    Open();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMargins change; // left, top, right, bottom edges moved
    };
    // Example: Right with Control moves only the right edge by one, so the picture widens by a
    // pixel and its left stays; plain Right moves both side edges, so the picture shifts without
    // resizing. Shift resizes the same way Control does.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, QMargins(1, 0, 1, 0)},
        {Qt::Key_Left, Qt::NoModifier, QMargins(-1, 0, -1, 0)},
        {Qt::Key_Down, Qt::NoModifier, QMargins(0, 1, 0, 1)},
        {Qt::Key_Up, Qt::NoModifier, QMargins(0, -1, 0, -1)},
        {Qt::Key_Right, Qt::ControlModifier, QMargins(0, 0, 1, 0)},
        {Qt::Key_Left, Qt::ShiftModifier, QMargins(0, 0, -1, 0)},
        {Qt::Key_Down, Qt::ShiftModifier, QMargins(0, 0, 0, 1)},
        {Qt::Key_Up, Qt::ControlModifier, QMargins(0, 0, 0, -1)},
    };
    // The grid takes the keys from the start.
    EXPECT_EQ(m_frame->focusWidget(), &View());
    SelectAndPaint(1);
    const float width = static_cast<float>(View().GetAreaRect().width());
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(static_cast<int>(c.modifiers.toInt()) | c.key).toString().toStdString());
        // Each case starts from wherever the case before left the picture, and Apply is greyed so
        // that every key must enable it again.
        const QRect before = View().GetPictureRect();
        View().GetButton(COverlayView::kApplyId)->setEnabled(false);
        QTest::keyClick(&View(), c.key, c.modifiers);
        testing::FlushEvents();
        Painted();
        const QRect after = View().GetPictureRect();
        EXPECT_EQ(after,
                  QRect(QPoint(before.left() + c.change.left(), before.top() + c.change.top()),
                        QPoint(before.right() + c.change.right(), before.bottom() + c.change.bottom())));
        // The stored width is a fraction of the area: a 101-pixel picture in a 200-pixel area
        // stores 0.505.
        EXPECT_FLOAT_EQ(View().GetPlacement().m_pictureWidth, static_cast<float>(after.width()) / width);
        EXPECT_TRUE(ApplyEnabled());
    }

    // A drawing moves by a pixel and keeps its size.
    SelectAndPaint(2);
    // For a drawing, Right and Down each move the origin by one, while Control with Down changes
    // neither the origin nor the pixel width, so the origin ends one pixel right and one down.
    const QPoint origin = View().GetDrawingOrigin();
    const int64_t drawingWidth = View().GetDrawingPixelWidth();
    QTest::keyClick(&View(), Qt::Key_Right);
    QTest::keyClick(&View(), Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(&View(), Qt::Key_Down);
    testing::FlushEvents();
    Painted();
    EXPECT_EQ(View().GetDrawingOrigin(), origin + QPoint(1, 1));
    EXPECT_EQ(View().GetDrawingPixelWidth(), drawingWidth);
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(OverlayEditorCommandsTest, DraggingThePictureMovesItAndDraggingTheHandleResizesIt) {
    AddRedPicture(1);
    Open();
    SelectAndPaint(1);
    const QRect start = View().GetPictureRect();
    const QRect area = View().GetAreaRect();
    // Pressed inside the picture, dragged in steps, released.
    QPoint at = start.center();
    QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, at);
    for (int step = 0; step < 4; ++step) {
        // Four steps of (5, 3) add up to (20, 12), the move the rectangle must show.
        at += QPoint(5, 3);
        testing::SendMouse(View(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        testing::FlushEvents();
    }
    QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, at);
    testing::FlushEvents();
    Painted();
    const QRect moved = View().GetPictureRect();
    EXPECT_EQ(moved, start.translated(20, 12));
    // Left and top are stored as fractions of the area, measured from the area's own top-left and
    // not the widget's.
    EXPECT_FLOAT_EQ(View().GetPlacement().m_pictureLeft,
                    static_cast<float>(moved.left() - area.left()) / static_cast<float>(area.width()));
    EXPECT_FLOAT_EQ(View().GetPlacement().m_pictureTop,
                    static_cast<float>(moved.top() - area.top()) / static_cast<float>(area.height()));
    EXPECT_TRUE(ApplyEnabled());
    // The pointer, still over the picture after the release, shows the cross.
    EXPECT_EQ(View().cursor().shape(), Qt::CrossCursor);

    // The handle resizes; the top-left corner stays.
    at = View().GetHandleRect().center();
    // Hovering over the handle with no button down is already enough to switch the cursor to the
    // diagonal resize arrows.
    testing::SendMouse(View(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(View().cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, at);
    // Dragging the handle 30 left and 15 down makes the picture 30 narrower and 15 taller, while
    // its top-left stays put.
    at += QPoint(-30, 15);
    testing::SendMouse(View(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, at);
    testing::FlushEvents();
    Painted();
    const QRect resized = View().GetPictureRect();
    EXPECT_EQ(resized.topLeft(), moved.topLeft());
    EXPECT_EQ(resized.size(), moved.size() + QSize(-30, 15));
    EXPECT_FLOAT_EQ(View().GetPlacement().m_pictureWidth,
                    static_cast<float>(resized.width()) / static_cast<float>(area.width()));

    // A press beside the picture moves nothing.
    const COverlayPlacement placed = View().GetPlacement();
    // Three pixels inside the area's bottom-right corner, off the resized picture; a drag from
    // there must leave every field of the placement as it was.
    at = QPoint(area.right() - 3, area.bottom() - 3);
    QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, at);
    testing::SendMouse(View(), QEvent::MouseMove, at - QPoint(40, 40), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, at - QPoint(40, 40));
    testing::FlushEvents();
    Painted();
    EXPECT_EQ(View().GetPlacement(), placed);
}

// --- The menu ---

TEST_F(OverlayEditorCommandsTest, TheMenuOffersWhatTheSelectionAndTheClipboardAllow) {
    AddRedPicture(1);
    AddDrawing(2, Box(500, 500));
    Open();
    // The three import items and a separator head the menu whatever is selected; [off] marks the
    // items the test expects greyed.
    const std::vector<std::string> imports{"Import New PCB File", "Import New Jpeg File",
                                           "Import Webcam Image", "-"};
    auto with = [&imports](std::vector<std::string> rest) {
        std::vector<std::string> items = imports;
        items.insert(items.end(), rest.begin(), rest.end());
        return items;
    };
    // Nothing selected, nothing copied.
    EXPECT_EQ(MenuShown(), with({"Copy Overlay [off]", "Paste Overlay [off]"}));

    SelectAndPaint(2);
    // A selected drawing adds Reset, Unselect, the two mirrors and the two turns, and turns Copy
    // on; Reset is listed off for a placement that has just been selected.
    EXPECT_EQ(MenuShown(), with({"Copy Overlay", "Paste Overlay [off]", "-", "Reset [off]",
                                 "Unselect Picture", "-", "Mirror Horizontally", "Mirror Vertically", "-",
                                 "Rotate Clockwise", "Rotate Counter Clockwise"}));

    SelectAndPaint(1);
    // Copying the picture turns Paste on; a picture's menu has no mirror or turn items.
    View().OnCommand(OverlayCommand::kCopyOverlay);
    EXPECT_EQ(MenuShown(), with({"Copy Overlay", "Paste Overlay", "-", "Reset [off]", "Unselect Picture"}));

    // Unselect through the menu; Paste stays while the copied overlay exists.
    COverlayView::InstallMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("Unselect Picture")) {
                return action;
            }
        }
        return nullptr;
    });
    View().GetButton(COverlayView::kApplyId)->setEnabled(false);
    // With this runner the right click runs Unselect Picture as a user's choice would; Apply was
    // greyed just before, so its coming on is the unselect's doing.
    QTest::mouseClick(&View(), Qt::RightButton, Qt::NoModifier, View().GetAreaRect().center());
    EXPECT_EQ(View().GetSelectedOverlayId(), 0U);
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(MenuShown(), with({"Copy Overlay [off]", "Paste Overlay"}));

    // The copied overlay deleted: nothing to paste.
    ASSERT_TRUE(m_app->DeleteOverlayControl(1));
    EXPECT_EQ(MenuShown(), with({"Copy Overlay [off]", "Paste Overlay [off]"}));
}

// --- Mirror and rotate ---

TEST_F(OverlayEditorCommandsTest, FourClockwiseTurnsGiveTheDrawingBackAndEachTurnIsUndoneTheOtherWay) {
    const DrawList shape = FShape();
    AddDrawing(3, shape);
    Open();
    SelectAndPaint(3);
    // The placement and turned drawing that every full cycle must come back to.
    const COverlayPlacement start = View().GetPlacement();
    const std::vector<uint8_t> records = Records(View().GetTurnedDrawing());
    // Clockwise takes one turn off: -1, -2, -3, then back to 0 rather than -4.
    const std::vector<int> clockwiseTurns{-1, -2, -3, 0};
    for (int expected : clockwiseTurns) {
        View().OnCommand(OverlayCommand::kRotateClockwise);
        EXPECT_EQ(View().GetPlacement().m_drawingQuarterTurns, expected);
        EXPECT_TRUE(ApplyEnabled());
    }
    EXPECT_EQ(View().GetPlacement(), start);
    EXPECT_EQ(Records(View().GetTurnedDrawing()), records);

    // Counter-clockwise: +1 a turn, within 3; each undone by a clockwise turn.
    for (int expected : {1, 2, 3, 0}) {
        View().OnCommand(OverlayCommand::kRotateCounterClockwise);
        EXPECT_EQ(View().GetPlacement().m_drawingQuarterTurns, expected);
        // The turned copy is the original turned that many times.
        EXPECT_EQ(Records(View().GetTurnedDrawing()),
                  Records(COverlayUtility::BuildDrawList(shape.Head(), expected)));
    }
    // One turn each way cancels exactly, the placement included.
    View().OnCommand(OverlayCommand::kRotateCounterClockwise);
    View().OnCommand(OverlayCommand::kRotateClockwise);
    EXPECT_EQ(View().GetPlacement(), start);
    // The extent formulas of one clockwise turn.
    View().OnCommand(OverlayCommand::kRotateClockwise);
    const COverlayPlacement& turned = View().GetPlacement();
    // Example: an extent from (0, 0) to (1000, 800) would become X1 800, Y1 0, X2 0, Y2 -1000:
    // each new x comes from an old y, and each new y from a negated old x.
    EXPECT_EQ(
        std::vector<int32_t>({turned.m_extentX1, turned.m_extentY1, turned.m_extentX2, turned.m_extentY2}),
        std::vector<int32_t>({start.m_extentY2, -start.m_extentX1, start.m_extentY1, -start.m_extentX2}));
}

TEST_F(OverlayEditorCommandsTest, TurnsAndMirrorsRenderTheTurnedAndMirroredPicture) {
    AddDrawing(3, FShape());
    Open();
    SelectAndPaint(3);
    // Copied, so later renderings of the view cannot change it.
    const QImage plain = View().GetRenderedDrawing().copy();
    ASSERT_GT(plain.width(), 100);
    // A square rendering would keep its size through a quarter turn; this one must not be square.
    ASSERT_NE(plain.width(), plain.height());
    struct Case {
        const char* name;
        std::vector<uint32_t> commands;
        QImage expected;
    };
    // In Qt's image coordinates y runs downward, so rotate(90) turns the picture clockwise on
    // screen and stands for the editor's clockwise turn.
    const Case cases[] = {
        {"clockwise", {OverlayCommand::kRotateClockwise}, plain.transformed(QTransform().rotate(90))},
        {"counter-clockwise",
         {OverlayCommand::kRotateCounterClockwise},
         plain.transformed(QTransform().rotate(-90))},
        {"mirrored left to right", {OverlayCommand::kMirrorHorizontally}, plain.mirrored(true, false)},
        {"mirrored top to bottom", {OverlayCommand::kMirrorVertically}, plain.mirrored(false, true)},
        {"mirrored, then turned",
         {OverlayCommand::kMirrorHorizontally, OverlayCommand::kRotateClockwise},
         plain.mirrored(true, false).transformed(QTransform().rotate(90))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unselecting and selecting again gives each case the untouched placement, since every
        // expected picture is built from the plain rendering.
        View().SelectOverlayControl(0);
        SelectAndPaint(3);
        for (uint32_t command : c.commands) {
            View().OnCommand(command);
        }
        Painted();
        const QImage rendered = View().GetRenderedDrawing();
        // Each side may differ by up to two pixels; checking the share both ways catches paint
        // that is missing as well as paint that is extra.
        EXPECT_LE(std::abs(rendered.width() - c.expected.width()), 2);
        EXPECT_LE(std::abs(rendered.height() - c.expected.height()), 2);
        EXPECT_LT(UnmatchedShare(c.expected, rendered), 0.02);
        EXPECT_LT(UnmatchedShare(rendered, c.expected), 0.02);
        EXPECT_TRUE(ApplyEnabled());
    }
    // The plain rendering is no match for a turned one: the comparison sees the turn.
    EXPECT_GT(UnmatchedShare(plain.transformed(QTransform().rotate(-90)), View().GetRenderedDrawing()), 0.1);
}

// --- Copy and paste ---

TEST_F(OverlayEditorCommandsTest, AnOverlayCopiedInOneEditorPastesWithItsPlacementInAnother) {
    AddDrawing(3, FShape());
    AddRedPicture(4);
    Open();
    // Each pass starts from the plain placement and nudges it a pixel right and down, then changes
    // what only its kind has: the drawing is turned and mirrored, and the picture's opacity is
    // raised by seven notches to 57.
    for (uint32_t id : {3U, 4U}) {
        SCOPED_TRACE(id);
        View().SelectOverlayControl(0);
        SelectAndPaint(id);
        QTest::keyClick(&View(), Qt::Key_Right);
        QTest::keyClick(&View(), Qt::Key_Down);
        testing::FlushEvents();
        if (id == 3) {
            View().OnCommand(OverlayCommand::kRotateCounterClockwise);
            View().OnCommand(OverlayCommand::kMirrorVertically);
        } else {
            Wheel(120 * 7);
        }
        Painted();
        // Copy puts the whole placement, turns, mirror and opacity included, into the
        // application's clipboard.
        View().OnCommand(OverlayCommand::kCopyOverlay);
        const COverlayPlacement copied = View().GetPlacement();
        EXPECT_EQ(m_app->GetOverlayClipboard(), copied);

        TestOwner other;
        // A second editor with an owner of its own opens with nothing selected; Paste must give it
        // the copied placement and enable Apply.
        QPointer<COverlayViewFrame> second = new COverlayViewFrame(m_app.get(), "Overlay View", 0);
        second->SetOwner(&other);
        second->Create();
        testing::FlushEvents();
        COverlayView& pasted = *second->GetOverlayView();
        ASSERT_EQ(pasted.GetSelectedOverlayId(), 0U);
        pasted.OnCommand(OverlayCommand::kPasteOverlay);
        testing::FlushEvents();
        testing::Grab(pasted);
        EXPECT_EQ(pasted.GetPlacement(), copied);
        EXPECT_TRUE(pasted.GetButton(COverlayView::kApplyId)->isEnabled());
        if (id == 3) {
            EXPECT_EQ(Records(pasted.GetTurnedDrawing()), Records(View().GetTurnedDrawing()));
        } else {
            EXPECT_EQ(pasted.GetPictureRect(), View().GetPictureRect());
        }
        // Apply in the second editor writes exactly once, to its own owner, and what it writes is
        // the copied placement.
        QTest::mouseClick(pasted.GetButton(COverlayView::kApplyId), Qt::LeftButton);
        ASSERT_EQ(other.writes.size(), 1U);
        EXPECT_EQ(other.writes[0], copied);
        // Deleted through the QPointer, so the second editor is gone before the next pass opens
        // another.
        delete second.data();
    }
}

// --- Import ---

TEST_F(OverlayEditorCommandsTest, ImportAddsEachDrawingFirstThroughItsConverterAndFindsOneImportedBefore) {
    AddRedPicture(1);
    Open();
    const std::string gerber = DataFile("arcs.gbr");
    const std::string hpgl = DataFile("plotter.plt");
    Import(gerber);
    // The chooser is asked once per import, and its request carries the title, default extension
    // and filter string checked here.
    ASSERT_EQ(m_chooser->requests.size(), 1U);
    EXPECT_EQ(m_chooser->requests[0].m_title, "Input PCB File");
    EXPECT_EQ(m_chooser->requests[0].m_defaultExtension, "ovp");
    // First every file the import reads, then one filter a kind, then all files.
    const QStringList filters = QString::fromStdString(m_chooser->requests[0].m_filter).split(";;");
    ASSERT_EQ(filters.size(), 5);
    // Which names each filter lets the dialog show, compared case by case as on Linux.
    auto shows = [&](int filter, const QString& name) {
        const QString& text = filters[filter];
        const qsizetype open = text.indexOf('(');
        for (const QString& pattern : text.mid(open + 1, text.size() - open - 2).split(' ')) {
            if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                    .match(name)
                    .hasMatch()) {
                return true;
            }
        }
        return false;
    };
    struct Name {
        const char* name;
        int kind; // the filter of its kind: 1 Gerber, 2 HPGL, 3 pictures, 0 none
    };
    // Filter 0 must show every name that has a kind and no name of kind 0; filters 1 to 3 must
    // each show exactly the names of their own kind, so notes.txt and drill.drl appear only under
    // All Files.
    const Name names[] = {
        {"top.gbr", 1},   {"TOP.GBR", 1},   {"Top.Gbr", 1},   {"board.GTL", 1}, {"board.gtl", 1},
        {"board.ger", 1}, {"inner.g2", 1},  {"inner.G12", 1}, {"plane.gp1", 1}, {"mech.gm2", 1},
        {"mech.GM15", 1}, {"drill.gd1", 1}, {"guide.gg1", 1}, {"l1.off", 1},    {"photo.pho", 1},
        {"plot.plt", 2},  {"PLOT.HPGL", 2}, {"cam.jpg", 3},   {"CAM.JPEG", 3},  {"notes.txt", 0},
        {"drill.drl", 0},
    };
    for (const Name& n : names) {
        EXPECT_EQ(shows(0, n.name), n.kind != 0) << n.name;
        for (int filter = 1; filter <= 3; ++filter) {
            EXPECT_EQ(shows(filter, n.name), n.kind == filter) << n.name << " in " << filter;
        }
    }
    EXPECT_TRUE(filters[1].startsWith("Gerber Files ("));
    EXPECT_TRUE(filters[2].startsWith("HPGL Files ("));
    EXPECT_TRUE(filters[3].startsWith("JPG Files ("));
    EXPECT_EQ(filters[4], "All Files (*)");

    // The import selects what it added; the new overlay goes to the front of the project, ahead of
    // picture 1 added before Open(), and the units follow the same order.
    const uint32_t gerberId = View().GetSelectedOverlayId();
    ASSERT_EQ(ProjectIds().size(), 2U);
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{gerberId, 1U}));
    EXPECT_EQ(UnitIds(), ProjectIds());
    COverlayControl* control = m_app->FindOverlayControl(gerberId);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetSourceKind(), COverlayControl::kPcbDrawing);
    // The source file's size is recorded, and the stored blob is exactly what the converter makes
    // of the same file.
    EXPECT_EQ(control->GetSourceFileSize(), std::filesystem::file_size(gerber));
    std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(gerber);
    EXPECT_EQ(control->GetDrawingBlob(), Records(GerberConvert(*source)));
    EXPECT_EQ(ModifiedPosts(), 1U);

    Import(hpgl);
    const uint32_t hpglId = View().GetSelectedOverlayId();
    EXPECT_EQ(ProjectIds(), (std::vector<uint32_t>{hpglId, gerberId, 1U}));
    EXPECT_EQ(UnitIds(), ProjectIds());
    source = ImportFileSource::Open(hpgl);
    EXPECT_EQ(m_app->FindOverlayControl(hpglId)->GetDrawingBlob(), Records(HPGLConvert(*source)));
    EXPECT_EQ(ModifiedPosts(), 2U);

    // The same Gerber file again: the first overlay is selected, nothing is added.
    Import(gerber);
    EXPECT_EQ(View().GetSelectedOverlayId(), gerberId);
    EXPECT_EQ(ProjectIds().size(), 3U);
    EXPECT_EQ(ModifiedPosts(), 2U);

    // Another board of the same size is a board of its own.
    std::string text = ReadFile(gerber);
    // Changing one digit turns X10000 into X30000: the file keeps its size but not its content,
    // has a name of its own, and is imported as a new board.
    const size_t digit = text.find("X10000");
    ASSERT_NE(digit, std::string::npos);
    text[digit + 1] = '3';
    const std::string other = TempFile("other.gbr");
    WriteFile(other, text);
    ASSERT_EQ(std::filesystem::file_size(other), std::filesystem::file_size(gerber));
    Import(other);
    EXPECT_NE(View().GetSelectedOverlayId(), gerberId);
    EXPECT_EQ(ProjectIds().size(), 4U);
    EXPECT_EQ(ProjectIds().front(), View().GetSelectedOverlayId());
    EXPECT_EQ(ModifiedPosts(), 3U);
    // No box was shown at any step above.
    EXPECT_TRUE(m_sandbox.Prompt().Texts().empty());

    // Cancelled: nothing happens.
    View().OnCommand(OverlayCommand::kImport);
    EXPECT_EQ(ProjectIds().size(), 4U);
}

TEST_F(OverlayEditorCommandsTest, ImportOfAPictureAddsItsStoredBytesOnceWhateverTheExtensionsCase) {
    Open();
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // An upper-case .JPEG extension on a file written as JPEG must still be read as a picture.
    const std::string path = TempFile("board.JPEG");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPG"));
    Import(path);
    const uint32_t id = View().GetSelectedOverlayId();
    ASSERT_NE(id, 0U);
    const COverlayControl* control = m_app->FindOverlayControl(id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetSourceKind(), COverlayControl::kPictureFile);
    const std::string bytes = ReadFile(path);
    // The stored bytes are the file's own, byte for byte, not a re-encoding of the decoded
    // picture.
    EXPECT_EQ(control->GetPictureBytes(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_EQ(View().GetPicture().size(), QSize(30, 20));
    EXPECT_EQ(UnitIds(), (std::vector<uint32_t>{id}));
    EXPECT_EQ(ModifiedPosts(), 1U);
    // With nothing selected, importing the same file again selects the overlay it already made,
    // adds nothing and posts no second change.
    View().SelectOverlayControl(0);
    Import(path);
    EXPECT_EQ(View().GetSelectedOverlayId(), id);
    EXPECT_EQ(ProjectIds().size(), 1U);
    EXPECT_EQ(ModifiedPosts(), 1U);
}

// A board is first shown from the top with its y axis up, as CAD tools show it: a pad near the
// drawing's top-left corner is drawn at the top-left. Mirror Vertically turns it over (a board scanned
// from below), the thumbnail shows it the editor's way up, and a placement stored with its corners
// the other way round keeps them.
TEST_F(OverlayEditorCommandsTest, ABoardIsShownFromTheTopWithItsYAxisUp) {
    const std::string board = TempFile("corner.gbr");
    // A frame of 40 x 20 mm and a 6 mm pad centred 4 mm from its left and 4 mm from its top.
    WriteFile(board, "%FSLAX46Y46*%%MOMM*%%ADD10C,0.1*%%ADD11R,6X6*%D10*X0Y0D02*X40000000Y0D01*"
                     "X40000000Y20000000D01*X0Y20000000D01*X0Y0D01*D11*X4000000Y16000000D03*M02*");
    Open();
    Import(board);
    const uint32_t id = View().GetSelectedOverlayId();
    ASSERT_NE(id, 0U);
    // Whether the part of the picture at fractions (fx, fy) of its size, measured from the top-left, is
    // dark.
    auto dark = [](const QImage& image, double fx, double fy) {
        const QRgb pixel =
            image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
        // Only fully opaque pixels count, so the transparent space around the drawing never reads
        // as dark.
        return qAlpha(pixel) == 255 && qGray(pixel) < 128;
    };
    Painted();
    QImage shown = View().GetRenderedDrawing().copy();
    ASSERT_GT(shown.width(), 40);
    // In FSLAX46 millimetres 40000000 is 40 mm, so the pad spans 1 to 7 mm across and 13 to 19 mm
    // up. Shown y-up, the point a tenth across and a fifth down, 4 mm in and 4 mm from the top,
    // falls in the pad, while four fifths down, 4 mm from the bottom, is bare.
    EXPECT_TRUE(dark(shown, 0.1, 0.2));
    EXPECT_FALSE(dark(shown, 0.1, 0.8));
    const COverlayPlacement fromTop = View().GetPlacement();

    COverlayUnitWnd* unit = Units().GetUnits().front();
    ASSERT_EQ(unit->GetOverlayId(), id);
    const QImage thumbnail = testing::Grab(*unit);
    // Three pixels are cut from each side to leave out the unit's border, and only the left
    // quarter, where the pad lies, is counted; the frame's left side adds about as much to both
    // halves, so the pad must make the top's count more than double.
    const QRect inside = thumbnail.rect().adjusted(3, 3, -3, -3);
    int topDark = 0;
    int bottomDark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x < inside.left() + inside.width() / 4; ++x) {
            const bool isDark = qGray(thumbnail.pixel(x, y)) < 128;
            (y < thumbnail.height() / 2 ? topDark : bottomDark) += isDark ? 1 : 0;
        }
    }
    EXPECT_GT(topDark, 2 * bottomDark) << "the thumbnail shows the pad at the bottom";

    // Turned over, the pad lies 4 mm from the bottom, so the two sample points swap.
    View().OnCommand(OverlayCommand::kMirrorVertically);
    Painted();
    shown = View().GetRenderedDrawing().copy();
    EXPECT_FALSE(dark(shown, 0.1, 0.2));
    EXPECT_TRUE(dark(shown, 0.1, 0.8));

    // A placement with Y1 and Y2 swapped is loaded as it is and shows the board turned over, as
    // Mirror Vertically does.
    COverlayPlacement stored = fromTop;
    std::swap(stored.m_extentY1, stored.m_extentY2);
    m_owner.placement = stored;
    View().LoadPlacementFromOwner();
    testing::FlushEvents();
    Painted();
    EXPECT_EQ(View().GetPlacement(), stored);
    shown = View().GetRenderedDrawing().copy();
    EXPECT_FALSE(dark(shown, 0.1, 0.2));
    EXPECT_TRUE(dark(shown, 0.1, 0.8));
}

// A drawing of one straight track has no height: it is still painted, as a line.
TEST_F(OverlayEditorCommandsTest, AFlatDrawingIsPainted) {
    const std::string track = TempFile("track.gbr");
    // In FSLAX24 inches, Y10000 is 1 inch and the track runs from X0 to X40000, 4 inches, with a
    // 0.01-inch aperture, so its extent has no height.
    WriteFile(track, "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*X0Y10000D02*X40000Y10000D01*M02*");
    Open();
    Import(track);
    ASSERT_NE(View().GetSelectedOverlayId(), 0U);
    Painted();
    const QImage rendered = View().GetRenderedDrawing();
    ASSERT_FALSE(rendered.isNull());
    EXPECT_GT(rendered.width(), 20);
    int black = 0;
    // The rendering's top row must be black across all but at most one pixel.
    for (int x = 0; x < rendered.width(); ++x) {
        black += qAlpha(rendered.pixel(x, 0)) == 255 && qGray(rendered.pixel(x, 0)) < 64 ? 1 : 0;
    }
    EXPECT_GE(black, rendered.width() - 1);
}

// A large file is read off the window thread; Cancel stops it before its end, adds nothing, and
// the import holds no more than three times the file's size meanwhile.
TEST_F(OverlayEditorCommandsTest, CancelStopsALargeImportBeforeItsEndAndAddsNothing) {
    const std::string large = TempFile("large.gbr");
    {
        // Tracks with long comments between them: 200 MB that stays within what a drawing may hold.
        std::string block;
        // Each line is about 200 bytes: the coordinates, G04 and 180 c's. Lines are added until
        // the block reaches 1 MiB, 1048576 bytes, and 200 copies make more than 209 million bytes,
        // above the 200 million asserted below; only the short coordinate part of each line draws
        // anything.
        for (int i = 0; block.size() < (size_t{1} << 20); ++i) {
            block += "X" + std::to_string(i % 30000) + "Y" + std::to_string(i % 20000) + "D01*G04 " +
                     std::string(180, 'c') + "*\n";
        }
        std::ofstream out(large, std::ios::binary);
        out << "%FSLAX24Y24*%%MOIN*%%ADD10C,0.01*%D10*\n";
        for (int i = 0; i < 200; ++i) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const uint64_t fileSize = std::filesystem::file_size(large);
    ASSERT_GT(fileSize, 200ULL * 1000 * 1000);
    Open();
    // ru_maxrss is the process's peak resident size over its whole run, so the difference taken
    // below is how far this import raised that peak.
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    bool found = false;
    QTimer cancel;
    cancel.setInterval(50);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // Once the button has been clicked, later ticks do nothing, so Cancel is pressed only
        // once.
        if (found) {
            return;
        }
        // The import's own dialog (a render of a drawing has one too), once the reading is under way.
        QProgressDialog* progress = nullptr;
        for (auto* dialog : View().findChildren<QProgressDialog*>()) {
            // Matching the import's label and a value above zero leaves out a render's progress
            // dialog and any dialog whose reading has not started.
            if (dialog->labelText() == COverlayImport::kProgressText && dialog->value() > 0) {
                progress = dialog;
            }
        }
        if (progress == nullptr) {
            return;
        }
        auto* button = progress->findChild<QPushButton*>();
        // An ASSERT in the slot returns from the slot only; the test still fails, and found stays
        // false, so the check after the import fails as well.
        ASSERT_NE(button, nullptr);
        found = true;
        // The dialog shows itself only after a while; its Cancel acts from the start, and pressing it
        // at once leaves a file of this size no time to end first, however fast the machine reads.
        button->click();
    });
    // The timer's turns come from the import's own event loop, which runs while the file is read.
    cancel.start();
    Import(large);
    ASSERT_TRUE(found);
    // The Cancel took: a file of this size read to its end would have been added as an overlay.
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is in kilobytes, hence the factor 1024; a file of 210 MB lets the peak
    // rise by up to about 630 MB.
    EXPECT_LE(static_cast<uint64_t>(after.ru_maxrss - before.ru_maxrss) * 1024, 3 * fileSize);
    EXPECT_TRUE(ProjectIds().empty());
    // A cancelled import shows no box: every prompt at all is reported as a failure with its
    // caption and text.
    for (const PromptRequest& request : m_sandbox.Prompt().Requests()) {
        ADD_FAILURE() << request.caption << ": " << request.text;
    }
    // Removed at once, so the 200 MB file does not stay in the temporary folder after the test.
    std::filesystem::remove(large);
}

TEST_F(OverlayEditorCommandsTest, FilesThatCannotBeImportedShowTheirBoxAndAddNothing) {
    Open();
    const std::string unknown = TempFile("notes.txt");
    WriteFile(unknown, "Board notes: the second layer comes next week.\n");
    const std::string folder = TempFile("folder.gbr");
    // A folder and a FIFO named .gbr can be chosen like files but cannot be read as one.
    std::filesystem::create_directories(folder);
    const std::string fifo = TempFile("pipe.gbr");
    // Removed first, because mkfifo fails on a name left behind by a previous run.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Detected as Gerber, but no coordinate of it fits a drawing: each object is left out, so the
    // converter gives nothing.
    const std::string hostile = TempFile("hostile.gbr");
    WriteFile(hostile, "%FSLAX24Y24*%%MOIN*%X999999999Y0D02*X999999999Y1D01*M02*");
    const std::string corrupt = TempFile("corrupt.jpg");
    // Named .jpg and starting with the four bytes above, but with only filler after them: the
    // import must call it an unreadable picture.
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    jpeg += std::string(600, '\x5A');
    WriteFile(corrupt, jpeg);
    const std::string emptyPicture = TempFile("empty.jpeg");
    WriteFile(emptyPicture, "");
    // Pictures the file is not at fault for: one of another format where JPEG files are read, and a
    // JPEG whose frame header gives it more pixels than the program decodes.
    const std::string png = TempFile("board.png");
    WriteFile(png, PictureBytes(QSize(40, 30), "png"));
    const std::string huge = TempFile("huge.jpg");
    WriteFile(huge, JpegClaimingSize(QSize(20000, 20000)));

    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> texts;
    };
    const std::string problem = COverlayImport::kUnreadableDrawingText;
    // A file that cannot be opened gets two boxes: the open-failure text, then the input-failure
    // text, in that order.
    const std::vector<std::string> openFailed{COverlayImport::kOpenFailedText,
                                              COverlayImport::kInputFailedText};
    // Each case must show exactly its own texts, each under the import's caption, and leave the
    // project, the units, the selection and the change count as they were.
    const Case cases[] = {
        {"unrecognised text", unknown, {problem}},
        {"a folder", folder, openFailed},
        {"a FIFO", fifo, openFailed},
        {"a missing file", TempFile("missing.plt"), openFailed},
        {"a Gerber file beyond a drawing's numbers", hostile, {problem}},
        {"a corrupt JPEG", corrupt, {COverlayImport::kUnreadablePictureText}},
        {"an empty JPEG", emptyPicture, {COverlayImport::kUnreadablePictureText}},
        {"a PNG picture",
         png,
         {"This file is a PNG picture, and Orvilant reads pictures from JPEG files only (*.jpg, *.jpeg). "
          "Save "
          "the picture as a JPEG file and import that."}},
        {"a JPEG of 400 megapixels",
         huge,
         {"This picture is 20000 x 20000 pixels (400 megapixels): Orvilant reads pictures of up to 100 "
          "megapixels. Import a smaller copy of it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Prompts are counted from before this import, so each case sees only its own boxes.
        const size_t asked = m_sandbox.Prompt().Requests().size();
        Import(c.path);
        const std::vector<PromptRequest> requests = m_sandbox.Prompt().Requests();
        std::vector<std::string> texts;
        for (size_t i = asked; i < requests.size(); ++i) {
            texts.push_back(requests[i].text);
            EXPECT_EQ(requests[i].caption, COverlayImport::kCaption);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_TRUE(ProjectIds().empty());
        EXPECT_TRUE(UnitIds().empty());
        EXPECT_EQ(View().GetSelectedOverlayId(), 0U);
        EXPECT_EQ(ModifiedPosts(), 0U);
    }
}

// --- Apply ---

TEST_F(OverlayEditorCommandsTest, ApplyHandsEachKindOfOwnerItsFieldsAndNotice) {
    // Each case opens its own editor for a new owner, turns the overlay a quarter
    // counter-clockwise, moves it a pixel left, then presses Apply.
    const DrawList shape = FShape();
    AddDrawing(3, shape);
    AddRedPicture(4);
    struct Case {
        std::vector<test::ReceivedMessage> notices;
        uint32_t overlay;
        COverlayViewOwner::Kind kind;
        bool drawingTaken;
    };
    // The description dialog and the probes page get the same notice, differing only in its middle
    // value, 1 and 0; the spatial view gets no notice and is handed no drawing, even for drawing
    // overlay 3.
    const Case cases[] = {
        {{{OverlayMessage::kPlacementChanged, 1, 0}}, 3, COverlayViewOwner::Kind::DescriptionDialog, true},
        {{{OverlayMessage::kPlacementChanged, 1, 0}}, 4, COverlayViewOwner::Kind::DescriptionDialog, false},
        {{{OverlayMessage::kPlacementChanged, 0, 0}}, 3, COverlayViewOwner::Kind::ProbesPage, true},
        {{{OverlayMessage::kPlacementChanged, 0, 0}}, 4, COverlayViewOwner::Kind::ProbesPage, false},
        {{}, 3, COverlayViewOwner::Kind::SpatialView, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.overlay));
        TestOwner owner;
        owner.kind = c.kind;
        QPointer<COverlayViewFrame> frame = new COverlayViewFrame(m_app.get(), "Overlay View", 0);
        frame->SetOwner(&owner);
        frame->Create();
        testing::FlushEvents();
        COverlayView& view = *frame->GetOverlayView();
        view.SelectOverlayControl(c.overlay);
        view.OnCommand(OverlayCommand::kRotateCounterClockwise);
        QTest::keyClick(&view, Qt::Key_Left);
        testing::FlushEvents();
        testing::Grab(view);
        QTest::mouseClick(view.GetButton(COverlayView::kApplyId), Qt::LeftButton);
        testing::FlushEvents();
        ASSERT_EQ(owner.writes.size(), 1U);
        EXPECT_EQ(owner.writes[0], view.GetPlacement());
        EXPECT_EQ(owner.applied, 1);
        EXPECT_EQ(owner.target.received, c.notices);
        // The drawing handed over is the shape turned once counter-clockwise, with the untouched
        // opacity of 50; a picture hands over no drawing.
        if (c.drawingTaken) {
            ASSERT_EQ(owner.drawings.size(), 1U);
            EXPECT_EQ(owner.drawings[0], Records(COverlayUtility::BuildDrawList(shape.Head(), 1)));
            EXPECT_EQ(owner.opacities, std::vector<int32_t>{50});
        } else {
            EXPECT_TRUE(owner.drawings.empty());
        }
        // Apply greys itself once the owner has the placement.
        EXPECT_FALSE(view.GetButton(COverlayView::kApplyId)->isEnabled());

        // OK applies and closes.
        QTest::keyClick(&view, Qt::Key_Up);
        testing::FlushEvents();
        testing::Grab(view);
        // OK applies the Up move as a second write, then the frame deletes itself, and the
        // QPointer shows that by turning null.
        QTest::mouseClick(view.GetButton(COverlayView::kOkId), Qt::LeftButton);
        EXPECT_TRUE(testing::ProcessEventsUntil([&frame] { return frame.isNull(); }));
        EXPECT_EQ(owner.writes.size(), 2U);
    }
}

} // namespace
} // namespace orv
