// Small Gerber files of the kinds CAD tools write today, one a case, each imported and painted: the
// flashes must have the sizes and places the Gerber format gives them, in the primitives made and in
// the pixels painted.
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/COverlayUtility.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/ImportSource.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/overlay/import/support/DrawingDescription.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace orv {
namespace {

// Millimetres, six decimals, as KiCad writes them.
constexpr const char* kHeader = "%FSLAX46Y46*%%MOMM*%";

// KiCad 7's rounded rectangle: a radius and four corners; KiCad 8 adds a rotation.
constexpr const char* kRoundRect7 =
    "%AMRoundRect*\n0 Rectangle with rounded corners*\n0 $1 Rounding radius*\n"
    "4,1,4,$2,$3,$4,$5,$6,$7,$8,$9,$2,$3,0*\n"
    "1,1,$1+$1,$2,$3*\n1,1,$1+$1,$4,$5*\n1,1,$1+$1,$6,$7*\n1,1,$1+$1,$8,$9*\n"
    "20,1,$1+$1,$2,$3,$4,$5,0*\n20,1,$1+$1,$4,$5,$6,$7,0*\n20,1,$1+$1,$6,$7,$8,$9,0*\n"
    "20,1,$1+$1,$8,$9,$2,$3,0*%\n";
// Every primitive here takes $10 as its rotation, so an aperture built on this macro passes ten
// parameters with the angle last; kRoundRect7 writes the angle as a literal 0 and needs only nine.
constexpr const char* kRoundRect8 =
    "%AMRoundRect*\n0 Rectangle with rounded corners*\n"
    "4,1,4,$2,$3,$4,$5,$6,$7,$8,$9,$2,$3,$10*\n"
    "1,1,$1+$1,$2,$3,$10*\n1,1,$1+$1,$4,$5,$10*\n1,1,$1+$1,$6,$7,$10*\n1,1,$1+$1,$8,$9,$10*\n"
    "20,1,$1+$1,$2,$3,$4,$5,$10*\n20,1,$1+$1,$4,$5,$6,$7,$10*\n20,1,$1+$1,$6,$7,$8,$9,$10*\n"
    "20,1,$1+$1,$8,$9,$2,$3,$10*%\n";

// Turns millimetres into the integer a six-decimal format statement expects, rounded to the
// nearest unit: 5 mm gives "5000000" and -0.25 mm gives "-250000". Only cases under kHeader use
// it; the others write their coordinates by hand.
std::string Mm(double value) {
    return std::to_string(std::llround(value * 1e6));
}

// At(5, 5) is "X5000000Y5000000", ready for a D01, D02 or D03 code to follow.
std::string At(double x, double y) {
    return "X" + Mm(x) + "Y" + Mm(y);
}

// A pad outline of 120 edges (121 points, the last the first again) on a circle of 2 mm.
std::string OutlineMacro() {
    // Primitive 4 is the outline, with exposure 1 and a count of 120 vertices; the points follow,
    // and the final ",0" is the rotation.
    std::string body = "%AMOUTLINE120*4,1,120";
    for (int i = 0; i <= 120; ++i) {
        // Taking i % 120 makes the angle for i = 120 exactly zero, so the closing point prints as
        // the same text as the first rather than differing in its last decimal.
        const double a = 2.0 * std::numbers::pi * (i % 120) / 120.0;
        char point[64];
        std::snprintf(point, sizeof point, ",%.6f,%.6f", 2.0 * std::cos(a), 2.0 * std::sin(a));
        body += point;
    }
    return body + ",0*%\n";
}

// A point in millimetres where the painted picture is tested.
struct Probe {
    double x = 0.0; // mm
    double y = 0.0;
};

struct Case {
    const char* name;
    std::string text;
    // The box the painted pixels lie in, in drawing units (tenths of a millimetre).
    DrawExtentPoint minimum;
    DrawExtentPoint maximum;
    // Points where some nearby pixel must be dark, and below it, points where none may be.
    std::vector<Probe> dark;
    std::vector<Probe> light;
    // Primitives the drawing must hold, as the drawing description writes them (empty: not checked).
    std::vector<std::string> holds;
};

// The drawing painted at ten pixels a millimetre, y up, the origin at the picture's centre.
constexpr int kSide = 1000;
// The transform sends (x, y) in drawing units to pixel (x + 500, 500 - y), so a drawing unit is
// one pixel. The pen has width 0, which Qt draws as one pixel whatever the transform.
QImage Paint(const DrawList& drawing) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(QTransform(1.0, 0.0, 0.0, -1.0, kSide / 2.0, kSide / 2.0));
    painter.setPen(QPen(Qt::black, 0));
    COverlayUtility::PaintDrawing(painter, drawing.Head());
    painter.end();
    return image;
}

// Uses the same mapping as Paint, but from millimetres: (5, 5) gives (550, 450) and (-12.3, 0)
// gives (377, 500).
QPoint Pixel(const Probe& probe) {
    return {static_cast<int>(std::lround(kSide / 2.0 + probe.x * 10.0)),
            static_cast<int>(std::lround(kSide / 2.0 - probe.y * 10.0))};
}

// The box of the dark pixels.
QRect DarkBox(const QImage& image) {
    // A default QRect is null, and uniting a null rectangle with a pixel yields that pixel, so the
    // box stays null only when no pixel is dark.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grey below 128 counts as dark, so faint antialiased edges do not widen the box.
            if (qGray(image.pixel(x, y)) < 128) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Dark: some pixel of the 3 x 3 around the probe is; light: none is.
bool DarkNear(const QImage& image, const Probe& probe) {
    // Neighbours outside the image are skipped, so a probe beyond the picture always reads as
    // light. The 3 x 3 window gives each probe a tolerance of one pixel, 0.1 mm.
    const QPoint at = Pixel(probe);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && qGray(image.pixel(p)) < 128) {
                return true;
            }
        }
    }
    return false;
}

// Each import's requests go to m_prompt for the life of the test, and the test reads them back at
// the end. m_prompt is declared before m_install because members are built in that order and
// m_install is built from it.
class GerberFormatCasesTest : public testing::QtWidgetTest {
protected:
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_install{m_prompt};
};

// Every case is imported from memory. Its description is then searched for the expected
// primitives, and the painted box and probes are checked against the numbers the format gives.
TEST_F(GerberFormatCasesTest, EachFileImportsWithTheFlashesSizesAndPlacesTheFormatGives) {
    const std::string h = kHeader;
    const std::string roundRect1 = h + kRoundRect7 +
                                   "%ADD10RoundRect,0.250000X-0.250000X-0.250000X0.250000X-0.250000X0.250000X"
                                   "0.250000X-0.250000X0.250000*%\nD10*\n" +
                                   At(5, 5) + "D03*\nM02*\n";
    const std::string roundRect25 =
        h + kRoundRect8 +
        "%ADD10RoundRect,0.500000X-12.000000X-12.000000X12.000000X-12.000000X12.000000X12.000000X"
        "-12.000000X12.000000X0*%\nD10*\n" +
        At(0, 0) + "D03*\nM02*\n";
    // A 300-character object attribute, written both before and after the flash, which must still
    // come out as a 1 mm circle at 3, 3.
    const std::string attribute = "%TO.C," + std::string(300, 'R') + "*%\n";
    // D11, a 0.1 mm circle, draws the track that follows the flash. The track must start where the
    // flash was made, so its first probe sits inside the thermal's gap.
    const std::string thermal = h + "%AMTHERMAL*7,0,0,4,3,0.5,0*%\n%ADD10THERMAL*%%ADD11C,0.1*%\n";
    const std::string moire = h + "%AMMOIRE*6,0,0,4,0.5,0.5,2,0.1,5,0*%\n%ADD10MOIRE*%%ADD11C,0.1*%\n";
    // A 4 by 1 mm rectangle, shared by the LR and IR cases so that their turned boxes can be
    // compared.
    const std::string bar = "%ADD10R,4X1*%\n";
    // A triangle at (0,0), (2,0) and (0,1), with the first point repeated to close it. It lies
    // right of the origin, so a mirror in x shows as dark on the left.
    const std::string triangle = "%AMTRI*4,1,3,0,0,2,0,0,1,0,0,0*%\n%ADD10TRI*%\n";
    // In the incremental inch case, format 2.4 reads X5000 as 0.5 inch, 12.7 mm, and each flash
    // adds that step, giving 127, 254 and 381 units. The 0.1 inch circle reaches 12.7 units beyond
    // the end flashes, which gives the box 114 to 394. In the polygon case, a diameter of 10 mm
    // spans -50 to 50.
    const Case cases[] = {
        {"KiCad 7 RoundRect of 1 mm",
         roundRect1,
         {45, 45},
         {55, 55},
         {{5, 5}, {5.0, 5.4}, {5.4, 5.0}, {4.6, 5.0}},
         {{5.8, 5.0}, {5.0, 4.2}},
         {"C 48,48 1 5 0,0", "C 53,53 1 5 0,0"}},
        {"KiCad 8 RoundRect of 25 mm",
         roundRect25,
         {-125, -125},
         {125, 125},
         {{0, 0}, {12, 12}, {-12, -12}, {12, -12}, {-12, 12}, {12.3, 0}, {0, -12.3}},
         {{13, 0}, {0, -13}, {12.5, 12.5}, {-12.5, -12.5}},
         {"C -120,-120 1 10 0,0", "C 120,120 1 10 0,0"}},
        {"121-point outline macro pad",
         h + OutlineMacro() + "%ADD10OUTLINE120*%D10*" + At(10, -10) + "D03*M02*",
         {80, -120},
         {120, -80},
         {{10, -10}, {11.8, -10}, {10, -8.2}},
         {{12.3, -10}, {10, -12.3}, {11.6, -8.4}},
         {}},
        {"300-character object attribute",
         h + attribute + "%ADD10C,1*%D10*" + At(3, 3) + "D03*" + attribute + "M02*",
         {25, 25},
         {35, 35},
         {{3, 3}},
         {{0, 0}},
         {"C 30,30 1 10 0,0"}},
        {"incremental coordinates with G54",
         "%FSLIX24Y24*%%MOIN*%%ADD10C,0.1*%G54D10*X5000Y0D03*G54D10*X5000Y0D03*X5000Y0D03*M02*",
         {114, -13},
         {394, 13},
         {{12.7, 0}, {25.4, 0}, {38.1, 0}},
         {{0, 0}},
         {"C 127,0 1 25 0,0", "C 254,0 1 25 0,0", "C 381,0 1 25 0,0"}},
        {"a second format statement replaces the first",
         "%FSLAX24Y24*%%MOMM*%%FSLAX35Y35*%%ADD10C,1*%D10*X1000000Y0D03*M02*",
         {95, -5},
         {105, 5},
         {{10, 0}},
         {{0.1, 0}},
         {"C 100,0 1 10 0,0"}},
        {"one-letter macro name",
         h + "%AMT*1,1,2,0,0*%%ADD10T*%D10*" + At(-4, 4) + "D03*M02*",
         {-50, 30},
         {-30, 50},
         {{-4, 4}, {-3.2, 4}},
         {{-2.5, 4}},
         {"C -40,40 1 20 0,0"}},
        {"polygon with a rectangular hole",
         h + "%ADD10P,10X4X0X4X2*%D10*" + At(0, 0) + "D03*M02*",
         {-50, -50},
         {50, 50},
         {{3, 0}, {-3, 0}, {0, 1.5}, {0, -4}},
         {{0, 0}, {1.5, 0.5}, {4, 4}},
         {"PG 0,0 1 1 5 100 4 40,20 0"}},
        {"track after a thermal flash starts at the flash point",
         thermal + "D10*" + At(0, 0) + "D03*D11*" + At(10, 0) + "D01*M02*",
         {-20, -20},
         {100, 20},
         {{0.5, 0}, {1.75, 0}, {5, 0}},
         {{0.5, 0.5}},
         {}},
        {"track after a moire flash starts at the flash point",
         moire + "D10*" + At(0, 0) + "D03*D11*" + At(10, 10) + "D01*M02*",
         {-25, -25},
         {100, 100},
         {{4, 4}, {7, 7}},
         {{4, 5.5}},
         {}},
        {"LR turns the apertures after it",
         h + bar + "%LR45*%D10*" + At(0, 0) + "D03*M02*",
         {-18, -18},
         {18, 18},
         {{1.2, 1.2}, {-1.2, -1.2}},
         {{1.5, 0}, {0, 1.5}},
         {"R 0,0 1 2 40x10 0,0 45"}},
        {"LR turns an obround off the axes as its outline",
         h + "%ADD10O,4X1*%%LR45*%D10*" + At(0, 0) + "D03*M02*",
         {-16, -16},
         {16, 16},
         {{1.2, 1.2}, {-1.2, -1.2}, {0, 0}},
         {{1.5, 0}, {0, 1.5}, {1.5, -1.5}},
         {}},
        {"LM mirrors the apertures after it",
         h + triangle + "%LMX*%D10*" + At(0, 0) + "D03*M02*",
         {-20, 0},
         {0, 10},
         {{-1.0, 0.2}},
         {{1.0, 0.2}},
         {}},
        {"LS scales the apertures after it",
         h + "%ADD10C,1*%%LS2*%D10*" + At(0, 0) + "D03*%LS1*%" + At(5, 0) + "D03*M02*",
         {-10, -10},
         {55, 10},
         {{0.9, 0}, {5.4, 0}},
         {{5.7, 0}, {0, 1.2}},
         {"C 0,0 1 20 0,0", "C 50,0 1 10 0,0"}},
        {"AB block flashed twice, turned the second time",
         h + "%ADD10C,0.5*%%ABD20*%D10*" + At(0, 0) + "D02*" + At(3, 0) + "D01*" + At(3, 0) +
             "D03*%AB*%D20*" + At(5, 5) + "D03*%LR90*%" + At(-5, -5) + "D03*M02*",
         {-53, -50},
         {83, 53},
         {{6.5, 5}, {8, 5}, {-5, -3.5}, {-5, -2}},
         {{6.5, 6}, {-3.5, -5}},
         {"C 80,50 1 5 0,0", "C -50,-20 1 5 0,0"}},
        {"OF shifts the image",
         h + "%OFA1.0B2.0*%%ADD10C,1*%D10*" + At(0, 0) + "D03*M02*",
         {5, 15},
         {15, 25},
         {{1, 2}},
         {{0, 0}},
         {"C 10,20 1 10 0,0"}},
        {"IR turns the image",
         h + "%IR90*%" + bar + "D10*" + At(5, 0) + "D03*M02*",
         {-5, 30},
         {5, 70},
         {{0, 6.8}, {0, 3.2}},
         {{5, 0}, {1.5, 5}},
         {"R 0,50 1 2 40x10 0,0 90"}},
        {"MI mirrors the image",
         h + "%MIA1B0*%" + triangle + "D10*" + At(5, 0) + "D03*" + At(5, 0) + "D02*" + At(8, 0) + "D01*M02*",
         {-80, 0},
         {-50, 10},
         {{-6.0, 0.2}, {-7.5, 0}},
         {{-4.0, 0.2}, {5, 0.2}},
         {"M -50,0", "L -80,0"}},
        {"IP NEG: what the file draws is clear on a dark ground",
         h + "%IPNEG*%%ADD10C,2*%D10*" + At(0, 0) + "D03*" + At(10, 0) + "D03*M02*",
         {-20, -20},
         {120, 20},
         {{1.5, 0}, {5, 0}, {0, 1.5}},
         {{0, 0}, {10, 0}},
         {}},
        // A track shown clear clears all its aperture covers, round ends included, as a pad does.
        {"IP NEG: a track of the file is clear across its width",
         h + "%IPNEG*%%ADD10C,1*%D10*" + At(-5, 0) + "D02*" + At(5, 0) + "D01*M02*",
         {-65, -15},
         {65, 15},
         {{0, 1.0}, {6.2, 0}, {-6.2, 0}},
         {{0, 0}, {0, 0.3}, {0, -0.3}, {5.3, 0}, {-5.3, 0}},
         {}},
        {"LP C tracks across a dark pad: straight, round an arc, of a rectangle",
         h + "%ADD10C,1*%%ADD11R,20X20*%%ADD12R,1X0.5*%D11*" + At(0, 0) + "D03*%LPC*%D10*" + At(-8, -6) +
             "D02*" + At(8, -6) + "D01*" + At(0, -3) + "D02*G75*G03" + At(0, -3) + "I0J3000000D01*G01*D12*" +
             At(-8, 6) + "D02*" + At(8, 8) + "D01*%LPD*%M02*",
         {-100, -100},
         {100, 100},
         {{0, 0}, {0, -6.8}, {0, 2.3}, {0, 4.2}, {0, 7.6}},
         {{0, -6}, {0, -5.65}, {8.3, -6}, {0, 3.3}, {-3.3, 0}, {2.4, -2.0}, {0, 7.0}, {0, 7.2}},
         {}},
    };
    // SCOPED_TRACE tags every failure below with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportMemorySource source(c.text);
        const DrawList drawing = GerberConvert(source);
        // A case that imports nothing is reported once and skipped, rather than failing on every
        // box and probe check.
        if (drawing.IsEmpty()) {
            ADD_FAILURE() << "the file imports nothing";
            continue;
        }
        // The expected primitives are found as substrings, so the drawing may hold more than the
        // case lists.
        const std::string description = test::Describe(drawing);
        for (const std::string& primitive : c.holds) {
            EXPECT_NE(description.find(primitive), std::string::npos) << primitive << " in " << description;
        }
        const QImage picture = Paint(drawing);
        const QRect painted = DarkBox(picture);
        // Columns less the centre give drawing units directly. Rows are flipped, so the bottom
        // painted row gives the minimum y. A slack of two units, 0.2 mm, allows for edge pixels;
        // the first pad spans columns near 545 to 555, hence 45 and 55.
        EXPECT_NEAR(painted.left() - kSide / 2, c.minimum.x, 2);
        EXPECT_NEAR(kSide / 2 - painted.bottom(), c.minimum.y, 2);
        EXPECT_NEAR(painted.right() - kSide / 2, c.maximum.x, 2);
        EXPECT_NEAR(kSide / 2 - painted.top(), c.maximum.y, 2);
        for (const Probe& probe : c.dark) {
            EXPECT_TRUE(DarkNear(picture, probe)) << "dark at " << probe.x << "," << probe.y << " mm";
        }
        for (const Probe& probe : c.light) {
            EXPECT_FALSE(DarkNear(picture, probe)) << "light at " << probe.x << "," << probe.y << " mm";
        }
    }
    // Across all the cases, importing must not have asked the prompt anything.
    EXPECT_TRUE(m_prompt->Requests().empty());
}

} // namespace
} // namespace orv
