/*
 * Tests the information window: CInformationMessages holds a CMessageWnd that receives lines from
 * the InformationLog singleton through AddInformationMessage. Lines wait in a pending queue and
 * reach the document on FlushPending or on the window's flush timer. The window keeps at most
 * kMaxLines lines, while the log file keeps every line. The singleton outlives each test, so the
 * fixture points the user data folder at a per-process temporary folder and afterwards resets the
 * log's sink, file, closing flag and clocks. Helpers read the file back and list the document's
 * blocks with their colours.
 */
#include "app/panes/CInformationMessages.h"
#include "app/panes/CMessageWnd.h"
#include "platform/fs/AppPaths.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"
#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace orv {
namespace {

using testing::ProcessEventsUntil;
namespace fs = std::filesystem;

// Binary mode keeps the "\r\n" breaks byte for byte, which the save tests compare exactly.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// std::getline splits on '\n' only, and a final line break adds no empty last entry.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The lines the window shows, with the colour of each.
struct ShownLine {
    std::string text;
    QColor colour;
};

// A line's colour is taken from its first fragment, so a line is assumed to carry one foreground
// colour throughout.
std::vector<ShownLine> ShownLines(const CMessageWnd& window) {
    std::vector<ShownLine> lines;
    const QTextDocument& document = *window.document();
    // The loop stops before lastBlock because the document ends with an empty block after the last
    // line break (see the block count checked further down).
    for (QTextBlock block = document.begin(); block.isValid() && block != document.lastBlock();
         block = block.next()) {
        // An empty line has no fragment, so it gets a default, invalid QColor.
        const QColor colour = block.begin() != block.end()
                                  ? block.begin().fragment().charFormat().foreground().color()
                                  : QColor();
        lines.push_back({block.text().toStdString(), colour});
    }
    return lines;
}

class InformationWindowTest : public testing::QtWidgetTest {
protected:
    // The process id keeps parallel test processes apart, and remove_all first clears anything an
    // earlier process with the same id left behind. The override sends the log file into this
    // folder, so the first test expects folder/log.txt.
    InformationWindowTest() {
        folder = fs::temp_directory_path() / ("orv-info-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        SetUserDataFolderOverride(folder.string());
        log.SetClosing(false);
    }
    // Each setting the tests change on the shared singleton is put back before the folder goes, so
    // the next test starts with no sink, no open file and default clocks.
    ~InformationWindowTest() override {
        log.SetSink({});
        log.CloseFile();
        log.SetClosing(false);
        log.SetClocks({}, {});
        SetUserDataFolderOverride({});
        fs::remove_all(folder);
    }

    // Runs the event loop, and so the flush timer, until the queue is empty. ASSERT_TRUE inside a
    // void helper only returns from the helper.
    void FlushAll(CMessageWnd& window) {
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.GetPendingCount() == 0; }));
    }

    // The same instance in every test, which is why the destructor must undo everything.
    InformationLog& log = InformationLog::Instance();
    fs::path folder;
};

// The -20 top is kept as given, as the next expectation checks.
TEST_F(InformationWindowTest, EightThreadsLogTheirLinesWholeInFileOrderAndColouredByKind) {
    QMdiArea area;
    auto* window = new CInformationMessages();
    ASSERT_TRUE(window->Create(QRect(0, -20, 600, 300), &area));
    EXPECT_EQ(window->geometry().top(), -20);
    area.show();
    // The location line reaches the window only: the file was not open yet.
    CMessageWnd& messages = window->GetMessageWnd();
    messages.FlushPending();
    const std::vector<ShownLine> first = ShownLines(messages);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_NE(first[0].text.find("Saving log to location: " + (folder / "log.txt").string()),
              std::string::npos);

    // 8 threads × 10,000 lines give 80,000 file lines. The file does not hold the location line.
    constexpr int kThreads = 8;
    constexpr int kLines = 10'000;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // (t + i) % 2 alternates the kind within each thread, so both colours are
                // interleaved from every thread.
                const uint8_t kind = (t + i) % 2;
                AddInformationMessage(kind, "thread " + std::to_string(t) + " line " + std::to_string(i) +
                                                " kind " + std::to_string(kind));
            }
        });
    }
    // The flush timer runs while the threads log.
    ProcessEventsUntil([&] { return false; }, std::chrono::milliseconds(300));
    for (auto& worker : workers) {
        worker.join();
    }
    FlushAll(messages);

    // The file has every line; the window the newest of them, in the same order.
    const std::vector<std::string> fileLines = SplitLines(ReadFile(fs::path(log.GetFilePath())));
    const std::vector<ShownLine> shown = ShownLines(messages);
    // With kMaxLines at 10,000, skipped is 80,000 − 10,000 = 70,000. The window must then equal
    // the file's tail line for line, which shows both received the lines in one order.
    ASSERT_EQ(fileLines.size(), size_t{kThreads * kLines});
    ASSERT_EQ(shown.size(), size_t{CMessageWnd::kMaxLines});
    const size_t skipped = fileLines.size() - shown.size();
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownLine& line = shown[i];
        ASSERT_EQ(line.text, fileLines[skipped + i]) << "line " << i;
        const bool kindOne = line.text.ends_with("kind 1");
        // Kind 1 is expected in dark green, kind 0 in blue.
        ASSERT_EQ(line.colour, kindOne ? QColor(0, 100, 0) : QColor(0, 0, 255)) << line.text;
    }

    // Closing only hides the window; it keeps its lines.
    QPointer<CInformationMessages> kept = window;
    window->close();
    testing::FlushEvents();
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ShownLines(messages).size(), shown.size());
    // Closing only hid the window, so the test still owns it and deletes it.
    delete window;
}

TEST_F(InformationWindowTest, TheFirstLineAfterClearShowsZero) {
    int64_t ms = 0;
    // Each reading of the steady clock advances 500 ms, so two successive lines are 500 ms apart.
    // The clock closure captures ms by reference and must not outlive this test; the destructor
    // clears it.
    log.SetClocks([&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms += 500)); },
                  {});
    CInformationMessages window;
    ASSERT_TRUE(window.Create(QRect(0, 0, 400, 200), nullptr));
    AddInformationMessage(0, "first");
    AddInformationMessage(0, "second");
    window.GetMessageWnd().FlushPending();
    std::vector<ShownLine> shown = ShownLines(window.GetMessageWnd());
    // Three lines: the location line, then "first" and "second".
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[2].text.find("  500(ms) --- second"), std::string::npos) << shown[2].text;

    ScriptedPrompt* prompt = nullptr;
    auto scripted = std::make_shared<ScriptedPrompt>();
    prompt = scripted.get();
    // While install lives, prompts go to the scripted object, and Ok answers the clear
    // confirmation.
    ScopedPromptInstall install(scripted);
    prompt->Script(PromptAnswer::Ok);
    std::unique_ptr<QMenu> menu = window.GetMessageWnd().BuildContextMenu();
    // With no selection, the menu is Save To File then Clear, so index 1 is Clear.
    menu->actions().at(1)->trigger(); // "C&lear"
    EXPECT_TRUE(ShownLines(window.GetMessageWnd()).empty());
    AddInformationMessage(0, "after");
    window.GetMessageWnd().FlushPending();
    shown = ShownLines(window.GetMessageWnd());
    ASSERT_EQ(shown.size(), 1u);
    // The clock still advanced by 500 ms, yet the first line after the clear shows 000.
    EXPECT_NE(shown[0].text.find("  000(ms) --- after"), std::string::npos) << shown[0].text;
}

TEST_F(InformationWindowTest, TheContextMenuOffersCopyForASelectionAndConfirmsClearing) {
    CMessageWnd window(log);
    window.AppendLine(0, "a line to keep");
    auto texts = [](const QMenu& menu) {
        std::vector<std::string> result;
        for (const QAction* action : menu.actions()) {
            result.push_back(action->text().toStdString());
        }
        return result;
    };
    // Without a selection the menu offers saving and clearing.
    EXPECT_EQ(texts(*window.BuildContextMenu()), (std::vector<std::string>{"Save &To File", "C&lear"}));
    window.selectAll();
    // Once text is selected, Copy is the only entry.
    EXPECT_EQ(texts(*window.BuildContextMenu()), (std::vector<std::string>{"Copy"}));

    // Drops the selection so the next menu has Clear at index 1 again.
    QTextCursor cursor = window.textCursor();
    cursor.clearSelection();
    window.setTextCursor(cursor);
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    prompt->Script(PromptAnswer::Cancel);
    window.BuildContextMenu()->actions().at(1)->trigger();
    ASSERT_EQ(prompt->Requests().size(), 1u);
    EXPECT_EQ(prompt->Requests()[0].text, "Are you going to delete the content ?");
    EXPECT_EQ(prompt->Requests()[0].caption, "Delete");
    EXPECT_EQ(prompt->Requests()[0].buttons, PromptButtons::OkCancel);
    EXPECT_EQ(prompt->Requests()[0].icon, PromptIcon::Information);
    // Cancel leaves the one line in place.
    EXPECT_EQ(ShownLines(window).size(), 1u); // Cancel keeps the text
}

TEST_F(InformationWindowTest, TheKeyboardOpensTheMenuAtTheTopLeftCorner) {
    CMessageWnd window(log);
    window.setGeometry(50, 60, 300, 200);
    window.show();
    QPoint openedAt;
    // A popup menu blocks in its own loop, so this timer polls every 5 ms, records where the popup
    // opened and closes it, letting sendEvent return.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            openedAt = popup->pos();
            popup->close();
        }
    });
    closer.start();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(100, 100),
                            window.viewport()->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(window.viewport(), &event);
    // The keyboard menu opens at (5, 5) in the viewport, not at the event's (100, 100).
    EXPECT_EQ(openedAt, window.viewport()->mapToGlobal(QPoint(5, 5)));
}

// A window whose save dialog answers from the test.
class AnsweredSaveWindow : public CMessageWnd {
public:
    using CMessageWnd::CMessageWnd;
    // nullopt stands for a cancelled dialog.
    std::optional<std::string> answer;
    int asked = 0;

protected:
    // Replaces the file dialog, and counts how often a path was asked for.
    std::optional<std::string> AskSavePath() override {
        ++asked;
        return answer;
    }
};

TEST_F(InformationWindowTest, SavingKeepsEveryLinesTextWithItsBreaks) {
    AnsweredSaveWindow window(log);
    window.answer = (folder / "saved.txt").string();
    // An empty window asks for no path and writes no file.
    window.SaveContentToFile(); // empty: nothing is asked or written
    EXPECT_EQ(window.asked, 0);
    EXPECT_FALSE(fs::exists(folder / "saved.txt"));

    const std::string longLine = "2026-12-10  06:30:00  000(ms) --- scanner connected";
    window.AppendLine(0, "");
    window.AppendLine(1, "ok");
    window.AppendLine(0, longLine);
    window.AppendLine(0, "0123456789");
    window.AppendLine(0, "01234567890");
    // In the expected text, every line ends in "\r\n". Each of the two lines longer than ten
    // characters is followed by an extra line holding one space. The ten-character line and the
    // shorter ones are not.
    const std::string expected = "\r\n"
                                 "ok\r\n" +
                                 longLine + "\r\n \r\n" + "0123456789\r\n" + "01234567890\r\n \r\n";
    EXPECT_EQ(window.GetContentText(), expected);
    window.SaveContentToFile();
    EXPECT_EQ(window.asked, 1);
    EXPECT_EQ(ReadFile(folder / "saved.txt"), expected);

    // A folder in the file's place: the failure is reported.
    fs::create_directories(folder / "blocked.txt");
    // A directory stands where the file should go, so opening it for writing fails.
    window.answer = (folder / "blocked.txt").string();
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    window.SaveContentToFile();
    ASSERT_EQ(prompt->Requests().size(), 1u);
    // The failure is reported through the prompt with an error icon, naming the path, and the
    // directory is left as it was.
    EXPECT_EQ(prompt->Requests()[0].icon, PromptIcon::Error);
    EXPECT_NE(prompt->Requests()[0].text.find("blocked.txt"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder / "blocked.txt"));
}

TEST_F(InformationWindowTest, ANameTypedWithoutExtensionGetsTxt) {
    CMessageWnd window(log);
    window.AppendLine(0, "line");
    QTimer chooser;
    chooser.setInterval(5);
    // The real QFileDialog runs its own loop, so a timer finds the visible dialog, types a name
    // with no extension and accepts it.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                EXPECT_EQ(dialog->windowTitle(), QString("Save into a file"));
                dialog->selectFile(QString::fromStdString((folder / "report").string()));
                // Invoked through the meta-object system, like pressing the dialog's OK.
                QMetaObject::invokeMethod(dialog, "accept"); // the dialog's OK
            }
        }
    });
    chooser.start();
    window.SaveContentToFile();
    EXPECT_EQ(ReadFile(folder / "report.txt"), "line\r\n");
}

TEST_F(InformationWindowTest, ALineLoggedWhileClosingReachesNeitherFileNorWindow) {
    CInformationMessages window;
    ASSERT_TRUE(window.Create(QRect(0, 0, 400, 200), nullptr));
    AddInformationMessage(0, "before closing");
    // From here on, lines are dropped before they reach the file or the window.
    log.SetClosing(true);
    AddInformationMessage(0, "while closing");
    window.GetMessageWnd().FlushPending();
    const std::vector<ShownLine> shown = ShownLines(window.GetMessageWnd());
    // The location line and "before closing"; "while closing" is absent.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[1].text.find("before closing"), std::string::npos);
    const std::string file = ReadFile(fs::path(log.GetFilePath()));
    EXPECT_NE(file.find("before closing"), std::string::npos);
    EXPECT_EQ(file.find("while closing"), std::string::npos);
}

TEST_F(InformationWindowTest, TheWindowGoesWhileEightThreadsKeepLogging) {
    auto* window = new CInformationMessages();
    ASSERT_TRUE(window->Create(QRect(0, 0, 400, 200), nullptr));
    std::atomic<bool> stop{false};
    std::atomic<int64_t> logged{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // The workers capture stop and logged by reference; both outlive them because every thread
        // is joined below.
        workers.emplace_back([&] {
            while (!stop) {
                AddInformationMessage(0, "busy");
                ++logged;
            }
        });
    }
    // Waits for more than 20,000 lines logged while the window is attached.
    ASSERT_TRUE(ProcessEventsUntil([&] { return logged.load() > 20'000; }));
    delete window; // detaches first: the threads go on logging into the log alone
    const int64_t atDestruction = logged.load();
    // Another 20,000 lines after the deletion show that logging goes on with no window.
    ASSERT_TRUE(ProcessEventsUntil([&] { return logged.load() > atDestruction + 20'000; }));
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    // SetSink returns the previous sink, and an empty one shows the window removed its own when it
    // was destroyed.
    EXPECT_FALSE(static_cast<bool>(log.SetSink({})));
}

// Whether the line is inside what the window's viewport shows now.
bool IsLineInView(const CMessageWnd& window, const QString& text) {
    // find gives the first match, or a null cursor whose block is invalid when the text is absent.
    const QTextBlock block = window.document()->find(text).block();
    if (!block.isValid()) {
        return false;
    }
    // QRect::contains needs the whole cursor rectangle inside the viewport, so a line cut off at
    // an edge counts as out of view.
    const QRect at = window.cursorRect(QTextCursor(block));
    return window.viewport()->rect().contains(at);
}

void AddLines(CMessageWnd& window, int first, int count) {
    for (int i = first; i < first + count; ++i) {
        window.AddPending(0, QString::asprintf("line %06d", i).toStdString());
    }
    window.FlushPending();
}

// After 1,000 lines the viewport shows the newest one, not the first; a user who scrolled up stays
// where they are while lines come in, and once back at the end the window follows again.
TEST_F(InformationWindowTest, TheViewFollowsTheNewestLineUnlessTheUserScrolledUp) {
    CMessageWnd window(log);
    window.resize(500, 300);
    window.show();
    // The show must take effect before the scroll range means anything.
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
    AddLines(window, 0, 1000);
    EXPECT_TRUE(IsLineInView(window, "line 000999"));
    EXPECT_FALSE(IsLineInView(window, "line 000000"));

    QScrollBar* bar = window.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    std::vector<std::string> shownBefore;
    for (int i = 0; i < 1000; ++i) {
        if (IsLineInView(window, QString::asprintf("line %06d", i))) {
            shownBefore.push_back(std::to_string(i));
        }
    }
    ASSERT_FALSE(shownBefore.empty());
    AddLines(window, 1000, 50);
    // Fifty new lines leave the scroll position untouched.
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_FALSE(IsLineInView(window, "line 001049"));
    // The first line seen before the new lines is still seen.
    EXPECT_TRUE(IsLineInView(window, QString::asprintf("line %06d", std::stoi(shownBefore.front()))));

    // Back at the end, the window follows the newest line again.
    bar->setValue(bar->maximum());
    AddLines(window, 1050, 50);
    EXPECT_TRUE(IsLineInView(window, "line 001099"));
}

// At the limit the oldest lines leave above a reader who scrolled up: the lines they read stay where
// they were in the view.
TEST_F(InformationWindowTest, AReaderAtTheLimitKeepsTheirPlaceAsLinesLeaveTheTop) {
    CMessageWnd window(log);
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
    AddLines(window, 0, CMessageWnd::kMaxLines);
    QScrollBar* bar = window.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // The block at the viewport's top and its y position are what the reader is looking at.
    const QTextCursor top = window.cursorForPosition(QPoint(0, 0));
    const std::string read = top.block().text().toStdString();
    const int readAt = window.cursorRect(top).top();
    for (int batch = 0; batch < 3; ++batch) {
        AddLines(window, CMessageWnd::kMaxLines + batch * 500, 500);
        // One pixel below the recorded top lands inside the line rather than on its edge.
        const QTextCursor now = window.cursorForPosition(QPoint(0, readAt + 1));
        EXPECT_EQ(now.block().text().toStdString(), read) << "after batch " << batch;
    }
    EXPECT_EQ(ShownLines(window).front().text, "line 001500");
}

// A run that logs without end keeps the window at its limit: the newest lines, the oldest gone.
TEST_F(InformationWindowTest, TheWindowKeepsTheNewestLinesWithinItsLimit) {
    CMessageWnd window(log);
    window.resize(500, 300);
    window.show();
    int most = 0;
    for (int batch = 0; batch < 100; ++batch) {
        AddLines(window, batch * 1000, 1000);
        most = std::max(most, window.document()->blockCount());
    }
    // The lines and the empty block after the last line break.
    EXPECT_EQ(most, CMessageWnd::kMaxLines + 1);
    const std::vector<ShownLine> lines = ShownLines(window);
    ASSERT_EQ(lines.size(), static_cast<size_t>(CMessageWnd::kMaxLines));
    EXPECT_EQ(lines.front().text, "line 090000");
    EXPECT_EQ(lines.back().text, "line 099999");
    EXPECT_TRUE(IsLineInView(window, "line 099999"));
}

} // namespace
} // namespace orv
