#include "overlay/import/GerberConvert.h"
#include "core/drawing/DrawingRecords.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/overlay/import/support/DrawingDescription.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orv {
namespace {

using test::ConvertGerberText;
using test::Describe;

constexpr const char* kInches = "%FSLAX24Y24*%%MOIN*%";

class GerberConvertTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_install{m_prompt};
};

TEST_F(GerberConvertTest, StatementsAndUnits) {
    struct Case {
        std::string text;
        const char* drawing;
    };
    const std::string in = kInches;
    const Case cases[] = {
        {in + "X10000Y20000D02*", "M 254,508"},
        {"%FSTAX24Y24*%%MOIN*%X1Y0D02*", "M 2540,0"}, // X1 is 100000
        {"%MOMM*%%FSLAX33Y33*%X1000Y0D01*", "L 10,0"},
        {in + "%ADD11C,0.5*%D11*X0Y0D03*", "M 0,0; C 0,0 1 127 0,0"},
        {in + "%ADD10C,0.5*%D10*X0Y0D03*", "M 0,0; C 0,0 1 127 0,0"}, // D10 flashes like any aperture
        {in + "X0Y0D03*", "M 0,0"},                                   // no aperture selected
        {in + "%ADD12R,0.1X0.2*%D12*X0Y0D03*", "M 0,0; R 0,0 1 2 25x51 0,0 0"}, // 50.8 is 51, not 50
        {in + "%SRX3Y2I0.1J0.2*%", "SR 3,2 25,51"},
        // A pad finer than the drawing unit stays a pad one unit across; 3.8201 in is 970.3.
        {"%FSTAX24Y24*%%MOIN*%%ADD29R,0.0016X0.0050*%D29*X038201Y016551D03*",
         "M 970,420; R 970,420 1 2 1x1 0,0 0"},
        {in + "X0Y0D02*M02*X10000Y10000D01*", "M 0,0"},
        {in + "X0Y0D02*M00*X10000Y10000D01*", "M 0,0"},
        {in + "X0Y0D02M02*X10000Y10000D01*", "M 0,0"},
        {in + "G1X10000Y10000D01*", "L 254,254"},            // a one-digit G keeps its coordinates
        {"%FSLAX24Y24*%G70*G70*X10000Y0D02*", "M 254,0"},    // the unit factor enters once
        {"%FSLAX24Y24*%%MOMM*%G70*X10000Y0D02*", "M 254,0"}, // the last unit statement holds
        {"%FSLAX24Y24*%%ADD11C,0.5*%D11*X10000Y0D03*", "M 254,0; C 254,0 1 127 0,0"}, // no units: inches
        {in + "G91*X10000Y0D02*X10000D01*Y-10000D01*", "M 254,0; L 508,0; L 508,-254"},
        {in + "X10000Y0D02*G91*G54*X5000Y0D01*", "M 254,0; L 381,0"}, // G54 leaves the mode alone
        {in + "G04 X99999Y99999D01*X0Y0D02*", "M 0,0"},
        {in + "%SFA2B0.5*%X10000Y10000D02*", "M 508,127"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ConvertGerberText(c.text)), c.drawing) << c.text;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// What CAD tools of today write, and what RS-274X readers make of it.
TEST_F(GerberConvertTest, ModesUnitsPolarityAndApertures) {
    struct Case {
        const char* name;
        std::string text;
        std::string drawing;
    };
    const std::string in = kInches;
    // A quarter circle of radius 254 about the origin: its box.
    const std::string box = "A -254,254 254,-254 ";
    const Case cases[] = {
        {"X2 attributes",
         "%TF.FileFunction,Copper,L1,Top*%" + in + "%TA.AperFunction,Conductor*%%TO.N,GND*%" +
             "X0Y0D02*%TD*%X10000Y0D01*",
         "M 0,0; L 254,0"},
        // Only G01, G02 and G03 are interpolation modes.
        {"G04 between G03 and its arc", in + "X10000Y0D02*G03*G04 note*X0Y10000I-10000J0D01*",
         "M 254,0; A -254,254 254,-254 0,254 254,0; M 0,254"},
        {"G54 between G03 and its arc", in + "X10000Y0D02*G03*G54D11*X0Y10000I-10000J0D01*",
         "M 254,0; A -254,254 254,-254 0,254 254,0; M 0,254"},
        {"G75 between G03 and its arc", in + "X10000Y0D02*G03*G75*X0Y10000I-10000J0D01*",
         "M 254,0; A -254,254 254,-254 0,254 254,0; M 0,254"},
        // A region is a filled area: its edges between the area's markers, arcs kept.
        {"G36 region keeps its arcs", in + "X10000Y0D02*G36*G03*X0Y10000I-10000J0D01*G37*G37*",
         "M 254,0; P 2,0; A -254,254 254,-254 0,254 254,0; M 0,254; P 3,0"},
        // A circle, not the ellipse through both ends: the chord is vertical, the centre off it.
        {"arc of a chord off its centre", in + "G75*X1411Y610D02*G03X1411Y441I-111J-85D01*",
         "M 36,15; A 29,17 37,10 36,11 36,15; M 36,11"},
        {"linear move ignores I and J", in + "X0Y0D02*G01X10000Y0I500J0D01*", "M 0,0; L 254,0"},
        // G74: unsigned offsets, the centre that gives a quarter arc; one arc per quadrant.
        {"G74 first quadrant", in + "G74*X10000Y0D02*G03X0Y10000I10000J0D01*",
         "M 254,0; " + box + "0,254 254,0; M 0,254"},
        {"G74 second quadrant", in + "G74*X0Y10000D02*G03X-10000Y0I0J10000D01*",
         "M 0,254; " + box + "-254,0 0,254; M -254,0"},
        {"G74 third quadrant", in + "G74*X-10000Y0D02*G03X0Y-10000I10000J0D01*",
         "M -254,0; " + box + "0,-254 -254,0; M 0,-254"},
        {"G74 fourth quadrant", in + "G74*X0Y-10000D02*G03X10000Y0I0J10000D01*",
         "M 0,-254; " + box + "254,0 0,-254; M 254,0"},
        {"G74 clockwise", in + "G74*X10000Y0D02*G02X0Y-10000I10000J0D01*",
         "M 254,0; " + box + "254,0 0,-254; M 0,-254"},
        {"G75 offsets keep their signs", in + "G75*X10000Y0D02*G03X0Y10000I-10000J0D01*",
         "M 254,0; " + box + "0,254 254,0; M 0,254"},
        // A unit change holds from where it stands; the position is carried over.
        {"MO in the middle", in + "X10000Y0D02*%MOMM*%X10000Y0D01*", "M 254,0; L 10,0"},
        {"G71 in the middle", "%FSLAX24Y24*%G70*X10000Y0D02*G71*X10000Y0D01*", "M 254,0; L 10,0"},
        {"incremental over a change", in + "G91*X10000Y0D02*%MOMM*%X10000Y0D01*", "M 254,0; L 264,0"},
        {"aperture keeps the unit it was defined in", in + "%ADD10C,0.1*%%MOMM*%D10*X10000Y0D03*",
         "M 10,0; C 10,0 1 25 0,0"},
        // Clear polarity: a marker where it changes, and only there.
        {"LPC and LPD", in + "%ADD10C,0.1*%D10*X0Y0D03*%LPC*%X0Y0D03*%LPC*%%LPD*%X10000Y0D02*",
         "M 0,0; C 0,0 1 25 0,0; P 1,0; M 0,0; C 0,0 1 25 0,0; P 0,0; M 254,0"},
        {"D03 of its own flashes at the current position", in + "%ADD10C,0.1*%D10*X10000Y0D02*D03*",
         "M 254,0; M 254,0; C 254,0 1 25 0,0"},
        // Polygons: outer diameter, vertices, rotation, hole.
        {"polygon with a round hole", in + "%ADD10P,0.1X6X30X0.02*%D10*X0Y0D03*",
         "M 0,0; PG 0,0 1 1 4 25 6 5,0 30"},
        {"polygon with a square hole", in + "%ADD10P,0.1X4X0X0.02X0.03*%D10*X0Y0D03*",
         "M 0,0; PG 0,0 1 1 5 25 4 5,8 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ConvertGerberText(c.text)), c.drawing) << c.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// Macro circles are discs; exposure off cuts the macro's own disc (a ring, then a thermal when two
// crossing gaps go through the ring) and never what lies under the flash. Cuts of no such form are
// left out. Millimetres: one unit is 0.1 mm.
TEST_F(GerberConvertTest, MacroExposureOffCutsTheMacrosOwnDisc) {
    struct Case {
        const char* name;
        std::string body;
        std::string drawing;
    };
    const std::string gaps = "21,0,2.2,0.4,0,0,45*21,0,2.2,0.4,0,0,135*";
    const Case cases[] = {
        {"a disc", "1,1,2,0.5,0*", "C 5,0 1 20 0,0"},
        {"a ring", "1,1,2,0,0*1,0,1.2,0,0*", "C 0,0 2 20 12,0"},
        {"a thermal", "1,1,2,0,0*1,0,1.2,0,0*" + gaps, "TH 0,0 20 12 4 45"},
        {"a thermal of vector lines",
         "1,1,2,0,0*1,0,1.2,0,0*20,0,0.4,-1.1,0,1.1,0,0*20,0,0.4,0,-1.1,0,1.1,0*", "TH 0,0 20 12 4 0"},
        {"one gap only", "1,1,2,0,0*1,0,1.2,0,0*21,0,2.2,0.4,0,0,45*", "C 0,0 2 20 12,0"},
        {"gaps too short to cross the ring", "1,1,2,0,0*1,0,1.2,0,0*21,0,1,0.4,0,0,45*21,0,1,0.4,0,0,135*",
         "C 0,0 2 20 12,0"},
        {"a hole off the centre", "1,1,2,0,0*1,0,1,0.3,0*", "C 0,0 1 20 0,0"},
        {"a hole as large as the disc", "1,1,2,0,0*1,0,2,0,0*", "C 0,0 1 20 0,0"},
        {"a cut after another shape", "1,1,2,0,0*21,1,1,1,3,0,0*1,0,1,0,0*",
         "C 0,0 1 20 0,0; R 30,0 1 2 10x10 0,0 0"},
        {"a cut with nothing before it", "1,0,1,0,0*1,1,2,0,0*", "C 0,0 1 20 0,0"},
        {"a hole of a huge cut", "1,1,2,0,0*1,0,99999,0,0*", "C 0,0 1 20 0,0"},
    };
    for (const Case& c : cases) {
        const std::string text =
            "%FSLAX24Y24*%%MOMM*%%ADD10C,0.1*%D10*X0Y0D01*%AMPAD*" + c.body + "%%ADD11PAD*%D11*X0Y0D03*M02*";
        EXPECT_EQ(Describe(ConvertGerberText(text)), "L 0,0; M 0,0; " + c.drawing) << c.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// Step-and-repeat at the copy cap around a block of macro flashes: the copies times the block are
// counted, and the file is refused at once with its box.
TEST_F(GerberConvertTest, RepeatedBlocksBeyondThePaintBudgetAreRefusedQuickly) {
    std::string text = std::string(kInches) + "%AMRING*";
    for (int i = 0; i < 40; ++i) {
        text += "1,1,0.01," + std::to_string(i) + ",0*";
    }
    text += "%%ADD10RING*%%SRX100Y100I0.1J0.1*%D10*";
    for (int i = 0; i < 80; ++i) {
        text += "X" + std::to_string(i * 100) + "Y0D03*";
    }
    text += "%SR*%M02*";
    ASSERT_LT(text.size(), 4000U);
    // The copies are never made: the work is judged by this thread's processor time, which load does
    // not stretch.
    const auto started = test::ThreadCpuTime();
    EXPECT_EQ(Describe(ConvertGerberText(text)), "");
    EXPECT_LT(test::ThreadCpuTime() - started, std::chrono::seconds(2));
    ASSERT_EQ(m_prompt->Requests().size(), 1U);
    EXPECT_EQ(m_prompt->Requests()[0].caption, kDrawingTooLargeCaption);
}

// The import into records writes the records of the drawing the list import makes, over many parts
// and with macro cuts in every part; where the list import gives nothing (a file that fails after
// many parts were written, one too large to paint, an empty one) it gives no records.
TEST_F(GerberConvertTest, RecordsImportWritesTheRecordsOfTheListImport) {
    std::string board = std::string(kInches) +
                        "%AMPAD*1,1,0.2,0,0*1,0,0.12,0,0*21,0,0.22,0.04,0,0,45*21,0,0.22,0.04,0,0,135*%"
                        "%ADD10C,0.01*%%ADD11PAD*%";
    for (int i = 0; i < 15000; ++i) {
        const std::string x = std::to_string(i % 3000);
        board += "D10*X" + x + "Y0D02*X" + x + "Y100D01*G03X" + x + "Y300I0J100D01*G01*D11*X" + x + "Y50D03*";
    }
    std::string tooLarge = std::string(kInches) + "%ADD10C,0.01*%%SRX1000Y1000I0.1J0.1*%D10*";
    for (int i = 0; i < 10; ++i) {
        tooLarge += "X" + std::to_string(i) + "Y0D03*";
    }
    const std::string negative = std::string(kInches) + "%IPNEG*%%ADD10C,0.01*%D10*X0Y0D03*X10000Y0D03*";
    const std::string cases[] = {board,   board + "X1234567890Y0D02*", tooLarge + "%SR*%", "", "G04 nothing*",
                                 negative};
    for (const std::string& text : cases) {
        ImportMemorySource listSource(text);
        const DrawList list = GerberConvert(listSource);
        const std::vector<uint8_t> expected =
            list.IsEmpty() ? std::vector<uint8_t>{} : OverlayDrawingRecordsOf(list.Head());
        ImportMemorySource recordsSource(text);
        EXPECT_EQ(GerberConvertToRecords(recordsSource), expected) << text.substr(0, 80);
    }
    ASSERT_EQ(m_prompt->Requests().size(), 2U);
    EXPECT_EQ(m_prompt->Requests()[1].caption, kDrawingTooLargeCaption);
    ImportMemorySource boardSource(board);
    EXPECT_GT(GerberConvertToRecords(boardSource).size(), size_t{1000000});
}

TEST_F(GerberConvertTest, TrailingZeroModeBelongsToOneImport) {
    EXPECT_EQ(Describe(ConvertGerberText("%FSTAX24Y24*%%MOIN*%X10000Y0D02*")), "M 2540,0");
    EXPECT_EQ(Describe(ConvertGerberText("%FSLAX24Y24*%%MOIN*%X10000Y0D02*")), "M 254,0");
    EXPECT_EQ(Describe(ConvertGerberText("%FSAX24Y24*%%MOIN*%X10000Y0D02*")), "M 254,0");
}

// A second format statement replaces the first whole (notation, zeros and decimals, never added to
// the first's), and the position is carried over into its decimals: the next move, incremental or
// leaving an axis out, starts from the same place on the board.
TEST_F(GerberConvertTest, ASecondFormatStatementReplacesTheFirstAndKeepsThePosition) {
    struct Case {
        const char* name;
        const char* text;
        const char* drawing;
    };
    const Case cases[] = {
        {"incremental, then absolute with fewer decimals",
         "%FSLIX24Y24*%%MOIN*%X10000Y0D02*X10000Y0D01*%FSLAX33Y33*%X2000Y1000D01*",
         "M 254,0; L 508,0; L 508,254"},
        {"absolute, then incremental with fewer decimals",
         "%FSLAX24Y24*%%MOIN*%X10000Y10000D02*%FSLIX33Y33*%X1000D01*", "M 254,254; L 508,254"},
        {"absolute, then more decimals and an axis left out",
         "%FSLAX23Y23*%%MOIN*%X1000Y1000D02*%FSLAX25Y25*%X200000D01*", "M 254,254; L 508,254"},
        {"decimals of each axis", "%FSLAX24Y24*%%MOIN*%X10000Y10000D02*%FSLAX33Y25*%X2000Y200000D01*",
         "M 254,254; L 508,508"},
        {"trailing zeros, then leading zeros", "%FSTAX24Y24*%%MOIN*%X10000Y0D02*%FSLAX24Y24*%X10000Y0D01*",
         "M 2540,0; L 254,0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Describe(ConvertGerberText(c.text)), c.drawing) << c.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// A block the import cannot draw is named in a box once; what the rest of the file draws is kept.
TEST_F(GerberConvertTest, InvalidParameterCodeIsShownAndTheRestDrawn) {
    EXPECT_EQ(Describe(ConvertGerberText(std::string(kInches) + "X0Y0D02*%XY*%%AB*%X10000Y0D01*")),
              "M 0,0; L 254,0");
    ASSERT_EQ(m_prompt->Requests().size(), 1U);
    EXPECT_EQ(m_prompt->Requests()[0].caption, "Invalid Command in Coverting Gerber Format File 1");
    EXPECT_EQ(m_prompt->Requests()[0].text, "%XY\n");
}

// A standard aperture's hole follows its shape's modifiers, as Gerber viewers read it: two sides a
// rectangle, one (or a second of 0) a round hole, none no hole; modifiers past the hole's are not
// used, so a polygon of six modifiers is drawn like one of five.
TEST_F(GerberConvertTest, StandardAperturesTakeTheirHoleFromTheModifiersAfterTheirShape) {
    struct Case {
        const char* aperture;
        const char* flash;
    };
    const Case cases[] = {
        {"C,0.5X0.2", "C 0,0 2 127 51,0"},
        {"C,0.5X0.2X0.1", "C 0,0 3 127 51,25"},
        {"C,0.5X0.2X0", "C 0,0 2 127 51,0"},
        {"C,0.5X0.2X0.1X0.3", "C 0,0 3 127 51,25"},
        {"R,0.5X0.4X0.2X0.1X0.3", "R 0,0 1 4 127x102 51,25 0"},
        {"O,0.5X0.4X0X0.1", "O 0,0 2 127x102 0,0"},
        {"P,0.5X6", "PG 0,0 1 1 2 127 6 0,0 0"},
        {"P,0.5X6X30", "PG 0,0 1 1 3 127 6 0,0 30"},
        {"P,0.5X6X0X0", "PG 0,0 1 1 3 127 6 0,0 0"},
        {"P,0.5X6X0X0.2", "PG 0,0 1 1 4 127 6 51,0 0"},
        {"P,0.5X6X30X0.2X0.1", "PG 0,0 1 1 5 127 6 51,25 30"},
        {"P,0.5X6X30X0.2X0.1X0.3", "PG 0,0 1 1 5 127 6 51,25 30"},
        {"P,0.5X6X30X0.2X0X0.3", "PG 0,0 1 1 4 127 6 51,0 30"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kInches) + "%ADD10" + c.aperture + "*%D10*X0Y0D03*";
        EXPECT_EQ(Describe(ConvertGerberText(text)), std::string("M 0,0; ") + c.flash) << c.aperture;
    }
}

// The image statements lay the image in one order whatever order the file gives them in: the axes
// selected, mirrored, offset, then turned about the origin (the point (1 in, 0.5 in) here).
TEST_F(GerberConvertTest, ImageStatementsAreLaidInOneOrder) {
    struct Case {
        const char* statements;
        const char* point;
    };
    const Case cases[] = {
        {"%OFA0.5B0*%", "M 381,127"},
        {"%IR90*%", "M -127,254"},
        {"%MIA1B0*%", "M -254,127"},
        {"%ASAYBX*%", "M -127,-254"},
        {"%OFA0.5B0*%%IR90*%%MIA1B0*%", "M -127,-127"},
        {"%MIA1B0*%%IR90*%%OFA0.5B0*%", "M -127,-127"},
        {"%IR270*%%OFA0.5B0.5*%%MIA0B1*%", "M 0,-381"},
        {"%ASAYBX*%%OFA0.5B0.5*%%IR270*%%MIA0B1*%", "M 381,0"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kInches) + c.statements + "X10000Y5000D02*";
        EXPECT_EQ(Describe(ConvertGerberText(text)), c.point) << c.statements;
    }
}

// A value past what its field of the drawing holds leaves out the object that uses it, and only that:
// the pads before and after it are drawn, a track goes on from its next point with a move, and a
// step-and-repeat that cannot be held repeats nothing.
TEST_F(GerberConvertTest, AValuePastItsFieldLeavesOutOnlyTheObjectThatUsesIt) {
    const std::string before = std::string(kInches) + "%ADD11C,0.1*%D11*X0Y0D03*";
    const std::string after = "D11*X10000Y0D03*";
    const std::string drawnBefore = "M 0,0; C 0,0 1 25 0,0; ";
    const std::string drawnAfter = "; M 254,0; C 254,0 1 25 0,0";
    struct Case {
        const char* name;
        std::string text;
        std::string drawing;
    };
    const Case cases[] = {
        {"aperture of 1E99999", "%ADD12C,1E99999*%D12*X5000Y0D03*", "M 127,0"},
        {"hole past 16 bits", "%ADD12C,0.1X999*%D12*X5000Y0D03*", "M 127,0"},
        {"polygon of 10^8 vertices", "%ADD12P,0.1X99999999*%D12*X5000Y0D03*", "M 127,0"},
        {"macro variable past float range", "%AMM*1,1,$1,0,0*%%ADD12M,1E39*%D12*X5000Y0D03*", "M 127,0"},
        {"macro number past float range",
         "%AMM*1,1," + std::string(40, '9') + ",0,0*%%ADD12M*%D12*X5000Y0D03*", "M 127,0"},
        {"macro product past float range", "%AMM*$2=$1x$1*1,1,$2,0,0*%%ADD12M,1E30*%D12*X5000Y0D03*",
         "M 127,0"},
        // The whole flash goes, the outline's area with it.
        {"macro outline point past 16 bits",
         "%AMM*1,1,0.1,0,0*4,1,3,0,0,1000,0,0,1,0,0,0*%%ADD12M*%D12*X5000Y0D03*", "M 127,0"},
        {"track point past 16 bits", "X0Y0D02*X999999999Y0D01*X5000Y0D01*X6000Y0D01*",
         "M 0,0; M 127,0; L 152,0"},
        {"track point past 64 bits", "X0Y0D02*X" + std::string(30, '9') + "Y0D01*X5000Y0D01*X6000Y0D01*",
         "M 0,0; M 127,0; L 152,0"},
        {"incremental steps past every drawing",
         "G91*X4000000000000000Y0D02*X4000000000000000Y0D01*G90*X5000Y0D01*X6000Y0D01*", "M 127,0; L 152,0"},
        {"arc past 16 bits", "X0Y0D02*G75*G03X0Y0I99999999J0D01*G01*X5000Y0D01*", "M 0,0; M 0,0; L 127,0"},
        {"step past 16 bits", "%SRX2Y1I200J0*%D11*X5000Y0D03*%SR*%",
         "SR 1,1 0,0; M 127,0; C 127,0 1 25 0,0; SR 1,1 0,0"},
        {"D code past 64 bits", "D" + std::string(30, '9') + "*X5000Y0D03*", "M 127,0; C 127,0 1 25 0,0"},
    };
    for (const Case& c : cases) {
        const std::string text = before + c.text + after;
        EXPECT_EQ(Describe(ConvertGerberText(text)), drawnBefore + c.drawing + drawnAfter) << c.name;
        // The records import leaves out the same.
        ImportMemorySource list(text);
        ImportMemorySource records(text);
        EXPECT_EQ(GerberConvertToRecords(records), OverlayDrawingRecordsOf(GerberConvert(list).Head()))
            << c.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

TEST_F(GerberConvertTest, HostileFilesGiveNothingOrTheirBox) {
    test::PlatTestFolder folder;
    const std::string fifo = folder.File("pipe.gbr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.gbr"));
    const std::string self = folder.File("self.gbr");
    test::PlatTestFolder::WriteText(self, std::string(kInches) + "%IFself.gbr*%X0Y0D02*");

    std::string manyFlashes = std::string(kInches) + "%AMBIG*";
    for (int i = 0; i < 40; ++i) {
        manyFlashes += "1,1,0.01,0,0*";
    }
    manyFlashes += "%%ADD10BIG*%D10*";
    for (int i = 0; i < 1000000; ++i) {
        manyFlashes += "X0D03*";
    }
    const std::string tenMegabytes(size_t{10} * 1000 * 1000, 'L');
    std::string nestedBlocks;
    for (int i = 0; i < 100000; ++i) {
        nestedBlocks += "%ABD" + std::to_string(10 + i) + "*%";
    }
    std::string noise(100000, '\0');
    std::mt19937 random(86);
    for (char& byte : noise) {
        byte = static_cast<char>(random());
    }

    struct Case {
        const char* name;
        std::string text;
        const char* box; // caption of the box shown, or none
    };
    const Case cases[] = {
        {"9-digit coordinate beyond 16 bits", std::string(kInches) + "X999999999Y0D02*", nullptr},
        {"10-digit coordinate", std::string(kInches) + "X1234567890Y0D02*", nullptr},
        {"coordinate that pads beyond 64 bits", "%FSTAX99Y99*%X999999999D02*", nullptr},
        {"10^6 flashes of a macro aperture", manyFlashes, nullptr},
        {"macro body of 10 MB and no end", std::string(kInches) + "%AMLONG*" + tenMegabytes, nullptr},
        {"include of a folder", std::string(kInches) + "%IF" + folder.File("folder.gbr") + "*%",
         "Error in Opening File"},
        {"include of a FIFO", std::string(kInches) + "%IF" + fifo + "*%", "Error in Opening File"},
        {"include of itself", std::string(kInches) + "%IF" + self + "*%X0Y0D02*", nullptr},
        {"zero bytes", "", nullptr},
        {"parameter statement without '*' to the end of 10 MB", "%FS" + tenMegabytes, nullptr},
        {"comment without '*' to the end of 10 MB", "G04 " + tenMegabytes, nullptr},
        {"long aperture name", std::string(kInches) + "%ADD10" + std::string(51, 'N') + "*%", nullptr},
        // Block apertures that flash themselves, or nest without end, are loops, not drawings.
        {"block flashing itself three times",
         std::string(kInches) + "%ADD10C,0.01*%%ABD20*%D20*X0Y0D03*X0Y0D03*X0Y0D03*%AB*%D20*X0Y0D03*",
         nullptr},
        {"blocks nested 100,000 deep", std::string(kInches) + nestedBlocks, nullptr},
    };
    for (const Case& c : cases) {
        const size_t before = m_prompt->Requests().size();
        EXPECT_EQ(Describe(ConvertGerberText(c.text)), "") << c.name;
        const auto requests = m_prompt->Requests();
        ASSERT_EQ(requests.size(), before + (c.box != nullptr ? 1U : 0U)) << c.name;
        if (c.box != nullptr) {
            EXPECT_EQ(requests.back().caption, c.box) << c.name;
            EXPECT_EQ(requests.back().text.rfind("Can't open the file: ", 0), 0U) << c.name;
        }
    }
    // Noise draws whatever it happens to spell, within the same bounds; it must only end cleanly.
    (void)ConvertGerberText(noise);
}

} // namespace
} // namespace orv
