#include "app/panes/CMessageWnd.h"

#include "app/QtConversions.h"
#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace orv {

namespace {

// The log's text size: 168 twips.
constexpr double kPointSize = 8.4;
constexpr int kLineHeightPercent = 140;

} // namespace

CMessageWnd::CMessageWnd(InformationLog& log, QWidget* parent) : QTextEdit(parent), m_log(log) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QTextEdit::NoWrap);
    // One more block than lines: the empty one after the last line break.
    document()->setMaximumBlockCount(kMaxLines + 1);
    m_flushTimer.setInterval(kFlushIntervalMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { FlushPending(); });
    m_flushTimer.start();
}

void CMessageWnd::AddPending(uint8_t kind, const std::string& line) {
    std::lock_guard lock(m_pendingMutex);
    m_pending.push_back({kind, line});
}

size_t CMessageWnd::GetPendingCount() const {
    std::lock_guard lock(m_pendingMutex);
    return m_pending.size();
}

void CMessageWnd::FlushPending() {
    std::vector<PendingLine> lines;
    {
        // Taken out whole: the loggers wait only for the swap, never for the appending.
        std::lock_guard lock(m_pendingMutex);
        lines.swap(m_pending);
    }
    if (lines.empty()) {
        return;
    }
    // Asked before the lines go in, which move the end away: the end is in view. (Not the scroll
    // bar at its maximum: for a long document that is the layout's estimate for a while.)
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const bool following = viewport()->rect().intersects(cursorRect(end));
    // A reader further up keeps the line at the top of the view: at the limit the oldest lines leave
    // above it, and the document moves those lines' height up under a scroll bar that stays where it
    // was. A cursor at the start of that line moves with the text as lines leave.
    QTextCursor reading;
    int readingTop = 0;
    if (!following) {
        reading = cursorForPosition(QPoint(0, 0));
        reading.movePosition(QTextCursor::StartOfBlock);
        readingTop = cursorRect(reading).top();
    }
    // One edit block: the layout and the scroll bars are updated once for the batch.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const PendingLine& line : lines) {
        AppendLine(line.kind, line.text);
    }
    cursor.endEditBlock();
    if (following) {
        ShowNewestLine();
    } else if (!reading.isNull()) {
        QScrollBar& bar = *verticalScrollBar();
        bar.setValue(bar.value() + cursorRect(reading).top() - readingTop);
    }
}

void CMessageWnd::ShowNewestLine() {
    // The view's own cursor goes to the end, which lays the document out that far and scrolls there
    // (the scroll bar's maximum alone may still be the layout's estimate of a long document); a
    // selection the user is making is kept, and the bar then goes to its end.
    if (textCursor().hasSelection()) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    ensureCursorVisible();
}

void CMessageWnd::AppendLine(uint8_t kind, const std::string& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat characters;
    characters.setFontPointSize(kPointSize);
    characters.setFontUnderline(false);
    characters.setForeground(ColorRefToQColor(kind == 1 ? kGreenColour : kBlueColour));
    QTextBlockFormat block = cursor.blockFormat();
    block.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    // A line break inside the text starts a further line of the same colour.
    cursor.insertText(CodePageToQString(text), characters);
    cursor.insertBlock(block, characters);
}

void CMessageWnd::ClearContent() {
    clear();
    m_log.RestartInterval();
}

std::string CMessageWnd::GetContentText() const {
    std::string content;
    // Every line ends with a break, so the last block is the empty one after it.
    for (QTextBlock block = document()->begin(); block.isValid() && block != document()->lastBlock();
         block = block.next()) {
        const std::string line = QStringToCodePage(block.text());
        content += line;
        content += line.size() > 10 ? "\r\n \r\n" : "\r\n";
    }
    return content;
}

std::optional<std::string> CMessageWnd::AskSavePath() {
    QFileDialog dialog(this, QStringLiteral("Save into a file"), QString(),
                       QStringLiteral("Orvilant Info File(*.txt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

bool CMessageWnd::WriteContentToFile(const std::string& path, std::string* reason) const {
    // Into the folder the user chose, never into one made anew where it was.
    if (const int refused = CheckNewFilePath(path); refused != 0) {
        if (reason != nullptr) {
            *reason = DescribeCreationError(refused, path);
        }
        return false;
    }
    return WriteFileAtomically(path, GetContentText(), reason);
}

void CMessageWnd::SaveContentToFile() {
    if (GetContentText().empty()) {
        return;
    }
    const std::optional<std::string> path = AskSavePath();
    if (!path) {
        return;
    }
    std::string reason;
    if (!WriteContentToFile(*path, &reason)) {
        ShowPrompt("The content could not be saved to \"" + *path + "\"." + reason, "Save into a file",
                   PromptButtons::Ok, PromptIcon::Error);
    }
}

void CMessageWnd::ConfirmAndClear() {
    if (ShowPrompt("Are you going to delete the content ?", "Delete", PromptButtons::OkCancel,
                   PromptIcon::Information) != PromptAnswer::Cancel) {
        ClearContent();
    }
}

std::unique_ptr<QMenu> CMessageWnd::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](const char* text, uint32_t command, auto handler) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(QVariant::fromValue(command));
        QObject::connect(action, &QAction::triggered, this, handler);
    };
    if (textCursor().hasSelection()) {
        add("Copy", kCommandCopy, [this] { copy(); });
    } else {
        add("Save &To File", kCommandSaveToFile, [this] { SaveContentToFile(); });
        add("C&lear", kCommandClear, [this] { ConfirmAndClear(); });
    }
    return menu;
}

void CMessageWnd::contextMenuEvent(QContextMenuEvent* event) {
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        at = viewport()->mapToGlobal(QPoint(5, 5));
    }
    const std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(at);
}

} // namespace orv
