/*
 * Tests how QAttenuatorOptions reads its serialized body, copies itself and syncs from the options
 * of a parent node. Bodies are built with ByteBuilder or produced by BodyBytes, and ReadBodyFrom
 * feeds them to ReadBody and returns how many bytes were left unread. ExpectDefaults compares
 * against a default-constructed object. A skipped or failed read must therefore leave every
 * serialized field, the integer value and the table at their defaults.
 */
#include "core/QAttenuatorOptions.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "tests/core/support/Opt2FakeOptionTree.h"
#include "tests/core/support/OptionBodyBytes.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace orv {
namespace {

using test::BodyBytes;
using test::ByteBuilder;
using test::Opt2FakeNode;
using test::Opt2FakeTree;
using test::ReadBodyFrom;

void ExpectDefaults(const QAttenuatorOptions& o) {
    const QAttenuatorOptions d;
    EXPECT_EQ(BodyBytes(o), BodyBytes(d));
    EXPECT_EQ(o.m_valueInt, 0);
    EXPECT_EQ(o.m_valueTable, nullptr);
}

TEST(AttenuatorOptions, BodyWithoutMarkerKeepsDefaultsAndTheNextObject) {
    // An older node body: the next object's frame follows at once.
    const std::vector<uint8_t> next = ByteBuilder().U8(0x2A).U16(3015).U32(19).U8(7);
    QAttenuatorOptions options;
    QCharArrayDataReader reader(next.data(), static_cast<uint32_t>(next.size()));
    // With no marker, ReadBody consumes nothing, so the whole next frame is left for the following
    // object's reader.
    options.ReadBody(reader);
    EXPECT_EQ(reader.GetRemaining(), next.size());
    EXPECT_EQ(reader.ReadU8(), 0x2A);
    EXPECT_EQ(reader.ReadU16(), 3015);
    ExpectDefaults(options);

    // Fewer than four bytes left: no marker either.
    const std::vector<uint8_t> tail = {0x9C, 0xFF};
    // Both bytes stay unread.
    EXPECT_EQ(ReadBodyFrom(options, tail), 2U);
    ExpectDefaults(options);
}

TEST(AttenuatorOptions, RoundTripAndShortLayout) {
    QAttenuatorOptions written;
    written.m_ownValue = 0;
    written.m_value = 12.5F;
    written.m_byte1 = 0;
    written.m_byte2 = 1;
    written.m_byte3 = 1;
    written.m_byte4 = 1;
    written.m_byte5 = 1;
    written.m_byte6 = 1;
    written.m_byte7 = 0;
    written.m_word = 0xBEEF;
    written.m_factor = -2.0F;
    QAttenuatorOptions back;
    // The whole body is consumed, and writing the object that was read back gives the same bytes.
    EXPECT_EQ(ReadBodyFrom(back, BodyBytes(written)), 0U);
    EXPECT_EQ(BodyBytes(back), BodyBytes(written));

    // Layout byte other than 1: only the first fields, then the trailing byte.
    const std::vector<uint8_t> shortBody =
        ByteBuilder().I32(-100).U8(0).F32(3.0F).U8(0).U8(1).U8(0).U8(0).U8(0xEE);
    // The reader stops before the final 0xEE, which stays as the one unread byte. byte7 keeps its
    // default of 1 because this layout does not reach it.
    QAttenuatorOptions older;
    EXPECT_EQ(ReadBodyFrom(older, shortBody), 1U);
    EXPECT_EQ(older.m_ownValue, 0);
    EXPECT_EQ(older.m_value, 3.0F);
    EXPECT_EQ(older.m_byte1, 0);
    EXPECT_EQ(older.m_byte2, 1);
    EXPECT_EQ(older.m_byte7, 1); // untouched
}

TEST(AttenuatorOptions, ShortBodyAfterMarkerChangesNothing) {
    QAttenuatorOptions written;
    written.m_value = 8.0F;
    written.m_factor = 4.0F;
    std::vector<uint8_t> bytes = BodyBytes(written);
    // Cuts at 6 bytes, at 20 bytes and one byte short of the end all throw, and the target still
    // equals a default object. Fields are kept only once the whole body has been read.
    for (const size_t keep : {size_t{6}, size_t{20}, bytes.size() - 1}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(keep));
        QAttenuatorOptions target;
        EXPECT_THROW(ReadBodyFrom(target, cut), QException) << keep;
        ExpectDefaults(target);
    }
}

TEST(AttenuatorOptions, CopySharesTheTableAndLeavesTheSwitchTail) {
    auto table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{1, 2, 3});
    QAttenuatorOptions target;
    {
        QAttenuatorOptions source;
        source.SetValue(6.7F, table);
        source.m_ownValue = 0;
        source.m_byte1 = 0;
        source.m_byte6 = 1;
        source.m_byte7 = 0;
        source.m_word = 9;
        source.m_factor = 2.0F;
        // CopyFrom runs while the source is alive, and the block then destroys the source.
        target.CopyFrom(source);
    }
    // After this the target's pointer is the only holder left in this test.
    table.reset();
    ASSERT_NE(target.m_valueTable, nullptr); // the source is gone, the table lives on
    EXPECT_EQ(*target.m_valueTable, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(target.m_value, 6.7F);
    // 6.7 is truncated to 6 for the integer value.
    EXPECT_EQ(target.m_valueInt, 6);
    EXPECT_EQ(target.m_ownValue, 0);
    EXPECT_EQ(target.m_byte1, 0);
    EXPECT_EQ(target.m_byte6, 1);
    // byte7, word and factor keep the target's defaults (1, 0 and 0.0) rather than the source's 0,
    // 9 and 2.0.
    EXPECT_EQ(target.m_byte7, 1);
    EXPECT_EQ(target.m_word, 0);
    EXPECT_EQ(target.m_factor, 0.0F);
}

struct SyncRow {
    const char* name;
    uint16_t ownerKind;
    bool withParent;
    // This value also decides whether the parent's table must arrive: only rows ending at 20.5
    // take it.
    float expectedValue;
    bool switchesFromParent;
    uint8_t expectedByte6;
};

TEST(AttenuatorOptions, SyncTable) {
    const SyncRow rows[] = {
        {"scan under parent", kTypeSpectralScanNode, true, 20.5F, true, 0},
        {"hand-held under parent", kTypeHandHeldProbeScanNode, true, 20.5F, true, 1},
        {"project under parent keeps its value", kTypeProjectNode, true, 3.5F, true, 0},
        {"preferences under parent keeps its value", kTypePreferencesNode, true, 3.5F, true, 0},
        {"scan without parent", kTypeSpectralScanNode, false, 3.5F, false, 0},
        {"hand-held without parent", kTypeHandHeldProbeScanNode, false, 3.5F, false, 1},
        {"project without parent", kTypeProjectNode, false, 3.5F, false, 0},
    };
    auto table = std::make_shared<const std::vector<uint16_t>>(std::vector<uint16_t>{7});
    for (const SyncRow& row : rows) {
        SCOPED_TRACE(row.name);
        Opt2FakeTree tree;
        QAttenuatorOptions* parent = nullptr;
        if (row.withParent) {
            // The module node's options act as the parent, with value 20.5, a table and a switch
            // set that differs from the defaults.
            parent = &tree.Add(kTypeModuleNode).m_attenuator;
            parent->SetValue(20.5F, table);
            parent->m_byte1 = 0;
            parent->m_byte2 = 1;
            parent->m_byte6 = 1;
            parent->m_byte7 = 0;
            parent->m_word = 77;
            parent->m_factor = 1.5F;
        }
        QAttenuatorOptions& own = tree.Add(row.ownerKind).m_attenuator;
        // The own value of 3.5 and byte3 set to 1 reveal whether the sync overwrote them.
        own.SetValue(3.5F);
        own.m_byte3 = 1;
        own.SyncFromNode();
        EXPECT_EQ(own.m_ownValue, 0);
        EXPECT_EQ(own.m_value, row.expectedValue);
        // The integer value is truncated: 20 or 3.
        EXPECT_EQ(own.m_valueInt, static_cast<int32_t>(row.expectedValue));
        // byte6 is 1 only for hand-held nodes, with or without a parent, and stays 0 for the
        // others even though the parent's is 1.
        EXPECT_EQ(own.m_byte6, row.expectedByte6);
        if (row.switchesFromParent) {
            EXPECT_EQ(own.m_byte1, 0);
            EXPECT_EQ(own.m_byte2, 1);
            EXPECT_EQ(own.m_byte3, 0);
            EXPECT_EQ(own.m_byte7, 0);
            EXPECT_EQ(own.m_word, 77);
            EXPECT_EQ(own.m_factor, 1.5F);
        } else {
            // Without a parent, the switch fields stay at their defaults and byte3 keeps the 1 set
            // above.
            EXPECT_EQ(own.m_byte1, 1);
            EXPECT_EQ(own.m_byte3, 1);
            EXPECT_EQ(own.m_byte7, 1);
            EXPECT_EQ(own.m_word, 0);
        }
        EXPECT_EQ(own.m_valueTable != nullptr, row.expectedValue == 20.5F);
    }
}

} // namespace
} // namespace orv
