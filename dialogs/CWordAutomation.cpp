/*
 * Builds a report in memory as a text document and, on release, writes it as an OpenDocument text
 * file in the reports folder and hands it to the desktop. Create only marks the side ready.
 * NewDocument makes the document and its cursor, and TypeText, SetFont and PasteAndFormat insert
 * at that cursor using the current character format. OpenDocument only records an existing
 * readable file to show at release. Release writes and shows the document unless quit-on-release
 * is set, always drops it, and leaves every call's outcome in m_nLastResult.
 */
#include "dialogs/CWordAutomation.h"

#include "app/CMainFrame.h"
#include "app/CReportPictureHolder.h"
#include "app/QtConversions.h"
#include "core/QDataWriter.h"
#include "dialogs/CDesktopOpener.h"
#include "platform/CLocale.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/CreationRefusal.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextImageFormat>
#include <QUrl>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace orv {
namespace {

// Sizes accepted by SetFont; any size outside 1..1638 keeps the previous one.
constexpr int32_t kSmallestFontSize = 1;
constexpr int32_t kLargestFontSize = 1638;
// Names tried for one second's report before giving up: "... hh-mm-ss.odt", then " (2)" and on.
constexpr int kNameTries = 100;

// The path's bytes are decoded with the local file-name encoding, the way QFile does it.
QString FileName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// "Orvilant Report YYYY-MM-DD hh-mm-ss", local time.
std::string ReportName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a caller-owned struct. tm_year counts from 1900 and tm_mon from 0, hence
    // the +1900 and +1 below.
    localtime_r(&now, &local);
    return FormatC("Orvilant Report %04d-%02d-%02d %02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                   local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

} // namespace

CWordAutomation::CWordAutomation() = default;

CWordAutomation::~CWordAutomation() = default;

std::string CWordAutomation::GetReportsFolder() {
    return GetUserDataFolder() + "/Reports";
}

int32_t CWordAutomation::Create(std::string& /*errorText*/) {
    // Nothing is started, since the document lives in this process, so Create always succeeds.
    m_bApplication = true;
    m_nLastResult = S_OK;
    return m_nLastResult;
}

int32_t CWordAutomation::NewDocument(std::string& /*errorText*/) {
    if (!m_bApplication) {
        // Its text would stay with Create, as the word processor's own start kept it.
        std::string createText;
        if (Create(createText) != S_OK) {
            return m_nLastResult;
        }
    }
    // Any earlier document is discarded, along with its format, picture count and opened path.
    DropDocument();
    m_pDocument = std::make_unique<QTextDocument>();
    // Every insertion goes through this cursor, which starts in the empty document.
    m_cursor = QTextCursor(m_pDocument.get());
    m_bVisible = true;
    m_nLastResult = S_OK;
    return m_nLastResult;
}

int32_t CWordAutomation::OpenDocument(const std::string& path, bool visible) {
    if (!m_bApplication) {
        std::string createText;
        Create(createText);
    }
    // An opened file replaces any new document in memory, so Release then writes nothing.
    DropDocument();
    m_strError.clear();
    const QFileInfo file(FileName(path));
    if (path.empty() || !file.isFile() || !file.isReadable()) {
        m_strError = "Error:  Failed in opening the document '" + path + "'.";
        m_nLastResult = E_FAIL;
        return m_nLastResult;
    }
    // Only the path is kept: the file is not read, and Release hands it over as it is.
    m_strOpenedPath = path;
    m_bVisible = visible;
    m_nLastResult = S_OK;
    return m_nLastResult;
}

int32_t CWordAutomation::TypeText(const std::string& text) {
    if (m_pDocument == nullptr) {
        m_nLastResult = E_FAIL;
        return m_nLastResult;
    }
    const QString converted = CodePageToQString(text);
    QString run;
    // The text is split into runs at line ends. For example, "ab\r\ncd\f" inserts run "ab", one
    // paragraph, run "cd", then a paragraph that starts a new page.
    for (qsizetype i = 0; i < converted.size(); ++i) {
        const QChar c = converted.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(12)) {
            InsertRun(run);
            run.clear();
            // A carriage return before a line feed ends the one paragraph.
            if (c == QLatin1Char('\r') && i + 1 < converted.size() &&
                converted.at(i + 1) == QLatin1Char('\n')) {
                ++i;
            }
            // A form feed gives a block with a page break before it; if that block ends the
            // document, TrimTrailingPageBreaks removes it.
            InsertParagraph(c == QChar(12));
        } else if (c.unicode() < 0x20 && c != QLatin1Char('\t')) {
            // Other control characters have no place in the document's text (nor in its XML).
            continue;
        } else {
            // Tabs are kept as text.
            run.append(c);
        }
    }
    // The last run is flushed with no paragraph after it.
    InsertRun(run);
    m_nLastResult = S_OK;
    return m_nLastResult;
}

int32_t CWordAutomation::SetFont(int32_t size, bool bold, uint32_t colour) {
    if (m_pDocument == nullptr) {
        m_nLastResult = E_FAIL;
        return m_nLastResult;
    }
    // A fresh format is built on each call, so the family is always Arial and italic always off;
    // only the size can carry over from the previous format.
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Arial")});
    // The OpenDocument writer reads the family from the single-family property only.
    format.setProperty(QTextFormat::FontFamily, QStringLiteral("Arial"));
    // A size of 0 or 2000, for example, keeps the earlier size if one was set; otherwise no size
    // is set at all.
    if (size >= kSmallestFontSize && size <= kLargestFontSize) {
        format.setFontPointSize(size);
    } else if (m_charFormat.hasProperty(QTextFormat::FontPointSize)) {
        format.setFontPointSize(m_charFormat.fontPointSize());
    }
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(false);
    format.setForeground(ColorRefToQColor(colour));
    // Only text inserted after this call takes the new format.
    m_charFormat = format;
    m_nLastResult = S_OK;
    return m_nLastResult;
}

int32_t CWordAutomation::PasteAndFormat() {
    if (m_pDocument == nullptr) {
        m_nLastResult = E_FAIL;
        return m_nLastResult;
    }
    CReportPictureHolder::Picture picture = CReportPictureHolder::Instance().Take();
    if (picture.image.isNull()) {
        m_nLastResult = E_FAIL;
        return m_nLastResult;
    }
    // The counter keeps each resource name unique within one document; DropDocument resets it.
    ++m_nPictures;
    const QString name = QStringLiteral("orvilant-picture:%1").arg(m_nPictures);
    // The image is stored as a document resource under this name, and the image format below
    // refers to it by the same name.
    m_pDocument->addResource(QTextDocument::ImageResource, QUrl(name), picture.image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.image.width());
    format.setHeight(picture.image.height());
    // Written without loss: the picture in the file is the view's own, pixel for pixel.
    format.setQuality(100);
    m_cursor.insertImage(format);
    m_nLastResult = S_OK;
    return m_nLastResult;
}

void CWordAutomation::Release(QObject* receiver, HandedOver handedOver) {
    // These are cleared first, so the getters describe this release only.
    m_strError.clear();
    m_strWrittenPath.clear();
    m_nLastResult = S_OK;
    // With quit-on-release set, nothing is written or shown; the document is still dropped below.
    if (!m_bQuitOnRelease) {
        if (m_pDocument != nullptr) {
            // On a write failure the user gets a box, nothing is handed to the desktop, and
            // handedOver never runs.
            if (!WriteDocument()) {
                m_nLastResult = E_FAIL;
                ShowPrompt("There is a problem when writing the report document.\n" + m_strError, "Warning",
                           PromptButtons::Ok, PromptIcon::None);
            } else {
                // Named before it is handed over: whatever becomes of the program meanwhile, the
                // log says where the report is.
                AddInformationMessage(1, "The report was written to '" + m_strWrittenPath + "'.");
                HandToDesktop(m_strWrittenPath, true, receiver, std::move(handedOver));
            }
        } else if (!m_strOpenedPath.empty() && m_bVisible) {
            // A stored file is shown only when it was opened visible, and it is passed as not
            // written.
            HandToDesktop(m_strOpenedPath, false, receiver, std::move(handedOver));
        }
    }
    DropDocument();
    // The next NewDocument then calls Create again.
    m_bApplication = false;
}

void CWordAutomation::InsertParagraph(bool newPage) {
    QTextBlockFormat block;
    if (newPage) {
        block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    }
    // The new block takes the current character format too.
    m_cursor.insertBlock(block, m_charFormat);
}

void CWordAutomation::InsertRun(const QString& run) {
    // Empty runs are skipped, so "\n\n" inserts only blocks.
    if (!run.isEmpty()) {
        m_cursor.insertText(run, m_charFormat);
    }
}

bool CWordAutomation::WriteDocument() {
    TrimTrailingPageBreaks();
    const std::string folder = GetReportsFolder();
    if (const int error = MakeFolders(folder); error != 0) {
        m_strError = "Error:  Failed in making the reports folder '" + folder + "'." +
                     DescribeCreationError(error, folder);
        return false;
    }
    // The whole document is made before its file: a file that cannot be made or written then never
    // holds half a report.
    const std::string name = ReportName();
    QBuffer content;
    content.open(QIODevice::WriteOnly);
    // The "ODF" writer turns the document, with its image resources, into OpenDocument text in the
    // buffer.
    if (!QTextDocumentWriter(&content, "ODF").write(m_pDocument.get())) {
        m_strError = "Error:  Failed in writing the report document '" + folder + "/" + name + ".odt'.";
        return false;
    }
    const QByteArray& bytes = content.data();
    // File names are tried in order: "name.odt", then "name (2).odt", up to "name (100).odt".
    for (int attempt = 1; attempt <= kNameTries; ++attempt) {
        std::string path = folder + "/";
        path += name;
        path += attempt == 1 ? std::string() : FormatC(" (%d)", attempt);
        path += ".odt";
        // Never over another file: a report written in the same second keeps its own.
        int error = CheckNewFileName(path);
        // O_EXCL makes open fail with EEXIST if any file already has this path, even one created
        // after the check, and O_NOFOLLOW refuses a symbolic link at the path.
        const int fd = error != 0
                           ? -1
                           : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) {
            error = error != 0 ? error : errno;
            if (error == EEXIST) {
                // A taken name moves on to the next try; any other error ends the write.
                continue;
            }
            m_strError = CreateFileErrorText(path, error);
            return false;
        }
        IgnoreFileSizeLimitSignal();
        const bool written =
            WriteAllAt(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) && ::fsync(fd) == 0;
        error = written ? 0 : errno;
        // A close error is recorded only when the write itself succeeded, so the first error is
        // the one reported.
        if (::close(fd) != 0 && written) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(path.c_str());
            m_strError = WriteFileErrorText(path, error);
            return false;
        }
        m_strWrittenPath = path;
        return true;
    }
    // Reached only when all 100 names are taken.
    m_strError = "Error:  Failed in writing the report document '" + folder + "/" + name + ".odt'.";
    return false;
}

void CWordAutomation::HandToDesktop(const std::string& path, bool written, QObject* receiver,
                                    HandedOver handedOver) {
    // The user hears of the outcome while the program's window lives; the caller only while it does.
    const QPointer<QObject> caller(receiver);
    // A QPointer reads null both for a null receiver and for a destroyed one, so hasCaller tells
    // the two apart.
    const bool hasCaller = receiver != nullptr;
    CDesktopOpener::Open(FileName(path), CMainFrame::GetMainFrame(),
                         [path, written, caller, hasCaller, handedOver = std::move(handedOver)](
                             CDesktopOpener::Outcome outcome, int /*exitStatus*/) {
                             TellOutcome(path, written, outcome);
                             // The box above waited for the user: the caller may have gone meanwhile.
                             if (handedOver && (!hasCaller || !caller.isNull())) {
                                 handedOver(outcome);
                             }
                         });
}

void CWordAutomation::TellOutcome(const std::string& path, bool written, CDesktopOpener::Outcome outcome) {
    // Every box here is a warning or has one button, so it writes its text (which names the file) to
    // the log itself: the one line of each outcome.
    switch (outcome) {
    case CDesktopOpener::Outcome::Shown:
        return;
    case CDesktopOpener::Outcome::HandedOver:
        ShowPrompt(FormatC(kHandedOverFormat, path.c_str()), kHandedOverCaption, PromptButtons::Ok,
                   PromptIcon::Information);
        return;
    case CDesktopOpener::Outcome::Failed:
        break;
    }
    // A stored file that was not opened gets a fixed warning, with no offer to open its folder.
    if (!written) {
        ShowPrompt(kStoredNotOpenedText, "Warning", PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    if (ShowPrompt(FormatC(kNotShownFormat, path.c_str()), kNotShownCaption, PromptButtons::YesNo,
                   PromptIcon::Warning) != PromptAnswer::Yes) {
        return;
    }
    // For example, ".../Reports/x.odt" gives ".../Reports".
    const std::string folder = std::filesystem::path(path).parent_path().string();
    CDesktopOpener::Open(FileName(folder), CMainFrame::GetMainFrame(),
                         [folder](CDesktopOpener::Outcome folderOutcome, int /*exitStatus*/) {
                             // Only a failure to open the folder is reported; nothing further is
                             // tried.
                             if (folderOutcome == CDesktopOpener::Outcome::Failed) {
                                 ShowPrompt(FormatC(kFolderNotOpenedFormat, folder.c_str()), "Warning",
                                            PromptButtons::Ok, PromptIcon::Warning);
                             }
                         });
}

void CWordAutomation::TrimTrailingPageBreaks() {
    // A form feed ends each page: the one after the last section would open an empty last page.
    for (QTextBlock last = m_pDocument->lastBlock(); last.isValid() && last != m_pDocument->firstBlock();
         last = m_pDocument->lastBlock()) {
        // Only an empty block with a page break before it is trimmed; the first block is never
        // removed.
        if (!last.text().isEmpty() ||
            (last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) == 0) {
            break;
        }
        const int blocks = m_pDocument->blockCount();
        QTextCursor cursor(last);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        // Deleting the character before the block removes the separator, which merges the empty
        // block into the previous one.
        cursor.removeSelectedText();
        // If the block count did not drop, the loop stops instead of repeating forever.
        if (m_pDocument->blockCount() >= blocks) {
            break;
        }
    }
}

void CWordAutomation::DropDocument() {
    // The cursor is reset before the document goes, so it never refers to a freed document.
    m_cursor = QTextCursor();
    m_pDocument.reset();
    m_charFormat = QTextCharFormat();
    m_nPictures = 0;
    m_strOpenedPath.clear();
    m_bVisible = false;
}

} // namespace orv
