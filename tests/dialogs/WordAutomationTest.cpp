// The report document: fonts, paragraphs, pages and pictures as the written OpenDocument file holds
// them, the pictures taken from the report picture holder, and what release writes and shows. The
// desktop opener is always the test's: no application is started.

#include "app/CReportPictureHolder.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/TypeIds.h"
#include "dialogs/CDesktopOpener.h"
#include "dialogs/CReportFileOpener.h"
#include "dialogs/CWordAutomation.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/format/QMediatorFileFields.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/QMediatorProjectFileModel.h"
#include "project/workspace/TfrmMainApp.h"
#include "tests/app/support/ProjectFrameFixture.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/dialogs/support/OdtDocument.h"
#include "tests/dialogs/support/ScopedFolderModesHold.h"
#include "tests/platform/support/HangGuard.h"

#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::testing {
namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;

// Probes whether the folder really accepts a new file by creating one with O_CREAT|O_EXCL and
// deleting it again. A mode bit alone does not prove this, because some users can write regardless
// of the mode. If a file called probe is already there, the exclusive create fails and the folder
// counts as not taking files.
bool FolderTakesFiles(const std::string& folder) {
    const std::string probe = folder + "/probe";
    const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    ::unlink(probe.c_str());
    return true;
}

// Fills an RGB32 image of the given size and draws a black diagonal from bottom-left to top-right.
// Charts that differ in size or background therefore differ in pixels, which lets a picture read
// back be matched to the one put in.
QImage Chart(QColor background, int width = 60, int height = 39) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawLine(0, height - 1, width - 1, 0);
    return image;
}

// Checks the size first, then compares both images in RGB32. A picture that comes back from the
// file in another pixel format still matches when its pixels agree.
bool SamePixels(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// Gives each test a per-process user-data folder under the temp directory and an empty picture
// holder. It also installs a scripted prompt and a desktop opener that only records the paths it
// is asked to show and answers success.
class WordAutomationTest : public QtWidgetTest {
protected:
    WordAutomationTest() {
        // A folder left behind by an earlier run with the same process id is removed first, so its
        // old reports are not counted as files this test wrote.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        SetUserDataFolderOverride(m_root);
        CReportPictureHolder::Instance().Clear();
    }
    ~WordAutomationTest() override {
        // Clears the user-data override first, so the next fixture starts from its own folder.
        SetUserDataFolderOverride({});
        CReportPictureHolder::Instance().Clear();
        std::error_code error;
        // One test makes Reports read-only, and its entries cannot be removed until the owner's
        // rights are restored. The error_code overloads keep teardown from throwing when the
        // folder is already gone.
        fs::permissions(m_root + "/Reports", fs::perms::owner_all, error);
        fs::remove_all(m_root, error);
    }

    // Released with quitOnRelease cleared, and read back.
    OdtDocument Written(CWordAutomation& automation) {
        // With quitOnRelease cleared, Release writes the file and GetWrittenPath names it. With it
        // set, nothing is written, as the release test below shows.
        automation.SetQuitOnRelease(false);
        automation.Release();
        EXPECT_EQ(automation.GetLastResult(), S_OK) << automation.GetErrorText();
        std::optional<OdtDocument> document = OdtDocument::Read(automation.GetWrittenPath());
        EXPECT_TRUE(document.has_value()) << automation.GetWrittenPath();
        // An unreadable file gives an empty document, so the caller's expectations fail rather
        // than crash.
        return document.value_or(OdtDocument());
    }

    // Returns only the file names found in Reports. The error_code overload makes a missing folder
    // an empty list.
    std::vector<std::string> ReportFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_root + "/Reports", error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The process id keeps test processes that run in parallel out of each other's folders.
    std::string m_root = (fs::temp_directory_path() / ("orv-report-" + std::to_string(::getpid()))).string();
    std::shared_ptr<ScriptedPrompt> m_prompt = std::make_shared<ScriptedPrompt>();
    // Members are built in declaration order, so m_prompt exists before it is installed.
    ScopedPromptInstall m_promptInstall{m_prompt};
    std::vector<QString> m_opened;
    ScopedDesktopOpenerInstall m_opener{[this](const QString& path) {
        m_opened.push_back(path);
        return true;
    }};
};

// Each row calls SetFont and then types a line, and each line is found again as its own run.
// Worked row two: 0xFF0000 has its red byte 0x00 and its blue byte 0xFF, so the run's colour is
// #0000ff. Row four asks for size 0, which is refused, so its run keeps the 11pt of row three
// while taking the new bold weight and colour.
TEST_F(WordAutomationTest, TextTypedAfterSetFontIsArialOfItsSizeWeightAndColourNeverItalic) {
    struct Row {
        int32_t size;
        bool bold;
        uint32_t colour;
        const char* text;
        const char* points;
        const char* weight; // empty: regular
        const char* rgb;
    };
    // Colours have red in the low byte; a size the word processor refuses keeps the one before.
    const std::vector<Row> rows = {
        {16, true, 0x000000, "Bold black", "16pt", "bold", "#000000"},
        {12, false, 0xFF0000, "Regular blue", "12pt", "", "#0000ff"},
        {11, false, 0x0000FF, "Red", "11pt", "", "#ff0000"},
        {0, true, 0x00FF00, "Refused size", "11pt", "bold", "#00ff00"},
    };
    CWordAutomation automation;
    std::string error;
    ASSERT_EQ(automation.NewDocument(error), S_OK);
    for (const Row& row : rows) {
        EXPECT_EQ(automation.SetFont(row.size, row.bold, row.colour), S_OK);
        EXPECT_EQ(automation.TypeText(std::string(row.text) + "\n"), S_OK);
    }
    const OdtDocument document = Written(automation);
    const std::vector<OdtItem> runs = document.Runs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const OdtItem* run = FindRun(runs, QString::fromLatin1(row.text));
        ASSERT_NE(run, nullptr) << document.Content().toStdString();
        // Gives an empty string for an attribute the run lacks. A regular row, with an empty
        // weight, therefore matches a run that has no fo:font-weight at all.
        auto font = [&](const char* key) {
            const auto found = run->font.find(QString::fromLatin1(key));
            return found == run->font.end() ? std::string() : found->second.toStdString();
        };
        EXPECT_EQ(font("fo:font-family"), "Arial");
        EXPECT_EQ(font("fo:font-size"), row.points);
        EXPECT_EQ(font("fo:font-weight"), row.weight);
        EXPECT_EQ(font("fo:color"), row.rgb);
        EXPECT_NE(font("fo:font-style"), "italic");
    }
}

// Each row leaves the automation without a document it can write into. In every case, typing,
// setting a font and pasting must all fail, and the last result must say so.
TEST_F(WordAutomationTest, WithoutADocumentNothingIsTypedPastedOrSetAndTheHolderKeepsItsPicture) {
    const std::string stored = m_root + "/stored.odt";
    std::ofstream(stored) << "stored";
    struct Row {
        const char* what;
        std::function<void(CWordAutomation&)> prepare;
    };
    const std::vector<Row> rows = {
        {"fresh", [](CWordAutomation&) {}},
        {"created only",
         [](CWordAutomation& a) {
             std::string error;
             // Create alone makes no document.
             a.Create(error);
         }},
        // A stored file is shown as it is: nothing is typed into it.
        {"stored file opened", [&](CWordAutomation& a) { a.OpenDocument(stored, true); }},
        {"released", [](CWordAutomation& a) {
             std::string error;
             // After a release with quit set, the document is gone, so later calls have nothing to
             // work on.
             a.NewDocument(error);
             a.SetQuitOnRelease(true);
             a.Release();
         }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CWordAutomation automation;
        row.prepare(automation);
        // The picture is put only after the row's preparation. A paste that fails must leave it in
        // the holder for a later, successful paste.
        CReportPictureHolder::Instance().Put(Chart(Qt::green), 160, 0);
        EXPECT_EQ(automation.TypeText("text"), E_FAIL);
        EXPECT_EQ(automation.SetFont(16, true, 0), E_FAIL);
        EXPECT_EQ(automation.PasteAndFormat(), E_FAIL);
        EXPECT_EQ(automation.GetLastResult(), E_FAIL);
        EXPECT_TRUE(CReportPictureHolder::Instance().HasPicture());
    }
    // Across all rows nothing is shown and no report file appears, including for the row that was
    // released.
    EXPECT_TRUE(m_opened.empty());
    EXPECT_TRUE(ReportFiles().empty());
}

TEST_F(WordAutomationTest, NewDocumentCreatesItselfAndTypedTextKeepsItsBreaksAndCodePage) {
    CWordAutomation automation;
    // NewDocument leaves the error text unchanged on success, which is checked after the call.
    std::string error = "untouched";
    ASSERT_EQ(automation.NewDocument(error), S_OK);
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(automation.HasDocument());
    // 28 blanks, paragraphs, a page, Windows-1252 letters, a CR LF pair, a lone CR, and control
    // characters that have no place in the text.
    EXPECT_EQ(automation.TypeText("                            Orvilant Report\n\n"), S_OK);
    // Traced against the expected text: \xE9 becomes é and \x80 becomes €, read as Windows-1252.
    // The tab stays. CR LF becomes one newline, and the lone CR is another. \x01 and \x1F are
    // dropped. The form feed after Last becomes a page break, shown as \f by Text().
    EXPECT_EQ(automation.TypeText("Caf\xE9 \x80 5\tdB\r\nNext\rLast\x01\x1F\f"), S_OK);
    // The form feed that ends the last page opens no empty page after it.
    EXPECT_EQ(automation.TypeText("Page two\f"), S_OK);
    const OdtDocument document = Written(automation);
    EXPECT_EQ(document.Text().toStdString(), "                            Orvilant Report\n\n"
                                             "Caf\u00E9 \u20AC 5\tdB\nNext\nLast\fPage two");
}

// PasteAndFormat takes the holder's picture and empties the holder. A paste with nothing held
// fails instead of reusing the earlier picture.
TEST_F(WordAutomationTest, PasteInsertsTheHoldersPictureOnceAndNeverAnOldOne) {
    CWordAutomation automation;
    std::string error;
    ASSERT_EQ(automation.NewDocument(error), S_OK);
    const QImage first = Chart(QColor(0x12, 0x80, 0xE0), 600, 390);
    // The second chart differs from the first in size and in background, so SamePixels would fail
    // if the order in the file were swapped.
    const QImage second = Chart(QColor(0xE1, 0xFF, 0xE1), 599, 455);
    CReportPictureHolder::Instance().Put(first, 160, 0);
    EXPECT_EQ(automation.PasteAndFormat(), S_OK);
    EXPECT_FALSE(CReportPictureHolder::Instance().HasPicture());
    // A render that handed nothing over: the picture before is not inserted again.
    EXPECT_EQ(automation.PasteAndFormat(), E_FAIL);
    EXPECT_EQ(automation.TypeText("\n\n"), S_OK);
    CReportPictureHolder::Instance().Put(second, 160, 0);
    EXPECT_EQ(automation.PasteAndFormat(), S_OK);
    EXPECT_EQ(automation.TypeText("after"), S_OK);

    const OdtDocument document = Written(automation);
    // Each picture reads back as the placeholder [picture], so the text shows two pictures with
    // the typed breaks between them and no third from the failed paste.
    EXPECT_EQ(document.Text().toStdString(), "[picture]\n\n[picture]after");
    const std::vector<QImage> pictures = document.Pictures();
    ASSERT_EQ(pictures.size(), 2U);
    EXPECT_TRUE(SamePixels(pictures[0], first));
    EXPECT_TRUE(SamePixels(pictures[1], second));
}

TEST_F(WordAutomationTest, ReleaseWritesAFileOfItsOwnAndShowsItOnlyWithQuitOnReleaseCleared) {
    // The written name is the fixed title plus a date and time to the second. An optional " (n)"
    // is added when a report of the same second already has that name.
    const QRegularExpression name(
        QStringLiteral("^Orvilant Report \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}( \\(\\d+\\))?\\.odt$"));
    std::vector<std::string> written;
    // One release with quit set writes nothing. The two cleared ones usually fall in the same
    // second, which exercises the numbered suffix.
    for (const bool quit : {true, false, false}) {
        SCOPED_TRACE(quit);
        CWordAutomation automation;
        std::string error;
        ASSERT_EQ(automation.NewDocument(error), S_OK);
        automation.TypeText("Report");
        automation.SetQuitOnRelease(quit);
        // The count is taken before Release, so each iteration checks only what its own release
        // showed.
        const size_t opened = m_opened.size();
        automation.Release();
        EXPECT_EQ(automation.GetLastResult(), S_OK);
        EXPECT_FALSE(automation.HasDocument());
        if (quit) {
            // With quit set, no path is written and the desktop is not asked to show anything.
            EXPECT_TRUE(automation.GetWrittenPath().empty());
            EXPECT_EQ(m_opened.size(), opened);
            continue;
        }
        const fs::path path = automation.GetWrittenPath();
        EXPECT_EQ(path.parent_path().string(), m_root + "/Reports");
        EXPECT_TRUE(name.match(QString::fromStdString(path.filename().string())).hasMatch()) << path;
        ASSERT_EQ(m_opened.size(), opened + 1);
        EXPECT_EQ(m_opened.back().toStdString(), path.string());
        written.push_back(path.filename().string());
    }
    // Two reports, two files, even within one second.
    std::sort(written.begin(), written.end());
    // The folder must hold exactly the two files the releases named, with nothing extra and
    // nothing missing.
    std::vector<std::string> files = ReportFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, written);
    EXPECT_NE(written.front(), written.back());
    // A report that is written and shown raises no prompt.
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// Lines of the log that name `text`.
long LinesNaming(const std::vector<std::string>& lines, const std::string& text) {
    // Matches any line that contains the text, so a line naming the path counts however it is
    // worded.
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Log lines are captured through a temporary sink. Each row installs a shell script as the
// desktop's program, with a bound of two seconds, and maps how that script ends to an Outcome and
// to the box the user sees.
TEST_F(WordAutomationTest, WhatTheUserSeesForEachOutcomeOfTheDesktopsOpener) {
    std::vector<std::string> lines;
    InformationLog::Sink before = InformationLog::Instance().SetSink(
        [&lines](uint8_t, const std::string& line) { lines.push_back(line); });
    // An empty opener replaces the fixture's recording one, so each row's outcome comes from the
    // program installed below.
    const ScopedDesktopOpenerInstall desktop(CDesktopOpener::Opener{});
    const fs::path folder = m_root + "/openers";
    fs::create_directories(folder);
    // Writes a /bin/sh script and makes it executable for its owner, so the opener can run it by
    // its path.
    const auto script = [&](const std::string& name, const std::string& body) {
        const fs::path path = folder / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return QString::fromStdString(path.string());
    };
    // The running script writes its pid here before it becomes sleep 60. That process outlives the
    // row, and the test kills it at the end.
    const std::string stillRunningPid = (folder / "running.pid").string();
    using Outcome = CDesktopOpener::Outcome;
    struct Row {
        const char* what;
        QString program;
        Outcome outcome;
        const char* box; // null: none
    };
    const Row rows[] = {
        {"exit 0", script("opened", "test -n \"$1\" && exit 0; exit 9"), Outcome::Shown, nullptr},
        // As xdg-open ends when the desktop has no application for the file.
        {"exit 3", script("no-handler", "exit 3"), Outcome::Failed, CWordAutomation::kNotShownCaption},
        {"killed by a signal", script("killed", "kill -9 $$"), Outcome::Failed,
         CWordAutomation::kNotShownCaption},
        // As xdg-open waits in its generic mode while the word processor it started is open.
        {"still running at the bound",
         script("running", "echo $$ > '" + stillRunningPid + "'\nexec sleep 60 >/dev/null 2>&1"),
         Outcome::HandedOver, CWordAutomation::kHandedOverCaption},
        {"missing", QString::fromStdString((folder / "missing").string()), Outcome::Failed,
         CWordAutomation::kNotShownCaption},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A script still running after 2 s counts as handed over, rather than failed.
        CDesktopOpener::InstallProgram(row.program, 2s);
        CWordAutomation automation;
        std::string error;
        ASSERT_EQ(automation.NewDocument(error), S_OK);
        automation.TypeText("Report");
        // Answering No to the not-shown box keeps it from going on to open the report's folder.
        m_prompt->Script(PromptAnswer::No);
        const size_t boxes = m_prompt->Requests().size();
        // The log is cleared before each release, so the counts below cover this row alone.
        lines.clear();
        QObject caller;
        std::optional<Outcome> heard;
        automation.SetQuitOnRelease(false);
        automation.Release(&caller, [&heard](Outcome outcome) { heard = outcome; });
        // Written at once; the desktop's answer comes later, through the event loop.
        EXPECT_EQ(automation.GetLastResult(), S_OK);
        const std::string path = automation.GetWrittenPath();
        ASSERT_FALSE(path.empty());
        // Release returns before the program has ended, so the callback has not run yet.
        EXPECT_FALSE(heard.has_value());
        // Runs the event loop until the callback fires, bounded by the hang guard so that a lost
        // answer fails the test instead of hanging it.
        ASSERT_TRUE(ProcessEventsUntil([&] { return heard.has_value(); }, orv::test::kHangGuard));
        EXPECT_EQ(*heard, row.outcome);
        EXPECT_TRUE(fs::is_regular_file(path)) << "the written report stays";
        const std::vector<PromptRequest> requests = m_prompt->Requests();
        ASSERT_EQ(requests.size(), boxes + (row.box != nullptr ? 1 : 0));
        if (row.box != nullptr) {
            EXPECT_EQ(requests.back().caption, row.box);
            EXPECT_NE(requests.back().text.find(path), std::string::npos) << requests.back().text;
        }
        // The report is named when written, and what became of it once more, by its box alone.
        EXPECT_EQ(LinesNaming(lines, "The report was written to '" + path + "'."), 1);
        // Worked: exit 0 names the path once, in the written line. Exit 3 names it twice, because
        // its box text is logged too.
        EXPECT_EQ(LinesNaming(lines, path), row.box != nullptr ? 2 : 1) << ::testing::PrintToString(lines);
    }
    // Removes the installed program and bound, so later tests do not run these scripts.
    CDesktopOpener::InstallProgram({}, {});
    pid_t running = 0;
    // If the pid file was never written, running stays 0 and nothing is killed.
    std::ifstream(stillRunningPid) >> running;
    if (running > 0) {
        ::kill(running, SIGKILL);
    }
    // Puts back the sink that was active before the test.
    InformationLog::Instance().SetSink(std::move(before));
}

// The desktop refuses everything. The not-shown box asks Yes or No. Yes sends the Reports folder
// to the opener as well, and when that fails too, a Warning box names the folder in quotes.
TEST_F(WordAutomationTest, AReportNoProgramOpenedOffersItsFolderAndAFolderThatFailsTooIsABox) {
    std::vector<QString> asked;
    ScopedDesktopOpenerInstall opener([&](const QString& path) {
        asked.push_back(path);
        return false;
    });
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SCOPED_TRACE(static_cast<int>(answer));
        CWordAutomation automation;
        std::string error;
        ASSERT_EQ(automation.NewDocument(error), S_OK);
        automation.TypeText("Report");
        asked.clear();
        m_prompt->Script(answer);
        const size_t boxes = m_prompt->Requests().size();
        automation.SetQuitOnRelease(false);
        automation.Release();
        const std::string path = automation.GetWrittenPath();
        // The desktop's answer arrives through the event loop, so the boxes exist only after the
        // events are flushed.
        FlushEvents();
        const std::vector<PromptRequest> requests = m_prompt->Requests();
        // Worked: No gives one box. Yes gives that box plus the folder's Warning, so two.
        ASSERT_EQ(requests.size(), boxes + (answer == PromptAnswer::Yes ? 2 : 1));
        EXPECT_EQ(requests[boxes].caption, CWordAutomation::kNotShownCaption);
        EXPECT_EQ(requests[boxes].buttons, PromptButtons::YesNo);
        // The report, then its folder only when the user asks for it; a folder that fails too says so.
        ASSERT_EQ(asked.size(), answer == PromptAnswer::Yes ? 2U : 1U);
        EXPECT_EQ(asked[0].toStdString(), path);
        if (answer == PromptAnswer::Yes) {
            EXPECT_EQ(asked[1].toStdString(), m_root + "/Reports");
            EXPECT_EQ(requests.back().caption, "Warning");
            EXPECT_NE(requests.back().text.find("'" + m_root + "/Reports'"), std::string::npos)
                << requests.back().text;
        }
    }
}

// The caller's callback runs only while the caller object still exists, while the not-shown box is
// raised in any case.
TEST_F(WordAutomationTest, TheCallerHearsOfTheDesktopsAnswerOnlyWhileItExistsAndTheUserAlways) {
    ScopedDesktopOpenerInstall opener([](const QString&) { return false; });
    CWordAutomation automation;
    std::string error;
    ASSERT_EQ(automation.NewDocument(error), S_OK);
    automation.TypeText("Report");
    auto caller = std::make_unique<QObject>();
    bool heard = false;
    automation.SetQuitOnRelease(false);
    automation.Release(caller.get(), [&heard](CDesktopOpener::Outcome) { heard = true; });
    // As a project closed while its report is handed over takes the report's page along.
    caller.reset();
    // The caller is already destroyed when the answer arrives, so the callback must not run, but
    // the box still appears.
    FlushEvents();
    EXPECT_FALSE(heard);
    ASSERT_EQ(m_prompt->Requests().size(), 1U);
    EXPECT_EQ(m_prompt->Requests().back().caption, CWordAutomation::kNotShownCaption);
}

TEST_F(WordAutomationTest, AFailedWriteOrShowIsAWarningWithTheErrorAndLeavesNoFile) {
    // Each row breaks the Reports path in its own way. Release must then fail with an error text
    // that starts and ends as given, raise one Warning box that carries it, and leave no report
    // file behind.
    const std::string reports = m_root + "/Reports";
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::string error;  // the error text up to the file's name
        std::string reason; // how the error text ends: why, in the words of every refusal
        bool shown;         // the desktop was asked
    };
    // The opener answers success unless this flag is set, and records each path it is asked to
    // show.
    bool desktopRefuses = false;
    ScopedDesktopOpenerInstall opener([&](const QString& path) {
        m_opened.push_back(path);
        return !desktopRefuses;
    });
    const std::vector<Row> rows = {
        {"read-only reports folder",
         [&] {
             fs::create_directories(reports);
             fs::permissions(reports, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
         },
         "Error#330: Error creating file: " + reports + "/Orvilant Report ",
         ". The folder \"" + reports + "\" may not be written by this user.", false},
        {"reports folder is a file",
         [&] {
             // The first row left the folder read-only, so write rights are restored before it is
             // replaced by a plain file.
             fs::permissions(reports, fs::perms::owner_all);
             fs::remove_all(reports);
             std::ofstream(reports) << "not a folder";
         },
         "Error:  Failed in making the reports folder '" + reports + "'.",
         " \"" + reports + "\" is a file, not a folder.", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.prepare();
        ScopedFolderModesHold modes;
        // For a user whom the read-only mode does not stop, the row cannot test anything, so it is
        // reported and skipped. When Reports is a file, this check does not apply.
        if (fs::is_directory(reports) && FolderTakesFiles(reports)) {
            ADD_FAILURE() << "the folder's mode does not hold for this user";
            continue;
        }
        CWordAutomation automation;
        std::string error;
        ASSERT_EQ(automation.NewDocument(error), S_OK);
        automation.TypeText("Report");
        const size_t boxes = m_prompt->Requests().size();
        const size_t opened = m_opened.size();
        automation.SetQuitOnRelease(false);
        automation.Release();
        EXPECT_EQ(automation.GetLastResult(), E_FAIL);
        const std::string& text = automation.GetErrorText();
        // rfind from position 0 returns 0 only when the text begins with the expected prefix.
        EXPECT_EQ(text.rfind(row.error, 0), 0U) << text;
        // The size guard keeps compare from starting before the text's beginning when the text is
        // shorter than the expected ending.
        EXPECT_TRUE(text.size() >= row.reason.size() &&
                    text.compare(text.size() - row.reason.size(), row.reason.size(), row.reason) == 0)
            << text;
        const std::vector<PromptRequest> requests = m_prompt->Requests();
        ASSERT_EQ(requests.size(), boxes + 1);
        // The box is a fixed first line followed by the same error text that GetErrorText returns.
        EXPECT_EQ(requests.back().text,
                  "There is a problem when writing the report document.\n" + automation.GetErrorText());
        EXPECT_EQ(requests.back().caption, "Warning");
        EXPECT_EQ(m_opened.size(), opened + (row.shown ? 1 : 0));
        if (!row.shown) {
            EXPECT_TRUE(automation.GetWrittenPath().empty());
            // Either Reports is the plain file the row made, or it holds no report.
            EXPECT_TRUE(fs::is_regular_file(reports) || ReportFiles().empty());
        }
    }
}

// Opening a stored file never rewrites it. Release shows it only when it was opened visible and
// quitOnRelease is cleared. A missing path or a folder fails to open.
TEST_F(WordAutomationTest, AStoredFileIsShownAsItIsWhenReleasedVisible) {
    const std::string stored = m_root + "/stored report.odt";
    std::ofstream(stored) << "stored";
    struct Row {
        const char* what;
        std::string path;
        bool visible;
        bool quit;
        int32_t openResult;
        bool shown;
    };
    const std::vector<Row> rows = {
        {"visible", stored, true, false, S_OK, true},
        {"hidden", stored, false, false, S_OK, false},
        {"quit on release", stored, true, true, S_OK, false},
        {"missing", m_root + "/missing.odt", true, false, E_FAIL, false},
        {"a folder", m_root, true, false, E_FAIL, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CWordAutomation automation;
        m_opened.clear();
        EXPECT_EQ(automation.OpenDocument(row.path, row.visible), row.openResult);
        // The error text is empty exactly when the open succeeded.
        EXPECT_EQ(automation.GetErrorText().empty(), row.openResult == S_OK) << automation.GetErrorText();
        automation.SetQuitOnRelease(row.quit);
        automation.Release();
        // Only the visible row with quit cleared asks the desktop, and it asks for the stored path
        // itself, not a copy.
        EXPECT_EQ(m_opened.size(), row.shown ? 1U : 0U);
        if (row.shown) {
            EXPECT_EQ(m_opened.front().toStdString(), stored);
        }
    }
    std::string content;
    // The stored file still holds its one line, so release did not write into it. Reports stays
    // empty and no box was raised.
    std::getline(std::ifstream(stored), content);
    EXPECT_EQ(content, "stored");
    EXPECT_TRUE(ReportFiles().empty());
    EXPECT_TRUE(m_prompt->Requests().empty());
}

// The View of a Report Generator node in a real project window, with the program's report file
// opener.
class ReportNodeViewTest : public ProjectFrameFixture {
protected:
    // Installs the program's report file opener, which the destructor clears, while the recording
    // opener below stands in for the desktop.
    ReportNodeViewTest() { CReportFileOpener::Install(); }
    ~ReportNodeViewTest() override { CFormViewFactory::SetReportFileOpener({}); }

    std::vector<QString> m_opened;
    bool m_desktopRefuses = false;
    // The opener records each path and answers success unless m_desktopRefuses is set.
    ScopedDesktopOpenerInstall m_opener{[this](const QString& path) {
        m_opened.push_back(path);
        return !m_desktopRefuses;
    }};
};

TEST_F(ReportNodeViewTest, TheViewOpensTheStoredFileOrTellsWhyNot) {
    CChildFrame* frame = NewProject();
    ASSERT_NE(frame, nullptr);
    CViewTreeWidget& tree = Tree(*frame);
    // The root is selected first, so AddNodeToSelected puts the report node directly under it.
    tree.SelectTreeNode(tree.GetRootItem());
    QNodeMediator* report = frame->GetProject()->AddNodeToSelected(kTypeWordReportNode);
    ASSERT_NE(report, nullptr);
    QMediatorFileFields* fields = QMediatorProjectFileModel::FindFileFields(*report);
    ASSERT_NE(fields, nullptr);
    const std::string stored = m_environment.Root() + "/Board report.odt";
    std::ofstream(stored) << "stored";

    struct Row {
        const char* what;
        std::string path;
        bool refuses;
        const char* box; // null: none
    };
    const std::vector<Row> rows = {
        {"stored file", stored, false, nullptr},
        {"missing file", m_environment.Root() + "/gone.odt", false, "The report file can't be found."},
        {"no file named", "", false, "The report file can't be found."},
        {"desktop refuses", stored, true, "There is a problem with MS Word when initializing."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row sets the file named by the node, and then the node's View is used as the tree
        // would.
        fields->SetReportText(row.path);
        m_desktopRefuses = row.refuses;
        m_opened.clear();
        const size_t boxes = m_environment.GetPrompt().Requests().size();
        report->ViewNode();
        // The desktop answers through the event loop.
        FlushEvents();
        const std::vector<PromptRequest> requests = m_environment.GetPrompt().Requests();
        if (row.box == nullptr) {
            EXPECT_EQ(requests.size(), boxes);
        } else {
            ASSERT_EQ(requests.size(), boxes + 1);
            EXPECT_EQ(requests.back().text, row.box);
            EXPECT_EQ(requests.back().caption, "Warning");
        }
        // The desktop is asked whenever the file exists, even when it then refuses. A missing file
        // or an empty name is refused with a box before the desktop is asked.
        const bool asked = row.box == nullptr || row.refuses;
        ASSERT_EQ(m_opened.size(), asked ? 1U : 0U);
        if (asked) {
            EXPECT_EQ(m_opened.front().toStdString(), stored);
        }
    }
}

} // namespace
} // namespace orv::testing
