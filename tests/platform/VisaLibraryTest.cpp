/*
 * Checks how VisaLibrary::Load picks its library from ORV_VISA_LIBRARIES, a semicolon-separated
 * list of vendor library paths set through ScopedEnvironment in each test. Load takes the first
 * listed library that exports every entry point and skips missing files and incomplete libraries.
 * With no such library, "visa32.dll" falls back to the built-in layer while "agvisa32.dll" loads
 * nothing. Any other name is opened as a library path of its own.
 */
#include "platform/visa/VisaLibrary.h"

#include "tests/platform/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::visa {
namespace {

using test::ScopedEnvironment;

TEST(VisaLibrary, VendorLibraryWithEveryEntryPointIsUsed) {
    // A path that does not exist, then the fake without viFlush, then the complete fake: the first
    // two are passed over, so the third is the one chosen, as the name check below confirms.
    const ScopedEnvironment libraries("ORV_VISA_LIBRARIES", std::string("/nonexistent/libvisa.so;") +
                                                                ORV_FAKE_VISA_WITHOUT_FLUSH_PATH + ";" +
                                                                ORV_FAKE_VISA_PATH);
    const std::unique_ptr<VisaLibrary> library = VisaLibrary::Load("visa32.dll");
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->IsBuiltin());
    EXPECT_EQ(library->GetLibraryName(), ORV_FAKE_VISA_PATH);
    ASSERT_TRUE(library->EntryPoints().IsComplete());
    Session manager = 0;
    EXPECT_EQ(library->EntryPoints().viOpenDefaultRM(&manager), kSuccess);
    // 4242 is what the fake's viOpenDefaultRM writes, so this proves the vendor function answered
    // rather than the built-in one.
    EXPECT_EQ(manager, 4242u);
    EXPECT_EQ(library->FindEntryPoint("viOpenDefaultRM"),
              reinterpret_cast<void*>(library->EntryPoints().viOpenDefaultRM));
    EXPECT_EQ(library->FindEntryPoint("viFlush"), reinterpret_cast<void*>(library->EntryPoints().viFlush));
    EXPECT_EQ(library->FindEntryPoint("viWrite"), nullptr);
    // The device clear, not among the eleven, is taken from the library too.
    ASSERT_NE(library->EntryPoints().viClear, nullptr);
    // This status is the fake viClear's own return value, so the pointer really reaches into the
    // fake library.
    EXPECT_EQ(library->EntryPoints().viClear(7), 0x3FFF0C1E);
    EXPECT_EQ(library->FindEntryPoint("viClear"), reinterpret_cast<void*>(library->EntryPoints().viClear));
}

TEST(VisaLibrary, LibraryLackingAnEntryPointIsPassedOver) {
    // The only listed library lacks viFlush, so Load falls back to the built-in layer instead of
    // failing.
    const ScopedEnvironment libraries("ORV_VISA_LIBRARIES", std::string(ORV_FAKE_VISA_WITHOUT_FLUSH_PATH));
    const std::unique_ptr<VisaLibrary> library = VisaLibrary::Load("visa32.dll");
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->IsBuiltin());
    EXPECT_TRUE(library->EntryPoints().IsComplete());
    Session manager = 0;
    ASSERT_EQ(library->EntryPoints().viOpenDefaultRM(&manager), kSuccess);
    // Any manager other than the fake's 4242 shows the built-in layer answered; it is closed again
    // so nothing stays open.
    EXPECT_NE(manager, 4242u);
    EXPECT_EQ(library->EntryPoints().viClose(manager), kSuccess);
    // The second name has no built-in form: without a vendor library nothing loads.
    EXPECT_FALSE(VisaLibrary::Load("agvisa32.dll"));
    // Naming the incomplete library directly fails too, so a direct path must also supply every
    // entry point.
    EXPECT_FALSE(VisaLibrary::Load(ORV_FAKE_VISA_WITHOUT_FLUSH_PATH));
}

TEST(VisaLibrary, EmptyListGivesTheBuiltInLayer) {
    const ScopedEnvironment libraries("ORV_VISA_LIBRARIES", std::string());
    const std::unique_ptr<VisaLibrary> library = VisaLibrary::Load("visa32.dll");
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->IsBuiltin());
    EXPECT_EQ(library->GetLibraryName(), "");
    // The built-in layer must resolve every name in kEntryPointNames, not only those the other
    // tests call.
    for (const char* name : kEntryPointNames) {
        EXPECT_NE(library->FindEntryPoint(name), nullptr) << name;
    }
    EXPECT_FALSE(VisaLibrary::Load("agvisa32.dll"));
    // Any other name is a library file of its own.
    const std::unique_ptr<VisaLibrary> direct = VisaLibrary::Load(ORV_FAKE_VISA_PATH);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->IsBuiltin());
}

} // namespace
} // namespace orv::visa
