// The one reader of what the user types into a number field: the whole text as one number in the
// field's unit, a unit the field understands converted, anything else refused with a text that
// names the field and its unit.

#include "platform/TypedNumber.h"

#include "platform/ui/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {
namespace {

// Short names for each status keep every row of the table below on one line; kNumber is the only
// status whose value the reader accepts.
constexpr auto kNumber = TypedNumberStatus::Number;
constexpr auto kNotANumber = TypedNumberStatus::NotANumber;
constexpr auto kTextAfter = TypedNumberStatus::TextAfterNumber;
constexpr auto kComma = TypedNumberStatus::DecimalComma;
// kLost is the refusal for a whole field whose converted number keeps a fraction, such as "500 us"
// in a whole ms field, which would be 0.5 ms.
constexpr auto kLost = TypedNumberStatus::LostInConversion;
// kRange covers numbers beyond the field's type at either end: for a float field both 3.4e39 and a
// nonzero 1e-39 are refused, though 0 is accepted.
constexpr auto kRange = TypedNumberStatus::OutOfRange;

// A float field in the given unit; its name matters only to refusal texts, which the first test
// does not check.
NumberField Float(const char* unit) {
    return {"Field", unit, NumberType::Float};
}

TEST(TypedNumberTest, TheWholeTextIsOneNumberInTheFieldsUnitOrAUnitItUnderstands) {
    // The value column holds the number the reader arrived at even on refusal: the converted
    // number for kLost, the number read for kRange (infinity once the double itself overflows),
    // and 0 for the other refusals.
    struct Row {
        const char* text;
        NumberField field;
        TypedNumberStatus status;
        double value;
    };
    // A whole field with no unit and no stated bounds: "-3.7" truncates toward zero to -3, while
    // 1e19 lies beyond what it holds.
    const NumberField count{"Count", "", NumberType::Whole};
    // Rows run from plain numbers through unit conversion and refusals to the limits of each
    // numeric type, so a change to any one rule shows as a single failing row.
    const Row rows[] = {
        // A number alone, blanks around it allowed, in the C locale.
        {" 30 ", Float("MHz"), kNumber, 30.0},
        {"1e3", Float("MHz"), kNumber, 1000.0},
        {"-2.5\t", Float("dBuV"), kNumber, -2.5},
        {"+.5", Float(""), kNumber, 0.5},
        // Frequencies: Hz, kHz, MHz and GHz converted to the field's unit, with or without a blank,
        // in any case.
        {"500 kHz", Float("MHz"), kNumber, 0.5},
        {"1 GHz", Float("MHz"), kNumber, 1000.0},
        {"1GHz", Float("MHz"), kNumber, 1000.0},
        {"2.5e3 khz ", Float("MHz"), kNumber, 2.5},
        {"30 MHz", Float("MHz"), kNumber, 30.0},
        {"1500000 Hz", Float("MHz"), kNumber, 1.5},
        {"0.25 MHz", Float("kHz"), kNumber, 250.0},
        {"1 Hz", Float("MHz"), kNumber, 1e-6},
        // Times: s, ms and us.
        {"2 ms", Float("us"), kNumber, 2000.0},
        {"1500 us", Float("ms"), kNumber, 1.5},
        {"1 s", Float("ms"), kNumber, 1000.0},
        // Any other field: its own unit only.
        {"30 dBuV", Float("dBuV"), kNumber, 30.0},
        {"12 mm", Float("mm"), kNumber, 12.0},
        {"-6 dB", Float("dB"), kNumber, -6.0},
        {"30 dBm", Float("dBuV"), kTextAfter, 0.0},
        {"500 kHz", Float("dBuV"), kTextAfter, 0.0},
        {"1 GHz", Float("mm"), kTextAfter, 0.0},
        {"2 ms", Float("MHz"), kTextAfter, 0.0},
        {"3 kHz", Float(""), kTextAfter, 0.0},
        // Nothing after the number dropped: letters, a second number.
        {"12.5xyz", Float("MHz"), kTextAfter, 0.0},
        {"12.5 MHz extra", Float("MHz"), kTextAfter, 0.0},
        {"1 2", Float(""), kTextAfter, 0.0},
        {"2e", Float("MHz"), kTextAfter, 0.0},
        {"0x1A", Float(""), kTextAfter, 0.0},
        // A comma is no decimal sign, wherever it stands.
        {"99,5", Float("MHz"), kComma, 0.0},
        {"3,5 dB", Float("dB"), kComma, 0.0},
        {",5", Float("dB"), kComma, 0.0},
        {"1,000.5", Float(""), kComma, 0.0},
        // No finite decimal number at all.
        {"abc", Float("MHz"), kNotANumber, 0.0},
        {"", Float("MHz"), kNotANumber, 0.0},
        {"   ", Float(""), kNotANumber, 0.0},
        {"-", Float(""), kNotANumber, 0.0},
        {"MHz", Float("MHz"), kNotANumber, 0.0},
        {"nan", Float("dB"), kNotANumber, 0.0},
        {"inf", Float("dB"), kNotANumber, 0.0},
        {"-infinity", Float("dB"), kNotANumber, 0.0},
        // A float field holds 0 and the sizes a float holds, no more and no less: never the largest
        // float in place of a larger number, nor 0 in place of a smaller one.
        {"3.4e38", Float("dBuV"), kNumber, 3.4e38},
        {"-3.4e38", Float("dBuV"), kNumber, -3.4e38},
        {"3.4e39", Float("dBuV"), kRange, 3.4e39},
        {"-3.4e39", Float("dB"), kRange, -3.4e39},
        {"1e400", Float("MHz"), kRange, std::numeric_limits<double>::infinity()},
        {"1e306 GHz", Float("MHz"), kRange, std::numeric_limits<double>::infinity()},
        {"1e999999999999999999999", Float("MHz"), kRange, std::numeric_limits<double>::infinity()},
        {"1e-39", Float("dB"), kRange, 1e-39},
        {"1e-36 kHz", Float("MHz"), kRange, 1e-39},
        {"1e-400", Float("dB"), kRange, 0.0},
        {"0e999", Float("dB"), kNumber, 0.0},
        // A whole field: a fraction typed in its own unit is truncated; another unit's number is
        // converted exactly, in decimal, and refused when the conversion leaves a fraction.
        {"2.9", {"T", "ms", NumberType::NonNegativeInt32}, kNumber, 2.0},
        {"2.9 ms", {"T", "ms", NumberType::NonNegativeInt32}, kNumber, 2.0},
        {"500 us", {"T", "ms", NumberType::NonNegativeInt32}, kLost, 0.5},
        {"1500 us", {"T", "ms", NumberType::NonNegativeInt32}, kLost, 1.5},
        {"2000 us", {"T", "ms", NumberType::NonNegativeInt32}, kNumber, 2.0},
        {"0.003 s", {"T", "ms", NumberType::NonNegativeInt32}, kNumber, 3.0},
        {"2.5 ms", {"T", "us", NumberType::NonNegativeInt32}, kNumber, 2500.0},
        {"-0.5", {"T", "ms", NumberType::NonNegativeInt32}, kNumber, 0.0},
        {"-1", {"T", "ms", NumberType::NonNegativeInt32}, kRange, -1.0},
        {"2147483647", {"T", "us", NumberType::NonNegativeInt32}, kNumber, 2147483647.0},
        {"2147483648", {"T", "us", NumberType::NonNegativeInt32}, kRange, 2147483648.0},
        {"3 s", {"T", "us", NumberType::NonNegativeInt32}, kNumber, 3e6},
        {"3000 s", {"T", "us", NumberType::NonNegativeInt32}, kRange, 3e9},
        {"65535", {"N", "", NumberType::UInt16}, kNumber, 65535.0},
        {"65536", {"N", "", NumberType::UInt16}, kRange, 65536.0},
        {"4294967295.7", {"N", "", NumberType::UInt32}, kNumber, 4294967295.0},
        {"4294967296", {"N", "", NumberType::UInt32}, kRange, 4294967296.0},
        {"-3.7", count, kNumber, -3.0},
        {"1e19", count, kRange, 1e19},
    };
    // EXPECT_EQ compares doubles exactly, so every converted value must come out exactly as
    // written, e.g. "500 kHz" into MHz as 0.5 and "1 Hz" as 1e-6; each message names the text and
    // unit because most rows share the field name "Field".
    for (const Row& row : rows) {
        const TypedNumberReading reading = ReadTypedNumber(row.text, row.field);
        EXPECT_EQ(reading.status, row.status) << '"' << row.text << "\" in " << row.field.unit;
        EXPECT_EQ(reading.value, row.value) << '"' << row.text << "\" in " << row.field.unit;
    }
}

// Every form of minus zero reads as a plain 0 in float, whole and UInt32 fields alike; "-0.4"
// truncates to 0 in the whole fields but stays -0.4 in the float field, so only its status is
// checked there.
TEST(TypedNumberTest, MinusZeroIsZero) {
    for (const char* text : {"-0", "-0.000", " -0e5 ", "-0 kHz", "-0.4"}) {
        for (const NumberType type : {NumberType::Float, NumberType::Whole, NumberType::UInt32}) {
            const TypedNumberReading reading = ReadTypedNumber(text, {"F", "MHz", type});
            EXPECT_EQ(reading.status, kNumber) << text;
            if (type == NumberType::Float && std::string_view(text) == "-0.4") {
                continue;
            }
            EXPECT_EQ(reading.value, 0.0) << text;
            // -0.0 and 0.0 compare equal, so only signbit tells whether a stored minus zero
            // slipped through.
            EXPECT_FALSE(std::signbit(reading.value)) << text;
        }
    }
    // A zero is never shown with a sign either, whatever the stored value says; a number is.
    EXPECT_EQ(FormatFieldNumber("%-8.3f", -0.0), "0.000   ");
    // -0.001 with two decimals prints as zero digits and so loses its sign; -0.5 and -1e-5 keep
    // theirs because their printed digits are not all zero.
    EXPECT_EQ(FormatFieldNumber("%6.2f", -0.001), "  0.00");
    EXPECT_EQ(FormatFieldNumber("%9.3f MHz", -0.0), "    0.000 MHz");
    EXPECT_EQ(FormatFieldNumber("%-8.3f", -0.5), "-0.500  ");
    EXPECT_EQ(FormatFieldNumber("%g", -1e-5), "-1e-05");
    // -0.4 rounds to "0" under %2.0f, so it is printed unsigned and padded to width 2.
    EXPECT_EQ(FormatFieldNumber("%2.0f", -0.4), " 0");
}

// Each row gives the field, the text typed and the whole refusal text; the comma rows show that
// exactly three digits after a comma ("1,000", "12,500", "1,000,5") are taken as possible digit
// grouping, while "1,5" or "1,0000" get a suggested point form that keeps the unit and drops
// surrounding blanks, so " 99,5 kHz " becomes "99.5 kHz".
TEST(TypedNumberTest, ARefusalNamesTheFieldTheUnitAndWhatItUnderstands) {
    struct Row {
        NumberField field;
        const char* typed;
        std::string text;
    };
    // A whole us field, used twice: once for an unknown unit, once for a negative number.
    const NumberField gate{"Gate Length", "us", NumberType::NonNegativeInt32};
    // "500 us" becomes 0.5 ms here, which the refusal reports as stored as 0 ms.
    const NumberField afterSwitch{"Delay After Switch", "ms", NumberType::NonNegativeInt32};
    const Row rows[] = {
        {{"Start Frequency", "MHz"},
         "12 dBm",
         "The Start Frequency is read in MHz: type the number alone or followed by Hz, kHz, MHz or GHz."},
        {gate, "1 m", "The Gate Length is read in us: type the number alone or followed by s, ms or us."},
        {{"Reference Level", "dBuV"},
         "30 dBm",
         "The Reference Level is read in dBuV: type the number alone or followed by dBuV."},
        {{"Peak Number", "", NumberType::Whole},
         "3x",
         "The Peak Number must be a number alone, with no text after it."},
        {{"Height", "mm"}, "high", "The value of the Height is not a number."},
        {{"Start Frequency", "MHz"},
         "99,5",
         "The decimal sign of the Start Frequency is a point, not a comma: type 99.5 for 99,5."},
        {{"Start Frequency", "MHz"},
         " 99,5 kHz ",
         "The decimal sign of the Start Frequency is a point, not a comma: type 99.5 kHz for 99,5 kHz."},
        {{"Start Frequency", "MHz"},
         "1,5",
         "The decimal sign of the Start Frequency is a point, not a comma: type 1.5 for 1,5."},
        {{"Start Frequency", "MHz"},
         "1,000",
         "The decimal sign of the Start Frequency is a point, not a comma, and the number is written without "
         "digit grouping."},
        {{"Stop Frequency", "MHz"},
         "12,500",
         "The decimal sign of the Stop Frequency is a point, not a comma, and the number is written without "
         "digit grouping."},
        {{"Stop Frequency", "MHz"},
         "1,0000",
         "The decimal sign of the Stop Frequency is a point, not a comma: type 1.0000 for 1,0000."},
        {{"Stop Frequency", "MHz"},
         "1,000,5",
         "The decimal sign of the Stop Frequency is a point, not a comma, and the number is written without "
         "digit grouping."},
        {afterSwitch, "500 us",
         "The Delay After Switch is kept in whole ms: 0.5 ms would be stored as 0 ms. Type a whole number of "
         "ms."},
        {{"Reference Level", "dBuV"},
         "3.4e39",
         "The Reference Level is too large: the field holds numbers up to 3.40282e+38 dBuV in size."},
        {{"Threshold", "dB"},
         "-1e-40",
         "The Threshold is too small: the field holds 0 and numbers from 1.17549e-38 dB in size."},
        {gate, "-1", "The Gate Length must be a whole number from 0 to 2147483647 us."},
        {{"Sweeps Per Cell", "", NumberType::UInt32},
         "1e10",
         "The Sweeps Per Cell must be a whole number from 0 to 4294967295."},
        {{"Peak Number", "", NumberType::Whole}, "1e30", "The Peak Number is too large for a whole number."},
    };
    // The refusal text is built from the field and what was typed alone; the message shows the
    // typed text when a row fails.
    for (const Row& row : rows) {
        EXPECT_EQ(TypedNumberRefusal(row.field, row.typed), row.text) << row.typed;
    }
}

// ReadNumberFields takes the fields in order and answers true only when each is accepted; the
// scripted prompt records every box asked for, so the test can count them instead of showing them.
TEST(TypedNumberTest, AFormIsReadInOrderAndStopsAtItsFirstRefusalWithOneBox) {
    const auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    // -1 marks a field the reader never wrote.
    double start = -1.0;
    double stop = -1.0;
    double level = -1.0;
    // Each field is converted into its own unit: "500 kHz" into MHz gives 0.5 and " 1 GHz" gives
    // 1000, with no box.
    EXPECT_TRUE(ReadNumberFields({{"500 kHz", {"Start", "MHz"}, &start},
                                  {" 1 GHz", {"Stop", "MHz"}, &stop},
                                  {"30", {"Level", "dBuV"}, &level}}));
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(stop, 1000.0);
    EXPECT_EQ(level, 30.0);
    EXPECT_TRUE(prompt->Requests().empty());

    // "10" is stored into start before "20 kHz" in the dBuV Level field is refused; that refusal
    // raises the one box, and "abc" for Stop is never read.
    start = stop = level = -1.0;
    EXPECT_FALSE(ReadNumberFields({{"10", {"Start", "MHz"}, &start},
                                   {"20 kHz", {"Level", "dBuV"}, &level},
                                   {"abc", {"Stop", "MHz"}, &stop}}));
    // ASSERT ends the test here if no box was recorded, before Requests()[0] is indexed.
    ASSERT_EQ(prompt->Requests().size(), 1U) << "one box, for the first field refused";
    EXPECT_EQ(prompt->Requests()[0].text,
              "The Level is read in dBuV: type the number alone or followed by dBuV.");
    EXPECT_EQ(prompt->Requests()[0].caption, "Error");
    EXPECT_EQ(level, -1.0) << "a refused field's value is left as it was";
    EXPECT_EQ(stop, -1.0) << "nor is a field after it read";

    // The silent reading (a spin step) shows nothing.
    EXPECT_EQ(TypedNumberValue("12.5xyz", Float("MHz")), std::nullopt);
    EXPECT_EQ(TypedNumberValue("2 GHz", Float("MHz")), 2000.0);
    EXPECT_EQ(prompt->Requests().size(), 1U);
}

// TruncateTypedNumber cuts toward zero and clamps to the int64 limits (1e300 to INT64_MAX);
// SaturateToUInt32 clamps -4 to 0 and 2^40 to UINT32_MAX; SaturateToFloat clamps ±1e39 to the
// float's largest and lowest values.
TEST(TypedNumberTest, StoredFieldsAreTruncatedAndHeldToTheirRange) {
    EXPECT_EQ(TruncateTypedNumber(2.9), 2);
    EXPECT_EQ(TruncateTypedNumber(-0.5), 0);
    EXPECT_EQ(TruncateTypedNumber(1e300), INT64_MAX);
    EXPECT_EQ(TruncateTypedNumber(-1e300), INT64_MIN);
    EXPECT_EQ(SaturateToUInt32(-4), 0U);
    EXPECT_EQ(SaturateToUInt32(int64_t{1} << 40), UINT32_MAX);
    EXPECT_EQ(SaturateToFloat(1e39), std::numeric_limits<float>::max());
    EXPECT_EQ(SaturateToFloat(-1e39), std::numeric_limits<float>::lowest());
}

} // namespace
} // namespace orv
