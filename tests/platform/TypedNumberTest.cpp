// The one reader of what the user types into a number field: the whole text as one number in the
// field's unit, a unit the field understands converted, anything else refused with a text that
// names the field and its unit.

#include "platform/TypedNumber.h"

#include "platform/ui/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr auto kNumber = TypedNumberStatus::Number;
constexpr auto kNotANumber = TypedNumberStatus::NotANumber;
constexpr auto kTextAfter = TypedNumberStatus::TextAfterNumber;

TEST(TypedNumberTest, TheWholeTextIsOneNumberInTheFieldsUnitOrAUnitItUnderstands) {
    struct Row {
        const char* text;
        const char* unit;
        TypedNumberStatus status;
        double value;
    };
    const Row rows[] = {
        // A number alone, blanks around it allowed, in the C locale.
        {" 30 ", "MHz", kNumber, 30.0},
        {"1e3", "MHz", kNumber, 1000.0},
        {"-2.5\t", "dBuV", kNumber, -2.5},
        {"+.5", "", kNumber, 0.5},
        // Frequencies: Hz, kHz, MHz and GHz converted to the field's unit, with or without a blank,
        // in any case.
        {"500 kHz", "MHz", kNumber, 0.5},
        {"1 GHz", "MHz", kNumber, 1000.0},
        {"1GHz", "MHz", kNumber, 1000.0},
        {"2.5e3 khz ", "MHz", kNumber, 2.5},
        {"30 MHz", "MHz", kNumber, 30.0},
        {"1500000 Hz", "MHz", kNumber, 1.5},
        {"0.25 MHz", "kHz", kNumber, 250.0},
        // Times: s, ms and us.
        {"2 ms", "us", kNumber, 2000.0},
        {"1500 us", "ms", kNumber, 1.5},
        {"1 s", "ms", kNumber, 1000.0},
        // Any other field: its own unit only.
        {"30 dBuV", "dBuV", kNumber, 30.0},
        {"12 mm", "mm", kNumber, 12.0},
        {"-6 dB", "dB", kNumber, -6.0},
        {"30 dBm", "dBuV", kTextAfter, 0.0},
        {"500 kHz", "dBuV", kTextAfter, 0.0},
        {"1 GHz", "mm", kTextAfter, 0.0},
        {"2 ms", "MHz", kTextAfter, 0.0},
        {"3 kHz", "", kTextAfter, 0.0},
        // Nothing after the number dropped: letters, a decimal comma, a second number.
        {"12.5xyz", "MHz", kTextAfter, 0.0},
        {"12.5 MHz extra", "MHz", kTextAfter, 0.0},
        {"3,5", "dB", kTextAfter, 0.0},
        {"1 2", "", kTextAfter, 0.0},
        {"2e", "MHz", kTextAfter, 0.0},
        // No finite decimal number at all.
        {"abc", "MHz", kNotANumber, 0.0},
        {"", "MHz", kNotANumber, 0.0},
        {"   ", "", kNotANumber, 0.0},
        {"-", "", kNotANumber, 0.0},
        {"MHz", "MHz", kNotANumber, 0.0},
        {"nan", "dB", kNotANumber, 0.0},
        {"inf", "dB", kNotANumber, 0.0},
        {"-infinity", "dB", kNotANumber, 0.0},
        {"0x1A", "", kTextAfter, 0.0},
        {"1e400", "MHz", kNotANumber, 0.0},
        {"1e306 GHz", "MHz", kNotANumber, 0.0},
    };
    for (const Row& row : rows) {
        const TypedNumberReading reading = ReadTypedNumber(row.text, row.unit);
        EXPECT_EQ(reading.status, row.status) << '"' << row.text << "\" in " << row.unit;
        EXPECT_EQ(reading.value, row.value) << '"' << row.text << "\" in " << row.unit;
    }
}

TEST(TypedNumberTest, ARefusalNamesTheFieldTheUnitAndWhatItUnderstands) {
    struct Row {
        NumberField field;
        TypedNumberStatus status;
        std::string text;
    };
    const Row rows[] = {
        {{"Start Frequency", "MHz"},
         kTextAfter,
         "The Start Frequency is read in MHz: type the number alone or followed by Hz, kHz, MHz or GHz."},
        {{"Gate Length", "us"},
         kTextAfter,
         "The Gate Length is read in us: type the number alone or followed by s, ms or us."},
        {{"Reference Level", "dBuV"},
         kTextAfter,
         "The Reference Level is read in dBuV: type the number alone or followed by dBuV."},
        {{"Peak Number", ""}, kTextAfter, "The Peak Number must be a number alone, with no text after it."},
        {{"Height", "mm"}, kNotANumber, "The value of the Height is not a number."},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TypedNumberRefusal(row.field, row.status), row.text);
    }
}

TEST(TypedNumberTest, AFormIsReadInOrderAndStopsAtItsFirstRefusalWithOneBox) {
    const auto prompt = std::make_shared<ScriptedPrompt>();
    const ScopedPromptInstall install(prompt);
    double start = -1.0;
    double stop = -1.0;
    double level = -1.0;
    EXPECT_TRUE(ReadNumberFields({{"500 kHz", {"Start", "MHz"}, &start},
                                  {" 1 GHz", {"Stop", "MHz"}, &stop},
                                  {"30", {"Level", "dBuV"}, &level}}));
    EXPECT_EQ(start, 0.5);
    EXPECT_EQ(stop, 1000.0);
    EXPECT_EQ(level, 30.0);
    EXPECT_TRUE(prompt->Requests().empty());

    start = stop = level = -1.0;
    EXPECT_FALSE(ReadNumberFields({{"10", {"Start", "MHz"}, &start},
                                   {"20 kHz", {"Level", "dBuV"}, &level},
                                   {"abc", {"Stop", "MHz"}, &stop}}));
    ASSERT_EQ(prompt->Requests().size(), 1U) << "one box, for the first field refused";
    EXPECT_EQ(prompt->Requests()[0].text,
              "The Level is read in dBuV: type the number alone or followed by dBuV.");
    EXPECT_EQ(prompt->Requests()[0].caption, "Error");
    EXPECT_EQ(level, -1.0) << "a refused field's value is left as it was";
    EXPECT_EQ(stop, -1.0) << "nor is a field after it read";

    // The silent reading (a spin step) shows nothing.
    EXPECT_EQ(TypedNumberValue("12.5xyz", "MHz"), std::nullopt);
    EXPECT_EQ(TypedNumberValue("2 GHz", "MHz"), 2000.0);
    EXPECT_EQ(prompt->Requests().size(), 1U);
}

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
