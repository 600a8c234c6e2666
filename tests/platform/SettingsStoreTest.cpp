/*
 * Tests SettingsStore, a registry-like store of keys and typed values kept in two text hive files:
 * a machine file that can only be read and a user file that can be written. Each fixture test
 * writes a machine file, points a store at it and at a user file in a subfolder, then opens keys
 * by root and backslash path to check values, order and status codes. Tests without the fixture
 * call SettingsHive's Parse and Format directly, check the limits of SplitSettingsPath, and check
 * how the environment chooses the default file locations.
 */
#include "platform/registry/SettingsStore.h"

#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ScopedEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace orv {
namespace {

using test::PlatTestFolder;

// Sections are bracketed key paths. Values are written "name"=type:data with the sz, dword and hex
// types. The file uses CRLF line ends and opens with a "#" comment line. Calibrations is a key
// with no values.
const char kMachineFixture[] = "# maker's device lists\r\n"
                               "[Software\\QZV Technologies\\Scan Heads]\r\n"
                               "\"7\"=sz:\"Probe B, 100kHz, 3GHz,40,32,1,2,3\"\r\n"
                               "\"2\"=sz:\"Probe A,0.1,3000,40,32,1,2,3\"\r\n"
                               "\"Label\"=sz:\"tab\\there \\\"quoted\\\" \\x01 back\\\\slash\"\r\n"
                               "\"Baud\"=dword:0001c200\r\n"
                               "\"Blob\"=hex:00,ff,2a\r\n"
                               "[Software\\QZV Technologies\\Analyzers]\r\n"
                               "\"1\"=sz:\"Analyser,1,9e-3,3000,0.001,3,0\"\r\n"
                               "[Software\\QZV Technologies\\Calibrations]\r\n";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlatTestFolder::WriteText(m_folder.File("machine.settings"), kMachineFixture);
        m_store.SetLocations(m_folder.File("machine.settings"), m_folder.File("user/user.settings"));
    }

    PlatTestFolder m_folder;
    SettingsStore m_store;
};

TEST_F(SettingsStoreTest, MachineValuesEnumerateInFileOrderWithTheirTypes) {
    SettingsKey key;
    // The path is matched without regard to case ("SOFTWARE", "qzv technologies"). The test at 294
    // shows forward slashes are accepted as separators too.
    ASSERT_EQ(m_store.OpenKey(SettingsRoot::LocalMachine, "SOFTWARE\\qzv technologies\\Scan Heads",
                              SettingsAccess::Read, key),
              0);
    const std::vector<SettingsValue> values = key.GetValues();
    // Values come in file order, not sorted: "7" comes before "2".
    ASSERT_EQ(values.size(), 5U);
    EXPECT_EQ(values[0], SettingsValue::MakeString("7", "Probe B, 100kHz, 3GHz,40,32,1,2,3"));
    EXPECT_EQ(values[1].name, "2");
    EXPECT_EQ(values[2].data, std::string("tab\there \"quoted\" \x01 back\\slash"));
    EXPECT_EQ(values[3].type, SettingsValueType::Dword);
    // dword data is hexadecimal: 0001c200 is 115200.
    EXPECT_EQ(values[3].AsDword(), 115200U);
    EXPECT_EQ(values[4], SettingsValue::MakeBinary("Blob", std::string("\x00\xff\x2a", 3)));

    SettingsValue value;
    EXPECT_EQ(key.EnumValue(1, value), 0);
    EXPECT_EQ(value.name, "2");
    // EnumValue indexes from zero, so 1 gives "2" and 5, one past the last value, gives
    // kNoMoreItems.
    EXPECT_EQ(key.EnumValue(5, value), SettingsStatus::kNoMoreItems);
    uint32_t subKeys = 99;
    uint32_t valueCount = 0;
    // QueryInfo overwrites the 99, proving it writes the sub-key count, here 0.
    EXPECT_EQ(key.QueryInfo(&subKeys, &valueCount), 0);
    EXPECT_EQ(subKeys, 0U);
    EXPECT_EQ(valueCount, 5U);

    SettingsKey maker;
    ASSERT_EQ(
        m_store.OpenKey(SettingsRoot::LocalMachine, "Software/QZV Technologies", SettingsAccess::Read, maker),
        0);
    EXPECT_EQ(maker.GetSubKeyNames(), (std::vector<std::string>{"Scan Heads", "Analyzers", "Calibrations"}));
    std::string name;
    EXPECT_EQ(maker.EnumSubKey(3, name), SettingsStatus::kNoMoreItems);
}

// Value names are matched without regard to case ("baud", "BAUD"). A value of the wrong type gives
// kUnsupportedType and leaves the out-parameter as it was.
TEST_F(SettingsStoreTest, TypedGettersAnswerTheRegistryStatusCodes) {
    SettingsKey key;
    ASSERT_EQ(m_store.OpenKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Scan Heads",
                              SettingsAccess::Read, key),
              0);
    std::string text = "unchanged";
    uint32_t number = 7;
    EXPECT_EQ(key.GetString("missing", text), SettingsStatus::kNotFound);
    EXPECT_EQ(key.GetDword("2", number), SettingsStatus::kUnsupportedType);
    EXPECT_EQ(key.GetString("baud", text), SettingsStatus::kUnsupportedType);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, 7U);
    EXPECT_EQ(key.GetDword("BAUD", number), 0);
    EXPECT_EQ(number, 115200U);

    SettingsKey absent;
    EXPECT_EQ(m_store.OpenKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Nothing",
                              SettingsAccess::Read, absent),
              SettingsStatus::kNotFound);
    EXPECT_FALSE(absent.IsOpen());
    // A key must be under a real root; None gives kInvalidHandle.
    EXPECT_EQ(m_store.OpenKey(SettingsRoot::None, "Software", SettingsAccess::Read, absent),
              SettingsStatus::kInvalidHandle);
}

// Opening for writing, creating and deleting are all refused on the machine root. Even a key
// opened for reading cannot set or delete, and the file stays byte for byte the same.
TEST_F(SettingsStoreTest, MachineKeysAreReadOnly) {
    const std::string before = PlatTestFolder::ReadText(m_folder.File("machine.settings"));
    SettingsKey key;
    EXPECT_EQ(m_store.OpenKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Scan Heads",
                              SettingsAccess::ReadWrite, key),
              SettingsStatus::kAccessDenied);
    EXPECT_EQ(m_store.CreateKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Scan Heads", key),
              SettingsStatus::kAccessDenied);
    EXPECT_EQ(m_store.DeleteKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Scan Heads"),
              SettingsStatus::kAccessDenied);
    ASSERT_EQ(m_store.OpenKey(SettingsRoot::LocalMachine, "Software\\QZV Technologies\\Scan Heads",
                              SettingsAccess::Read, key),
              0);
    EXPECT_EQ(key.SetString("2", "changed"), SettingsStatus::kAccessDenied);
    EXPECT_EQ(key.DeleteValue("2"), SettingsStatus::kAccessDenied);
    EXPECT_EQ(PlatTestFolder::ReadText(m_folder.File("machine.settings")), before);
}

TEST_F(SettingsStoreTest, UserValuesRoundTripThroughTheFileInOrder) {
    SettingsKey key;
    ASSERT_EQ(m_store.CreateKey(SettingsRoot::CurrentUser,
                                "Software\\QZV Technologies\\Stavren\\Repositories", key),
              0);
    EXPECT_EQ(key.SetString("LastRepository", "/data/repo \"one\"\n\xe9"), 0);
    EXPECT_EQ(key.SetString("Zeta", "z"), 0);
    EXPECT_EQ(key.SetDword("Count", 0xdeadbeef), 0);
    EXPECT_EQ(key.SetBinary("Raw", std::string("\x00\x01", 2)), 0);
    // Replacing keeps the position and the first spelling of the name.
    EXPECT_EQ(key.SetString("lastrepository", "/data/repo2"), 0);
    SettingsKey sibling;
    ASSERT_EQ(m_store.CreateKey(SettingsRoot::CurrentUser,
                                "Software\\QZV Technologies\\Orvilant 1.0\\Settings", sibling),
              0);
    // An empty string is a value that can be stored.
    EXPECT_EQ(sibling.SetString("LastDocName", ""), 0);

    // A second store reads the same files, so what it finds must have reached the disk.
    SettingsStore reread;
    reread.SetLocations(m_folder.File("machine.settings"), m_folder.File("user/user.settings"));
    SettingsKey back;
    ASSERT_EQ(reread.OpenKey(SettingsRoot::CurrentUser, "Software\\QZV Technologies\\Stavren\\Repositories",
                             SettingsAccess::Read, back),
              0);
    const std::vector<SettingsValue> values = back.GetValues();
    ASSERT_EQ(values.size(), 4U);
    EXPECT_EQ(values[0], SettingsValue::MakeString("LastRepository", "/data/repo2"));
    EXPECT_EQ(values[1].name, "Zeta");
    EXPECT_EQ(values[2], SettingsValue::MakeDword("Count", 0xdeadbeef));
    EXPECT_EQ(values[3], SettingsValue::MakeBinary("Raw", std::string("\x00\x01", 2)));
    SettingsKey company;
    ASSERT_EQ(reread.OpenKey(SettingsRoot::CurrentUser, "Software\\QZV Technologies", SettingsAccess::Read,
                             company),
              0);
    // Sub-keys keep their creation order.
    EXPECT_EQ(company.GetSubKeyNames(), (std::vector<std::string>{"Stavren", "Orvilant 1.0"}));

    EXPECT_EQ(key.DeleteValue("Zeta"), 0);
    EXPECT_EQ(key.DeleteValue("Zeta"), SettingsStatus::kNotFound);
    EXPECT_EQ(m_store.DeleteKey(SettingsRoot::CurrentUser, "Software\\QZV Technologies\\Stavren"), 0);
    // A handle opened before its parent key was deleted now answers kKeyDeleted instead of
    // writing.
    EXPECT_EQ(key.SetString("After", "x"), SettingsStatus::kKeyDeleted);
    // reread parsed the file before the delete. Reload makes it read the file again, and then the
    // key is gone.
    reread.Reload();
    EXPECT_EQ(reread.OpenKey(SettingsRoot::CurrentUser, "Software\\QZV Technologies\\Stavren\\Repositories",
                             SettingsAccess::Read, back),
              SettingsStatus::kNotFound);
}

TEST_F(SettingsStoreTest, AKeyOpenedForReadingCannotWrite) {
    SettingsKey key;
    ASSERT_EQ(m_store.CreateKey(SettingsRoot::CurrentUser, "Software\\A", key), 0);
    // Reopening into the same SettingsKey object gives it read-only access, even though it was
    // created writable.
    ASSERT_EQ(m_store.OpenKey(SettingsRoot::CurrentUser, "Software\\A", SettingsAccess::Read, key), 0);
    EXPECT_EQ(key.SetDword("x", 1), SettingsStatus::kAccessDenied);
    SettingsKey bad;
    // Brackets in a key name are refused, as a bracketed name is also what the parser skips as a
    // bad header (see 411).
    EXPECT_EQ(m_store.CreateKey(SettingsRoot::CurrentUser, "Software\\bad[name]", bad),
              SettingsStatus::kInvalidParameter);
}

TEST_F(SettingsStoreTest, AFailedWriteIsUndone) {
    SettingsKey key;
    // A file where the hive's folder should be makes every write fail.
    PlatTestFolder::WriteText(m_folder.File("blocker"), "x");
    m_store.SetLocations(m_folder.File("machine.settings"), m_folder.File("blocker/user.settings"));
    // The write fails with kIoFailed and leaves no open key behind.
    EXPECT_EQ(m_store.CreateKey(SettingsRoot::CurrentUser, "Software\\Lost", key), SettingsStatus::kIoFailed);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(m_store.OpenKey(SettingsRoot::CurrentUser, "Software\\Lost", SettingsAccess::Read, key),
              SettingsStatus::kNotFound)
        << "the key that could not be saved must not stay in memory";
}

TEST(SettingsHive, CorruptTextIsSkippedLineByLine) {
    // Each bad line is dropped alone: a value before any key, a nine-digit dword, bad hex, an
    // unterminated string, an unknown escape, an unknown type, a duplicate name (the first one is
    // kept), a bad header together with the values under it, and raw bytes. "[good]" reopens Good
    // without regard to case, so "g" joins it. A header of separators only names no key, and the
    // value after it is not stored on the root. The last header needs no newline.
    const SettingsHive hive = SettingsHive::Parse("\"orphan\"=sz:\"before any key\"\n"
                                                  "[Good]\n"
                                                  "\"a\"=sz:\"1\"\n"
                                                  "garbage line\n"
                                                  "\"b\"=dword:123456789\n"   // nine digits
                                                  "\"c\"=hex:0g\n"            // not hex
                                                  "\"d\"=sz:\"unterminated\n" // no closing quote
                                                  "\"e\"=sz:\"bad \\q escape\"\n"
                                                  "\"f\"=qword:1\n"
                                                  "\"a\"=sz:\"duplicate\"\n"
                                                  "[Bad[Header]\n"
                                                  "\"lost\"=sz:\"under a bad header\"\n"
                                                  "[good]\n"
                                                  "\"g\"=hex:\n"
                                                  "[\\\\\\]\n"
                                                  "\"root\"=sz:\"no key\"\n"
                                                  "\x01\xff\xfe\n"
                                                  "[Second]");
    const SettingsHive::Key& root = hive.Root();
    EXPECT_TRUE(root.values.empty());
    ASSERT_EQ(root.subKeys.size(), 2U);
    const SettingsHive::Key& good = *root.subKeys[0];
    ASSERT_EQ(good.values.size(), 2U);
    EXPECT_EQ(good.values[0], SettingsValue::MakeString("a", "1"));
    EXPECT_EQ(good.values[1], SettingsValue::MakeBinary("g", ""));
    EXPECT_EQ(root.subKeys[1]->name, "Second");
}

TEST(SettingsHive, FormatThenParseGivesTheSameTree) {
    // Every byte value 0 to 255 is used both as value data and as a value name, next to an empty
    // name and a key with no values.
    SettingsHive hive;
    SettingsHive::Key& key = hive.Create({"Software", "Odd \xe9 name"});
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    key.values.push_back(SettingsValue::MakeString("", allBytes));
    key.values.push_back(SettingsValue::MakeString(allBytes, "named by every byte"));
    key.values.push_back(SettingsValue::MakeDword("d", 0));
    hive.Create({"Software", "Empty"});
    const SettingsHive back = SettingsHive::Parse(hive.Format());
    // Formatting the parsed tree gives the same text, so one round trip is stable.
    EXPECT_EQ(back.Format(), hive.Format());
    const SettingsHive::Key* found = back.Find({"software", "ODD \xe9 NAME"});
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->values.size(), 3U);
    EXPECT_EQ(found->values[0].data, allBytes);
    EXPECT_EQ(found->values[1].name, allBytes);
    EXPECT_NE(back.Find({"Software", "Empty"}), nullptr);
}

TEST(SettingsHive, DeepOrLongKeyPathsAreRefused) {
    std::vector<std::string> components;
    std::string deep;
    for (int i = 0; i < 600; ++i) {
        deep += "k\\";
    }
    // Six hundred components are too deep, and a single 256-character component is too long.
    EXPECT_FALSE(SplitSettingsPath(deep, components));
    EXPECT_FALSE(SplitSettingsPath(std::string(256, 'a'), components));
    // Leading and trailing separators and doubled ones are dropped, and "\" and "/" can be mixed.
    EXPECT_TRUE(SplitSettingsPath("\\a//b\\", components));
    EXPECT_EQ(components, (std::vector<std::string>{"a", "b"}));
    // A section whose path is refused creates no key, and its value is lost with it.
    const SettingsHive hive = SettingsHive::Parse("[" + deep + "]\n\"v\"=sz:\"x\"\n");
    EXPECT_TRUE(hive.Root().subKeys.empty());
}

// The two ORV_ variables name the files outright. Once they are unset, the user file falls back to
// the Orvilant folder under XDG_CONFIG_HOME, and SetLocations with empty paths picks up that same
// default.
TEST(SettingsStoreLocations, EnvironmentChoosesTheFiles) {
    test::ScopedEnvironment user("ORV_USER_SETTINGS", "/somewhere/user.settings");
    test::ScopedEnvironment machine("ORV_MACHINE_SETTINGS", "/somewhere/machine.settings");
    EXPECT_EQ(SettingsStore::DefaultUserPath(), "/somewhere/user.settings");
    EXPECT_EQ(SettingsStore::DefaultMachinePath(), "/somewhere/machine.settings");
    user.Set(std::nullopt);
    machine.Set(std::nullopt);
    const test::ScopedEnvironment config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(SettingsStore::DefaultUserPath(), "/cfg/QZV Technologies/Orvilant/user.settings");
    SettingsStore store;
    store.SetLocations("", "");
    EXPECT_EQ(store.GetUserPath(), "/cfg/QZV Technologies/Orvilant/user.settings");
}

} // namespace
} // namespace orv
