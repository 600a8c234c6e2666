/*
 * Edits one probe height. The constructor places a label, the edit, the unit and OK and Cancel at
 * fixed positions, then shows the default height. SetHeight stores a height and rewrites the edit.
 * accept() reads the edit through ReadNumberField with kHeightField, and only a number it accepts
 * is stored before the dialog closes.
 */
#include "dialogs/CDlgProbeHeight.h"

#include "platform/CLocale.h"
#include "platform/TypedNumber.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace orv {

CDlgProbeHeight::CDlgProbeHeight(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    setFixedSize(240, 110);
    auto* label = new QLabel("Height:", this);
    label->setGeometry(16, 20, 60, 24);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kHeightEdit));
    m_edit->setGeometry(80, 20, 110, 24);
    auto* unit = new QLabel(QString::fromLatin1(kHeightField.unit.data(), kHeightField.unit.size()), this);
    unit->setGeometry(196, 20, 32, 24);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setGeometry(36, 66, 80, 28);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setGeometry(124, 66, 80, 28);
    connect(ok, &QPushButton::clicked, this, &CDlgProbeHeight::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgProbeHeight::reject);
    // m_edit exists only from here on, so the default 5.0 can be shown now.
    SetHeight(m_height);
}

void CDlgProbeHeight::SetHeight(float height) {
    m_height = height;
    // "%2.0f" keeps no decimals, so a stored 5.0 is shown as a width-2 whole number.
    m_edit->setText(QString::fromStdString(FormatFieldNumber("%2.0f", static_cast<double>(height))));
}

void CDlgProbeHeight::accept() {
    // A refused height keeps the dialog open on the text, and the height it had.
    const QPointer<CDlgProbeHeight> alive(this);
    const std::optional<double> typed = ReadNumberField(m_edit->text().toStdString(), kHeightField);
    if (!typed) {
        if (!alive) {
            return;
        }
        // Focus and selection put the refused text under the cursor so that the user can retype
        // it.
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
        return;
    }
    // The stored height is narrowed to float only after the text was accepted.
    m_height = static_cast<float>(*typed);
    QDialog::accept();
}

} // namespace orv
