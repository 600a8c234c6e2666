// The board drawings of an independent Gerber viewer's example files, and of our own files of the
// cases its examples leave out (tests/overlay/data/viewer: clear tracks, a negative image, polygon
// apertures of every modifier count, the image statements together), imported through the overlay
// editor's import and painted by the overlay painter, laid over the viewer's own rendering of the same
// file at the same scale and orientation (gerbv, installed with the test dependencies), both ways;
// and what the editor shows of each, the same way up as the viewer shows it.
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayUtility.h"
#include "overlay/import/DetectDrawingFileType.h"
#include "overlay/import/ImportSource.h"
#include "project/overlays/COverlayControl.h"
#include "tests/overlay/support/OverlayEditorFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace orv {
namespace {

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return out;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The example files the viewer's package installs.
std::vector<std::string> ExampleFiles() {
    std::vector<std::string> files;
    std::istringstream lines(Shell("dpkg -L gerbv 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("/examples/") != std::string::npos && std::filesystem::is_regular_file(line)) {
            files.push_back(line);
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Our own files, compared as the examples are.
std::vector<std::string> OwnFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ORV_VIEWER_TEST_DATA)) {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A file's name as the table shows it: below the examples' folder, or our own folder's.
std::string Shown(const std::string& path) {
    const size_t examples = path.find("/examples/");
    return examples != std::string::npos ? path.substr(examples + 10)
                                         : "own/" + std::filesystem::path(path).filename().string();
}

// What the viewer's own RS-274X export of a file tells, in inches (absolute coordinates, one
// statement a line): where it flashes pads (flashes under clear polarity left out) and the box every
// coordinate of the file lies in.
struct ViewerExport {
    std::vector<QPointF> flashes;
    QRectF box;
};

ViewerExport ReadViewerExport(const std::string& exported) {
    std::ifstream in(exported);
    ViewerExport result;
    double unit = 1.0;
    double xScale = 1e-6;
    double yScale = 1e-6;
    bool clear = false;
    double x = 0.0;
    double y = 0.0;
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("%MOMM", 0) == 0) {
            unit = 1.0 / 25.4;
        } else if (line.rfind("%FSLAX", 0) == 0 && line.size() >= 12) {
            xScale = std::pow(10.0, -(line[7] - '0'));
            yScale = std::pow(10.0, -(line[10] - '0'));
        } else if (line.rfind("%LPC", 0) == 0) {
            clear = true;
        } else if (line.rfind("%LPD", 0) == 0) {
            clear = false;
        }
        const size_t xAt = line.find('X');
        const size_t yAt = line.find('Y');
        if (line.empty() || line[0] == '%' || line.rfind("G04", 0) == 0) {
            continue;
        }
        if (xAt != std::string::npos) {
            x = std::atof(line.c_str() + xAt + 1) * xScale * unit;
        }
        if (yAt != std::string::npos) {
            y = std::atof(line.c_str() + yAt + 1) * yScale * unit;
        }
        if (xAt == std::string::npos && yAt == std::string::npos) {
            continue;
        }
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        bottom = any ? std::min(bottom, y) : y;
        top = any ? std::max(top, y) : y;
        any = true;
        if (line.find("D03") != std::string::npos && !clear) {
            result.flashes.emplace_back(x, y);
        }
    }
    if (any) {
        result.box = QRectF(QPointF(left, bottom), QPointF(right, top));
    }
    return result;
}

bool Dark(const QImage& image, int x, int y) {
    return image.valid(x, y) && qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 128;
}

// Whether a dark pixel lies within `reach` pixels (in both axes) of (x, y).
bool DarkNear(const QImage& image, int x, int y, int reach) {
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if (Dark(image, x + dx, y + dy)) {
                return true;
            }
        }
    }
    return false;
}

// The viewer's dark features: the connected areas of its dark pixels (eight neighbours), those of a
// few pixels left out (the edge of an antialiased stroke), each with the pixels it covers.
std::vector<std::vector<QPoint>> DarkAreas(const QImage& image, size_t smallest) {
    std::vector<std::vector<QPoint>> areas;
    std::vector<uint8_t> seen(static_cast<size_t>(image.width()) * image.height(), 0);
    auto index = [&](int x, int y) { return static_cast<size_t>(y) * image.width() + x; };
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (seen[index(x, y)] != 0 || !Dark(image, x, y)) {
                continue;
            }
            std::vector<QPoint> area;
            std::vector<QPoint> open{{x, y}};
            seen[index(x, y)] = 1;
            while (!open.empty()) {
                const QPoint p = open.back();
                open.pop_back();
                area.push_back(p);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        if (image.valid(nx, ny) && seen[index(nx, ny)] == 0 && Dark(image, nx, ny)) {
                            seen[index(nx, ny)] = 1;
                            open.emplace_back(nx, ny);
                        }
                    }
                }
            }
            if (area.size() >= smallest) {
                areas.push_back(std::move(area));
            }
        }
    }
    return areas;
}

// Whether any ink lies within two pixels: at the editor's small scale the viewer paints a pad finer
// than a pixel in a light grey.
bool InkNear(const QImage& image, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (image.valid(x + dx, y + dy) && qGray(image.pixel(x + dx, y + dy)) < 250) {
                return true;
            }
        }
    }
    return false;
}

// The share of `ours`'s dark pixels (a border of `skip` pixels left out) with ink of `viewer` within
// two pixels.
double ShareOnViewer(const QImage& ours, const QImage& viewer, int skip) {
    int64_t painted = 0;
    int64_t on = 0;
    for (int y = skip; y < ours.height() - skip; ++y) {
        for (int x = skip; x < ours.width() - skip; ++x) {
            if (Dark(ours, x, y)) {
                ++painted;
                on += InkNear(viewer, x, y) ? 1 : 0;
            }
        }
    }
    return painted > 0 ? static_cast<double>(on) / static_cast<double>(painted) : 0.0;
}

struct Figures {
    std::string file;
    int64_t painted = 0;
    int64_t onViewer = 0;
    int flashes = 0;
    int flashesFound = 0;
    size_t areas = 0;
    size_t areasTouched = 0;
    double editorUp = 0.0;
    double editorDown = 0.0;
    int dpi = 0;
};

// Example files that are not Gerber, each with the reason; the import may refuse them. Every other
// file the import refuses fails the comparison.
struct NotGerber {
    const char* file;
    const char* reason;
};
constexpr NotGerber kNotGerber[] = {
    {"README", "text"},
    {".txt", "text"},
    {".pcb", "a PCB layout tool's own board file"},
    {".ps", "PostScript"},
    {".pdf", "PDF"},
    {".exc", "Excellon drill file"},
    {".drl", "Excellon drill file"},
    {".ncd", "Excellon drill file"},
    {".cnc", "Excellon drill file"},
    {".apt", "aperture list of a photoplotter, no drawing"},
    {".gap", "aperture list of a photoplotter, no drawing"},
    {".jpg", "photograph"},
    {".png", "picture"},
    {".sch", "schematic"},
    {".sh", "shell script"},
    {".project", "project file"},
    {".lst", "listing"},
    {"plated-drill.grb", "Excellon drill file under a Gerber name"},
    {".tap", "Excellon drill file"},
    {".xy", "pick-and-place list"},
    {".csv", "pick-and-place list"},
    {"SE_SG_IF_V2.TXT", "Excellon drill file"},
    {".DRL", "Excellon drill file"},
    {".DRR", "drill report"},
    {".LDP", "layer pairs report"},
    {".REP", "report"},
    {".RUL", "design rules"},
    {".apr", "aperture report"},
    {"l1.off", "RS-274D whose apertures are in a separate table (ekf.gap) the file does not name; "
               "the viewer's own notes say it does not read it either"},
};

const char* NotGerberReason(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    for (const NotGerber& entry : kNotGerber) {
        const std::string tail = entry.file;
        if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            return entry.reason;
        }
        if (name == tail || (tail[0] != '.' && name.rfind(tail, 0) == 0)) {
            return entry.reason;
        }
    }
    return nullptr;
}

class GerberViewerComparisonTest : public overlay_test::OverlayEditorTest {
protected:
    // The view as it shows the overlay, once its rendering (off the window thread for a large one)
    // is done.
    QImage EditorRendering(uint32_t id) {
        View().SelectOverlayControl(id);
        Painted();
        // A minute at most: a rendering that never ends fails the comparison rather than hangs it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (View().IsDrawingRenderPending() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_FALSE(View().IsDrawingRenderPending());
        Painted();
        return View().GetRenderedDrawing().copy();
    }
};

TEST_F(GerberViewerComparisonTest, ExampleFilesPaintWhereTheViewerDrawsThem) {
    std::vector<std::string> files = ExampleFiles();
    if (files.empty() || Shell("command -v gerbv").empty()) {
        if (std::getenv("CI") != nullptr) {
            FAIL() << "gerbv and its examples are needed in CI (scripts/deps.sh --tests installs them)";
        }
        GTEST_SKIP() << "gerbv and its examples are not installed";
    }
    const std::vector<std::string> own = OwnFiles();
    files.insert(files.end(), own.begin(), own.end());
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("orv-" + overlay_test::TestName());
    std::filesystem::create_directories(work);
    Open();
    std::vector<Figures> table;
    std::vector<std::string> notCompared;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(path);
        ASSERT_NE(source, nullptr);
        const int32_t type = DetectDrawingFileType(*source);
        const size_t asked = m_sandbox.Prompt().Requests().size();
        const COverlayImport::Result result = COverlayImport::ImportFile(*m_app, path);
        const char* notGerber = NotGerberReason(path);
        if (result.m_overlayId == 0) {
            // Refused with its box; only a file that is no Gerber may be.
            EXPECT_GT(m_sandbox.Prompt().Requests().size(), asked);
            EXPECT_NE(notGerber, nullptr) << "a Gerber file the import refuses";
            notCompared.push_back(path + " (" + (notGerber != nullptr ? notGerber : "REFUSED") + ")");
            continue;
        }
        if (type != kDrawingFileGerber) {
            EXPECT_TRUE(type == kDrawingFileHpgl || COverlayImport::IsPictureFile(path));
            notCompared.push_back(
                path + (type == kDrawingFileHpgl ? " (imported as HPGL)" : " (imported as a picture)"));
            continue; // the viewer reads neither
        }
        COverlayControl* control = m_app->FindOverlayControl(result.m_overlayId);
        ASSERT_NE(control, nullptr);
        const std::shared_ptr<const DrawList> drawing = control->GetDrawList();
        ASSERT_TRUE(drawing != nullptr && !drawing->IsEmpty());
        if (!result.m_added) {
            continue; // the same drawing as a file before it
        }
        const std::string stem = (work / std::filesystem::path(path).filename()).string();
        Shell("gerbv --export=rs274x --output=" + Quoted(stem + ".gbx") + " " + Quoted(path) +
              " >/dev/null 2>&1");
        const ViewerExport exported = ReadViewerExport(stem + ".gbx");
        DrawExtentPoint minimum;
        DrawExtentPoint maximum;
        GetDrawListExtent(drawing->Head(), minimum, maximum);
        // The window: our extent and every coordinate of the viewer's, with a margin, in inches.
        QRectF box(QPointF(minimum.x / 254.0, minimum.y / 254.0),
                   QPointF(maximum.x / 254.0, maximum.y / 254.0));
        if (!exported.box.isNull()) {
            box = box.united(exported.box);
        }
        const double margin = 0.05 + 0.05 * std::max(box.width(), box.height());
        const double x0 = box.left() - margin;
        const double y0 = box.top() - margin;
        const double width = box.width() + 2 * margin;
        const double height = box.height() + 2 * margin;
        // Fine enough that a pad of a quarter millimetre covers two pixels.
        const int dpi = std::clamp(static_cast<int>(1200 / std::max(width, height)), 200, 600);
        auto viewerPicture = [&](const std::string& png, double left, double bottom, double w, double h,
                                 double d) {
            std::ostringstream command;
            command << std::fixed << std::setprecision(6) << "gerbv --export=png --border=0 --dpi=" << d
                    << " --origin=" << left << "x" << bottom << " --window_inch=" << w << "x" << h
                    << " --foreground=#000000FF --background=#FFFFFF --output=" << Quoted(png) << " "
                    << Quoted(path) << " >/dev/null 2>&1";
            Shell(command.str());
            return QImage(QString::fromStdString(png));
        };
        const QImage viewer = viewerPicture(stem + ".png", x0, y0, width, height, dpi);
        if (viewer.isNull()) {
            ADD_FAILURE() << "the viewer rendered nothing";
            continue;
        }

        QImage ours(viewer.size(), QImage::Format_RGB32);
        ours.fill(Qt::white);
        {
            QPainter painter(&ours);
            painter.setPen(QPen(Qt::black, 0));
            const double perUnit = dpi / 254.0;
            painter.setTransform(QTransform(perUnit, 0, 0, -perUnit, -x0 * dpi, viewer.height() + y0 * dpi));
            COverlayUtility::PaintDrawing(painter, drawing->Head());
        }
        Figures figures;
        figures.file = Shown(path);
        figures.dpi = dpi;
        // One way: our paint lies on the viewer's.
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                if (Dark(ours, x, y)) {
                    ++figures.painted;
                    figures.onViewer += DarkNear(viewer, x, y, 2) ? 1 : 0;
                }
            }
        }
        // The other way: each dark feature of the viewer's is touched by our paint.
        const std::vector<std::vector<QPoint>> areas = DarkAreas(viewer, 4);
        figures.areas = areas.size();
        for (const std::vector<QPoint>& area : areas) {
            const bool touched = std::any_of(
                area.begin(), area.end(), [&](const QPoint& p) { return DarkNear(ours, p.x(), p.y(), 2); });
            figures.areasTouched += touched ? 1 : 0;
            if (!touched && figures.areas - figures.areasTouched <= 3) {
                ADD_FAILURE() << "nothing painted on the viewer's dark area of " << area.size()
                              << " pixels at pixel (" << area.front().x() << ", " << area.front().y() << ")";
            }
        }
        // Every flash of the viewer's whole picture.
        for (const QPointF& flash : exported.flashes) {
            const int px = static_cast<int>(std::floor((flash.x() - x0) * dpi));
            const int py = static_cast<int>(std::floor(viewer.height() - (flash.y() - y0) * dpi));
            if (!DarkNear(viewer, px, py, 1)) {
                continue; // the viewer itself shows nothing there
            }
            ++figures.flashes;
            if (DarkNear(ours, px, py, 2)) {
                ++figures.flashesFound;
            } else if (figures.flashes - figures.flashesFound <= 3) {
                ADD_FAILURE() << "no pad painted where the viewer flashes one, at (" << flash.x() << ", "
                              << flash.y() << ") in, pixel (" << px << ", " << py << ")";
            }
        }
        // What the editor shows: the viewer's picture of our extent at the editor's size, the same way
        // up, agrees with it better than the viewer's picture turned over.
        const QImage editor = EditorRendering(result.m_overlayId);
        const int64_t shownWidth = View().GetDrawingPixelWidth();
        const int64_t shownHeight = View().GetDrawingPixelHeight();
        if (!editor.isNull() && shownWidth > 20 && shownHeight > 20) {
            const double extentWidth = (maximum.x - minimum.x) / 254.0;
            const double extentHeight = (maximum.y - minimum.y) / 254.0;
            // Cut from the viewer's fine picture and made smaller: asked for a coarse one itself, the
            // viewer leaves out pads finer than its pixels.
            const QRectF extentPixels(
                QPointF((minimum.x / 254.0 - x0) * dpi, viewer.height() - (maximum.y / 254.0 - y0) * dpi),
                QSizeF(extentWidth * dpi, extentHeight * dpi));
            const QImage atEditorSize =
                viewer.copy(extentPixels.toAlignedRect())
                    .scaled(static_cast<int>(shownWidth), static_cast<int>(shownHeight),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .copy(0, 0, editor.width(), editor.height());
            figures.editorUp = ShareOnViewer(editor, atEditorSize, 2);
            figures.editorDown = ShareOnViewer(editor, atEditorSize.mirrored(false, true), 2);
            EXPECT_GE(figures.editorUp, figures.editorDown) << "the editor shows the board upside down";
            EXPECT_GE(figures.editorUp, 0.9);
            editor.save(QString::fromStdString(stem + ".editor-shows.png"));
        }
        // For a look: the viewer's picture grey, our painting black where it lies on it, red where not.
        QImage both(viewer.size(), QImage::Format_RGB32);
        for (int y = 0; y < both.height(); ++y) {
            for (int x = 0; x < both.width(); ++x) {
                const bool painted = Dark(ours, x, y);
                both.setPixel(x, y,
                              painted ? (DarkNear(viewer, x, y, 2) ? 0xFF000000U : 0xFFFF0000U)
                                      : (Dark(viewer, x, y) ? 0xFFB4B4B4U : 0xFFFFFFFFU));
            }
        }
        both.save(QString::fromStdString(stem + ".compared.png"));
        EXPECT_GT(figures.painted, 0);
        EXPECT_GE(static_cast<double>(figures.onViewer), 0.99 * static_cast<double>(figures.painted));
        EXPECT_EQ(figures.flashesFound, figures.flashes);
        EXPECT_EQ(figures.areasTouched, figures.areas);
        table.push_back(figures);
    }
    std::cout << "file | dpi | painted px | on viewer (2 px) | viewer areas | touched | viewer flashes | "
                 "painted there | editor on viewer: up | turned over\n";
    for (const Figures& f : table) {
        std::cout << f.file << " | " << f.dpi << " | " << f.painted << " | " << std::fixed
                  << std::setprecision(2) << (f.painted > 0 ? 100.0 * f.onViewer / f.painted : 0.0) << " % | "
                  << f.areas << " | " << f.areasTouched << " | " << f.flashes << " | " << f.flashesFound
                  << " | " << 100.0 * f.editorUp << " % | " << 100.0 * f.editorDown << " %\n";
    }
    std::cout << "not compared (not Gerber, or HPGL): " << notCompared.size() << "\n";
    for (const std::string& r : notCompared) {
        std::cout << "  " << Shown(r) << "\n";
    }
}

} // namespace
} // namespace orv
