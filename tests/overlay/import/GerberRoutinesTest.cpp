/*
 * Tests the parsing routines on their own, away from any file. ParseApertureModifiers multiplies
 * each X-separated number by the unit factor it is given. EvaluateMacroExpression computes macro
 * arithmetic from a MacroVariables table and gives nullopt for malformed text. ParseMacroPrimitive
 * turns one macro statement into a Shape, an Assignment or Nothing. Its calls share one variable
 * table, so the order of the calls matters.
 */
#include "overlay/import/GerberRoutines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

// The second argument is the unit factor: 0.5 × 254 gives 127 and 0.25 × 254 gives 63.5. A bare
// "*" gives no values.
TEST(GerberRoutinesTest, ApertureModifiers) {
    EXPECT_EQ(ParseApertureModifiers("0.5X0.25*", 254), (std::vector<double>{127.0, 63.5}));
    EXPECT_EQ(ParseApertureModifiers("1.5*", 10), (std::vector<double>{15.0}));
    EXPECT_TRUE(ParseApertureModifiers("*", 254).empty());
    // Numbers of any length: KiCad writes six decimals, so a 100 mm pad takes ten characters.
    EXPECT_EQ(ParseApertureModifiers("0.1X100.000000X-12.5000000000X2", 10),
              (std::vector<double>{1.0, 1000.0, -125.0, 20.0}));
}

TEST(GerberRoutinesTest, MacroExpressions) {
    MacroVariables variables;
    variables.Set(1, 0.3F);
    variables.Set(2, 4.0F);
    variables.Set(9999, 5.0F); // outside the table: ignored
    struct Case {
        const char* text;
        std::optional<float> value;
    };
    // Division by zero and unset variables ($0, $9999) give 0. "10/4/5" gives 0.5 only when
    // evaluated left to right, and both 'x' and 'X' multiply. A variable index may have leading
    // zeros.
    const Case cases[] = {
        {"$1x2*", 0.3F * 2.0F},
        {"-0.5*", -0.5F},
        {"2/0*", 0.0F},
        {"$0*", 0.0F},
        {"$9999*", 0.0F},
        {"$2-$1*", 4.0F - 0.3F},
        {"$2X-1*", -4.0F},
        // Products before sums, left to right, parentheses: the format's arithmetic.
        {"1.8+1X0+0.1*", 1.8F + 1.0F * 0.0F + 0.1F},
        {"1+$2x3-4/2*", 1.0F + 4.0F * 3.0F - 4.0F / 2.0F},
        {"(1+$2)x-(3-1)*", -10.0F},
        {"10/4/5*", 0.5F},
        {"2x(1+1*", std::nullopt},
        {"2x)1*", std::nullopt},
        {"1+$2a*", std::nullopt},
        {"+3*", 3.0F},
        {"6/$2*", 1.5F},
        {"1234567890+1*", 1234567890.0F + 1.0F},
        {"-12.500000x$00000000000000000000002*", -12.5F * 4.0F},
    };
    // An optional compares presence as well as value. The expected values are float expressions,
    // so the exact equality can hold.
    for (const Case& c : cases) {
        EXPECT_EQ(EvaluateMacroExpression(c.text, variables), c.value) << c.text;
    }
}

TEST(GerberRoutinesTest, MacroPrimitives) {
    MacroVariables variables;
    // With true, the modifiers "1.0X0.5" fill $1 and $2, which is why the fields read 1.0 and 0.5.
    // The first output value joins the primitive code to its exposure: 21 with exposure 1 gives
    // 211.
    MacroPrimitive line = ParseMacroPrimitive("21,1,$1,$2,0,0,45*", "1.0X0.5*", true, variables);
    EXPECT_EQ(line.kind, MacroPrimitive::Kind::Shape);
    EXPECT_EQ(line.out, (std::vector<float>{211, 1.0F, 0.5F, 0, 0, 45}));

    // An assignment changes the variable only; later primitives read it.
    EXPECT_EQ(ParseMacroPrimitive("$3=$1x2*", std::nullopt, false, variables).kind,
              MacroPrimitive::Kind::Assignment);
    // $3 was set from $1 × 2 by the previous call, so it reads 2.0. The circle yields its code and
    // exposure (11), then diameter, x and y.
    EXPECT_EQ(ParseMacroPrimitive("1,1,$3,-0.5,0*", std::nullopt, false, variables).out,
              (std::vector<float>{11, 2.0F, -0.5F, 0}));
    // A statement with no closing '*' still parses.
    EXPECT_EQ(ParseMacroPrimitive("20,0,1,0,0,1,1,0", std::nullopt, false, variables).out,
              (std::vector<float>{200, 1, 0, 0, 1, 1, 0}));
    // Primitive 6 has no exposure field, so its first value is the code alone.
    EXPECT_EQ(ParseMacroPrimitive("6,0,0,1,0.1,0.1,3,0.01,1.2,0*", std::nullopt, false, variables).out[0],
              6.0F);
    EXPECT_EQ(ParseMacroPrimitive("1,0,1.8+1X0+0.1,(1+1)x0.5,0*", std::nullopt, false, variables).out,
              (std::vector<float>{10, 1.8F + 0.1F, 1.0F, 0}));
    // Each of these gives Nothing: a comment, an exposure given as a variable, an unknown code 9,
    // a field whose expression fails, and an assignment to a name that is not a number.
    for (const char* nothing : {"0 a comment*", "1,$1,1,0,0*", "9,1,1*", "5,1,8,0,0,1.8+1a,0*", "$x=1*"}) {
        EXPECT_EQ(ParseMacroPrimitive(nothing, std::nullopt, false, variables).kind,
                  MacroPrimitive::Kind::Nothing)
            << nothing;
    }
}

} // namespace
} // namespace orv
