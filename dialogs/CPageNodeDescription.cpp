/*
 * Edits a node's name and free-text description on one settings page, converting between the
 * project's code-page strings and Qt text. The description is kept with CR LF line ends but edited
 * with plain newlines. OnApply refuses either text when its converted byte length passes
 * kMaxTextBytes. Otherwise it writes both texts to the mediator, renames the node's item in the
 * project tree when there is one, and marks the project modified.
 */
#include "dialogs/CPageNodeDescription.h"

#include "app/QtConversions.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QProjectTree.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

namespace orv {
namespace {

// Newlines become CR LF before conversion, so the length test in OnApply counts two bytes for each
// line break.
std::string WithCarriageReturns(const QString& text) {
    QString copy = text;
    copy.replace("\n", "\r\n");
    return QStringToCodePage(copy);
}

} // namespace

CPageNodeDescription::CPageNodeDescription(QNodeMediator& mediator)
    : CPropertyPage(QSettingsPageKind::NodeDescription, kCaption), m_pMediator(&mediator),
      m_name(new QLineEdit(this)), m_description(new QPlainTextEdit(this)) {
    // Controls are named by their numeric ids, which GetControl looks up.
    m_name->setObjectName(QString::number(kNameEdit));
    m_description->setObjectName(QString::number(kDescriptionEdit));
    // One character more than the file holds, so that a longer name is refused, not cut short.
    m_name->setMaxLength(static_cast<int>(kMaxTextBytes) + 1);
    // Enter starts a new line of the description; Tab moves on to the next control.
    m_description->setTabChangesFocus(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Node Name:", this), 0, 0);
    layout->addWidget(m_name, 1, 0);
    layout->addWidget(new QLabel("Node Description:", this), 2, 0);
    layout->addWidget(m_description, 3, 0);
    layout->setRowStretch(3, 1);
    // m_filling keeps OnInitDialog's own setting of the texts from marking the page modified.
    connect(m_name, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) {
            SetModified(true);
        }
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling) {
            SetModified(true);
        }
    });
}

CPageNodeDescription::~CPageNodeDescription() = default;

QWidget* CPageNodeDescription::GetControl(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

bool CPageNodeDescription::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_filling = true;
    m_name->setText(CodePageToQString(m_pMediator->GetName()));
    QString description = CodePageToQString(m_pMediator->GetLabel());
    // Stored CR LF pairs become single newlines for the editor; WithCarriageReturns turns them
    // back on apply.
    description.replace("\r\n", "\n");
    m_description->setPlainText(description);
    m_filling = false;
    return true;
}

bool CPageNodeDescription::OnApply() {
    const std::string name = QStringToCodePage(m_name->text());
    const std::string label = WithCarriageReturns(m_description->toPlainText());
    // The limit is in converted bytes, not characters. Text that is too long brings up an error
    // prompt, and false keeps the sheet on this page with nothing written.
    if (name.size() > kMaxTextBytes || label.size() > kMaxTextBytes) {
        ShowPrompt(kTooLongText, kErrorCaption, PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    m_pMediator->SetName(name);
    m_pMediator->SetLabel(label);
    // The tree item is renamed only when the mediator has a project tree.
    if (QProjectTree* tree = m_pMediator->GetProjectTree()) {
        tree->SetNodeItemText(m_pMediator->GetNodeID(), name);
    }
    m_pMediator->MarkProjectModified();
    m_pMediator->RefreshAllNodeViews();
    return CPropertyPage::OnApply();
}

} // namespace orv
