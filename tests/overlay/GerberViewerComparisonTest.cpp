// The board drawings of an independent Gerber viewer's example files, imported through the overlay
// editor's import and painted by the overlay painter, laid over the viewer's own rendering of the same
// file at the same scale and orientation (gerbv, installed with the test dependencies).
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayUtility.h"
#include "overlay/import/DetectDrawingFileType.h"
#include "overlay/import/ImportSource.h"
#include "project/COverlayControl.h"
#include "tests/overlay/support/OverlayEditorFixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// Where the viewer flashes its pads, in inches, from its own RS-274X export of the file (absolute
// coordinates, one statement a line); flashes under clear polarity are left out.
std::vector<QPointF> ViewerFlashes(const std::string& exported) {
    std::ifstream in(exported);
    std::vector<QPointF> flashes;
    double unit = 1.0;
    double xScale = 1e-6;
    double yScale = 1e-6;
    bool clear = false;
    double x = 0.0;
    double y = 0.0;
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
        if (line.find("D03") != std::string::npos && !clear) {
            flashes.emplace_back(x, y);
        }
    }
    return flashes;
}

bool Dark(const QImage& image, int x, int y) {
    return image.valid(x, y) && qGray(image.pixel(x, y)) < 128;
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

struct Figures {
    std::string file;
    int64_t painted = 0;
    int64_t onViewer = 0;
    int flashes = 0;
    int flashesFound = 0;
    int dpi = 0;
};

class GerberViewerComparisonTest : public overlay_test::OverlayEditorTest {};

TEST_F(GerberViewerComparisonTest, ExampleFilesPaintWhereTheViewerDrawsThem) {
    const std::vector<std::string> files = ExampleFiles();
    if (files.empty() || Shell("command -v gerbv").empty()) {
        GTEST_SKIP() << "gerbv and its examples are not installed";
    }
    const std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("orv-" + overlay_test::TestName());
    std::filesystem::create_directories(work);
    std::vector<Figures> table;
    std::vector<std::string> refused;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(path);
        ASSERT_NE(source, nullptr);
        const int32_t type = DetectDrawingFileType(*source);
        const size_t asked = m_sandbox.Prompt().Requests().size();
        const COverlayImport::Result result = COverlayImport::ImportFile(*m_app, path);
        if (result.m_overlayId == 0) {
            // Not a drawing this import reads (or one it cannot draw): refused with its box.
            EXPECT_GT(m_sandbox.Prompt().Requests().size(), asked);
            refused.push_back(path + (m_sandbox.Prompt().Requests().size() > asked
                                          ? " (" + m_sandbox.Prompt().Requests().back().caption + ": " +
                                                m_sandbox.Prompt().Requests().back().text + ")"
                                          : ""));
            continue;
        }
        if (type != kDrawingFileGerber) {
            EXPECT_TRUE(type == kDrawingFileHpgl || COverlayImport::IsPictureFile(path));
            refused.push_back(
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
        DrawExtentPoint minimum;
        DrawExtentPoint maximum;
        GetDrawListExtent(drawing->Head(), minimum, maximum);
        // The window: the drawing's extent and a margin, in inches; at most 1200 pixels across.
        const double margin = 0.05 + 0.05 * std::max(maximum.x - minimum.x, maximum.y - minimum.y) / 254.0;
        const double x0 = minimum.x / 254.0 - margin;
        const double y0 = minimum.y / 254.0 - margin;
        const double width = (maximum.x - minimum.x) / 254.0 + 2 * margin;
        const double height = (maximum.y - minimum.y) / 254.0 + 2 * margin;
        // Fine enough that a pad of a quarter millimetre covers two pixels.
        const int dpi = std::clamp(static_cast<int>(1200 / std::max(width, height)), 200, 600);
        const std::string stem = (work / std::filesystem::path(path).filename()).string();
        std::ostringstream command;
        command << std::fixed << std::setprecision(6) << "gerbv --export=png --border=0 --dpi=" << dpi
                << " --origin=" << x0 << "x" << y0 << " --window_inch=" << width << "x" << height
                << " --foreground=#000000FF --background=#FFFFFF --output=" << Quoted(stem + ".png") << " "
                << Quoted(path)
                << " >/dev/null 2>&1; gerbv --export=rs274x --output=" << Quoted(stem + ".gbx") << " "
                << Quoted(path) << " >/dev/null 2>&1";
        Shell(command.str());
        QImage viewer(QString::fromStdString(stem + ".png"));
        // A negative image (%IPNEG) is shown by the viewer as a dark field with its objects clear;
        // the overlay draws the objects themselves, so they are compared with the clear parts.
        if (Shell("grep -a -c '%IPNEG' " + Quoted(path)).rfind("0", 0) != 0) {
            viewer.invertPixels();
        }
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
        figures.file = path.substr(path.find("/examples/") + 10);
        figures.dpi = dpi;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                if (Dark(ours, x, y)) {
                    ++figures.painted;
                    figures.onViewer += DarkNear(viewer, x, y, 2) ? 1 : 0;
                }
            }
        }
        for (const QPointF& flash : ViewerFlashes(stem + ".gbx")) {
            const int px = static_cast<int>(std::floor((flash.x() - x0) * dpi));
            const int py = static_cast<int>(std::floor(viewer.height() - (flash.y() - y0) * dpi));
            if (!DarkNear(viewer, px, py, 1)) {
                continue; // the viewer itself shows nothing there
            }
            ++figures.flashes;
            if (DarkNear(ours, px, py, 2)) {
                ++figures.flashesFound;
            } else {
                ADD_FAILURE() << "no pad painted where the viewer flashes one, at (" << flash.x() << ", "
                              << flash.y() << ") in, pixel (" << px << ", " << py << ")";
            }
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
        table.push_back(figures);
    }
    std::cout << "file | dpi | painted px | on viewer (2 px) | viewer flashes | painted there\n";
    for (const Figures& f : table) {
        std::cout << f.file << " | " << f.dpi << " | " << f.painted << " | " << std::fixed
                  << std::setprecision(2) << (f.painted > 0 ? 100.0 * f.onViewer / f.painted : 0.0) << " % | "
                  << f.flashes << " | " << f.flashesFound << "\n";
    }
    std::cout << "not compared (refused, or HPGL): " << refused.size() << "\n";
    for (const std::string& r : refused) {
        std::cout << "  " << r.substr(r.find("/examples/") + 10) << "\n";
    }
}

} // namespace
} // namespace orv
