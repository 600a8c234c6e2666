/*
 * Builds the pieces the settings-sheet tests stand on: pages that log each sheet call under their
 * caption, a view factory that makes the program's real sheet and pages and falls back to
 * recording pages, a node container that owns the children it makes, the fixture that makes nodes
 * wired to its recording window and factory, and helpers that drive widgets through QTest as a
 * user does. Nodes from MakeNode carry the fixture's factory, so the sheet OpenSheet gets and its
 * pages come from SheetViewFactory. WithModalWidget polls with a timer because the trigger blocks
 * inside the modal window's loop.
 */
#include "tests/dialogs/support/SheetTestSupport.h"

#include "dialogs/CSettingsSheetMaker.h"
#include "project/nodes/QFundamentalNodeMediator.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeFactory.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace orv::testing {

namespace {

const char* KindName(QSettingsPageKind kind) {
    switch (kind) {
    case QSettingsPageKind::PreferenceAnalyzer:
        return "Analyzer";
    case QSettingsPageKind::PreferenceScannerType:
        return "Scanner Type";
    case QSettingsPageKind::PreferenceSpectralDisplay:
        return "Spectral Display";
    case QSettingsPageKind::SpectralScan:
        return "Spectral";
    case QSettingsPageKind::SpatialScan:
        return "Spatial";
    case QSettingsPageKind::ScanProbes:
        return "Probes";
    case QSettingsPageKind::AmplitudeAdjust:
        return "Amplitude";
    case QSettingsPageKind::DefineScripting:
        return "Scripting";
    case QSettingsPageKind::ReportGenerator:
        return "Report";
    case QSettingsPageKind::NodeDescription:
        return "Description";
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default.
    return "?";
}

} // namespace

RecordingPage::RecordingPage(QSettingsPageKind kind, uint16_t scanKind, std::vector<std::string>* log)
    : CPropertyPage(kind, CaptionOf(kind, scanKind)), m_log(log) {}

// A zero scanKind adds no number: SpectralScan with 0 gives "Spectral", ScanProbes with 2003 gives
// "Probes 2003".
QString RecordingPage::CaptionOf(QSettingsPageKind kind, uint16_t scanKind) {
    QString caption = KindName(kind);
    if (scanKind != 0) {
        caption += " " + QString::number(scanKind);
    }
    return caption;
}

// Each entry is the verb, then the caption, e.g. "apply Probes 2003"; a null log makes recording
// do nothing.
void RecordingPage::Record(const std::string& what) {
    if (m_log != nullptr) {
        m_log->push_back(what + " " + GetCaption().toStdString());
    }
}

bool RecordingPage::OnInitDialog() {
    Record("init");
    return true;
}

bool RecordingPage::OnSetActive() {
    Record("active");
    return true;
}

bool RecordingPage::OnKillActive() {
    Record("kill");
    // A test sets killAnswer to false to make the page refuse to be left.
    return killAnswer;
}

bool RecordingPage::OnApply() {
    Record("apply");
    // With applyAnswer false, the && skips the base OnApply entirely.
    return applyAnswer && CPropertyPage::OnApply();
}

void RecordingPage::OnCancel() {
    Record("cancel");
}

void RecordingPage::EnableControls(bool enable) {
    enables.push_back(enable);
    // Thread ids are kept beside the flags so a test can check which thread each call came on.
    enableThreads.push_back(std::this_thread::get_id());
}

std::unique_ptr<QViewFrame> SheetViewFactory::CreateFrame(const QFrameRequest& /*request*/) {
    return nullptr;
}

std::unique_ptr<QSettingsSheet> SheetViewFactory::CreateSettingsSheet(const std::string& caption,
                                                                      QProjectWindow* /*parent*/,
                                                                      int32_t firstPage) {
    // The raw pointer kept in sheets is valid only while whoever holds the returned sheet keeps
    // it.
    auto sheet = std::make_unique<CNodeOptionsSheet>(caption, nullptr, firstPage);
    sheets.push_back(sheet.get());
    return sheet;
}

std::unique_ptr<QSettingsPage>
SheetViewFactory::CreateSettingsPage(QSettingsPageKind kind, QNodeMediator& mediator, uint16_t scanKind) {
    // Order of choice: the test's makePage, then the program's page maker, then a recording page
    // for any kind the maker returns null for.
    if (makePage) {
        return makePage(kind, mediator, scanKind);
    }
    if (std::unique_ptr<QSettingsPage> page = CSettingsSheetMaker::MakePage(kind, mediator, scanKind)) {
        return page;
    }
    auto page = std::make_unique<RecordingPage>(kind, scanKind, &pageLog);
    recordingPages.push_back(page.get());
    return page;
}

QReportOpenResult SheetViewFactory::OpenReportFile(QNodeMediator& /*mediator*/) {
    return QReportOpenResult::Opened;
}

void LinkMainFrame::ExitProgram(int exitCode) {
    // Throwing lets a test see an exit request as an exception instead of the process ending.
    throw std::runtime_error("the program was ended with " + std::to_string(exitCode));
}

QNodeMediator* ChildNodeContainer::AddChildNode(QNodeMediator& parent, uint16_t kind) {
    // With no make set, adding a child fails with null.
    if (!make) {
        return nullptr;
    }
    owned.push_back(make(parent, kind));
    QNodeMediator& child = *owned.back();
    child.SetContainer(this);
    child.SetTreeContainer(this);
    return &child;
}

bool ChildNodeContainer::DeleteChildNode(QNodeMediator& child) {
    const auto found =
        std::find_if(owned.begin(), owned.end(), [&](const auto& node) { return node.get() == &child; });
    if (found == owned.end()) {
        return false;
    }
    // Erasing destroys the child's mediator; a node not made here is left alone and gives false.
    owned.erase(found);
    return true;
}

std::vector<QNodeMediator*> ChildNodeContainer::GetChildMediators(QNodeMediator& parent) {
    std::vector<QNodeMediator*> children;
    for (const auto& node : owned) {
        // Only direct children of parent, in the order they were made.
        if (node->GetParentMediator() == &parent) {
            children.push_back(node.get());
        }
    }
    return children;
}

void ChildNodeContainer::AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                                          QNodeMediator& mediator) {
    // Recorded before forwarding, so the list keeps arrival order.
    spectralSpatialScanOwners.push_back(&mediator);
    FakeNodeContainer::AddSpectralSpatialScanDataToList(scan, live, mediator);
}

SheetFixture::SheetFixture() = default;
SheetFixture::~SheetFixture() = default;

std::unique_ptr<QNodeMediator> SheetFixture::MakeNode(uint16_t kind, QNodeMediator* parent,
                                                      const std::string& name) {
    QNodeFactory nodes(QFundamentalNodeMediator::MakeMaker(thread, &mainFrame));
    std::unique_ptr<QNodeMediator> mediator =
        nodes.CreateNodeWithMediator(parent, nullptr, kind, nullptr, false);
    mediator->SetKind(kind);
    mediator->SetParentMediator(parent);
    // An empty name keeps whatever name the kind gives the node.
    if (!name.empty()) {
        mediator->SetName(name);
    }
    mediator->SetMainWindow(&window);
    mediator->SetViewFactory(&factory);
    return mediator;
}

CNodeOptionsSheet* SheetFixture::OpenSheet(QNodeMediator& mediator, int32_t firstPage) {
    // Null when the node's settings are not a CNodeOptionsSheet; a found sheet is shown modeless
    // so the test continues without blocking.
    auto* sheet = dynamic_cast<CNodeOptionsSheet*>(mediator.OpenNodeSettings({}, firstPage));
    if (sheet != nullptr) {
        sheet->ShowModeless(nullptr);
    }
    return sheet;
}

std::vector<uint32_t> SheetFixture::WindowMessages() {
    // Pumping first delivers queued messages to the window before its ids are read.
    thread.Pump();
    return window.target.Ids();
}

bool WithModalWidget(const std::function<void()>& trigger, const std::function<bool(QWidget*)>& is,
                     const std::function<void(QWidget&)>& script) {
    bool seen = false;
    QTimer watch;
    watch.setInterval(20);
    // The timer fires inside the modal window's own event loop while trigger is blocked; seen and
    // stop() make script run at most once, and seen stays false if trigger returns without a
    // matching window.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || seen || !is(window)) {
            return;
        }
        seen = true;
        watch.stop();
        script(*window);
    });
    watch.start();
    trigger();
    return seen;
}

void Click(QWidget& widget) {
    // A check box or radio button takes clicks on its box and text only, at its left.
    const bool boxed =
        qobject_cast<QCheckBox*>(&widget) != nullptr || qobject_cast<QRadioButton*>(&widget) != nullptr;
    // For a 100 x 20 check box the click lands at (8, 10); for one 10 wide, at (5, 10), so the
    // click stays inside a very narrow box.
    const QPoint at =
        boxed ? QPoint(std::min(8, widget.width() / 2), widget.height() / 2) : widget.rect().center();
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

void TypeInto(QWidget& edit, const QString& text) {
    edit.setFocus();
    // Ctrl+A then Delete clears the old text, so the typed text replaces it instead of being
    // inserted.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Delete);
    for (const QChar character : text) {
        // Characters below 0x80 are sent as ordinary key clicks.
        if (character.unicode() < 0x80) {
            QTest::keyClick(&edit, static_cast<char>(character.unicode()));
            continue;
        }
        // Characters no key of the test keyboard has arrive as the text of a key event.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(&edit, &release);
    }
}

void PickEntry(QWidget& combo, int index) {
    combo.setFocus();
    // Home starts from the first entry, so index 2 means Home then two Downs; zero or a negative
    // index leaves the first entry picked.
    QTest::keyClick(&combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        QTest::keyClick(&combo, Qt::Key_Down);
    }
}

} // namespace orv::testing
