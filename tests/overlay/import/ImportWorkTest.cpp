// The overlay import's one budget of work and its Cancel, in Gerber (its macros, blocks and includes)
// and HPGL alike.
#include "overlay/import/GerberConvert.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportSource.h"
#include "platform/ui/ScriptedPrompt.h"
#include "tests/overlay/import/support/DrawingDescription.h"
#include "tests/overlay/import/support/HostileGerber.h"
#include "tests/platform/support/PlatTestFolder.h"
#include "tests/platform/support/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace orv {
namespace {

// Bytes whose import is cancelled as their last byte is handed out: whatever the import does after
// that (a macro parsed, a block replayed, an include read, the last chunk's statements) must end it.
class CancelledAtTheEnd : public ImportMemorySource {
public:
    explicit CancelledAtTheEnd(const std::string& text)
        : ImportMemorySource(text.data(), text.size()), m_size(text.size()) {
        SetCancel(&m_cancel);
    }

    uint32_t ReadSome(uint8_t* destination, uint32_t max) override {
        const uint32_t got = ImportMemorySource::ReadSome(destination, max);
        if (BytesRead() == m_size) {
            m_cancel = true;
        }
        return got;
    }

private:
    uint64_t m_size;
    std::atomic<bool> m_cancel{false};
};

std::string Repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

using Importer = std::function<bool(ImportSource&)>; // whether it drew anything

bool Gerber(ImportSource& source) {
    return !GerberConvert(source).IsEmpty();
}
bool GerberRecords(ImportSource& source) {
    return !GerberConvertToRecords(source).empty();
}
bool Hpgl(ImportSource& source) {
    return !HPGLConvert(source).IsEmpty();
}

class ImportWorkTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall m_install{m_prompt};
};

// Each file draws when left alone; cancelled as its last byte is read, its import gives nothing, the
// work left (all of it after that byte) being where Cancel must reach.
TEST_F(ImportWorkTest, CancelEndsTheImportWhereverItIs) {
    test::PlatTestFolder folder;
    const std::string library = folder.File("library.gbr");
    test::PlatTestFolder::WriteText(library, "%AMDOT*1,1,0.01,0,0*%\n" +
                                                 Repeated("G04 a note of the library*\n", 40000));
    const std::string inches = "%FSLAX24Y24*%%MOIN*%";
    struct Case {
        const char* name;
        Importer import;
        std::string text;
    };
    const Case cases[] = {
        {"a macro of 20,000 primitives first flashed at the end", Gerber,
         inches + "%AMPADS*" + Repeated("1,1,0.01,0,0*", 20000) + "%%ADD10PADS*%D10*X0Y0D03*M02*"},
        {"a block of 20,000 tracks flashed at the end", Gerber,
         inches + "%ADD11C,0.01*%%ABD10*%D11*" + Repeated("X0Y0D02*X100Y0D01*", 10000) +
             "%AB*%D10*X0Y0D03*M02*"},
        {"the same into records", GerberRecords,
         inches + "%ADD11C,0.01*%%ABD10*%D11*" + Repeated("X0Y0D02*X100Y0D01*", 10000) +
             "%AB*%D10*X0Y0D03*M02*"},
        {"an include at the end", Gerber, inches + "X0Y0D02*X100Y0D01*%IF" + library + "*%M02*"},
        {"an HPGL plot", Hpgl, "IN;SP1;PU0,0;PD" + Repeated("100,100,0,0,", 200) + "0,0;"},
    };
    for (const Case& c : cases) {
        ImportMemorySource alone(c.text);
        EXPECT_TRUE(c.import(alone)) << c.name;
        CancelledAtTheEnd cancelled(c.text);
        EXPECT_FALSE(c.import(cancelled)) << c.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// Files whose few bytes ask for work without end are refused, or done, within the work their bytes
// allow; a panel of a board flashed a hundred times is no such file. (How long each takes is
// measured by bench_gerber_import; the bound here, on this thread's processor time, which load does
// not stretch, only catches an import that does not end.)
TEST_F(ImportWorkTest, FilesAskingForWorkBeyondTheirBytesAreRefusedOrDoneWithinIt) {
    std::vector<test::HostileGerber> files = test::HostileGerberFiles();
    files.push_back({"a panel: a block of 1,000 tracks flashed 100 times",
                     "%FSLAX24Y24*%%MOIN*%%ADD11C,0.01*%%ABD10*%D11*" +
                         Repeated("X0Y0D02*X100Y100D01*", 500) + "%AB*%D10*" + Repeated("X0Y0D03*", 100) +
                         "M02*",
                     false});
    // A flash replays every byte of its block, blanks and empty statements as much as any: a block of
    // nothing but those is no cheaper to flash over and over.
    files.push_back({"a track, then a block of 20,000 empty statements flashed 5,000 times",
                     "%FSLAX24Y24*%%MOIN*%%ADD11C,0.01*%D11*X0Y0D02*X100Y0D01*%ABD10*%" +
                         Repeated("*\n", 10000) + "%AB*%D10*" + Repeated("X0Y0D03*", 5000) + "M02*",
                     true});
    for (const test::HostileGerber& file : files) {
        const auto started = test::ThreadCpuTime();
        const bool drew = !test::ConvertGerberText(file.text).IsEmpty();
        EXPECT_LT(test::ThreadCpuTime() - started, std::chrono::minutes(1)) << file.name;
        EXPECT_EQ(drew, !file.refused) << file.name;
    }
    EXPECT_TRUE(m_prompt->Requests().empty());
}

} // namespace
} // namespace orv
