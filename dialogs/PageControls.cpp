/*
 * Creates the child widgets of a settings page, parented to the page so that the page deletes
 * them. Each control's object name is its id in decimal, so PageControlName(42) gives "42", and
 * lookups go through the same function. Edits and check boxes call `changed` from a lambda that
 * holds its own copy.
 */
#include "dialogs/PageControls.h"

#include "dialogs/CSpinButtonCtrl.h"
#include "platform/TypedNumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace orv {

QString PageControlName(int id) {
    return QString::number(id);
}

QLabel* MakePageLabel(QWidget& page, const char* text, int id) {
    auto* made = new QLabel(text, &page);
    // Id 0 means an unnamed label, which is the header's default.
    if (id != 0) {
        made->setObjectName(PageControlName(id));
    }
    return made;
}

QLabel* MakePageUnitLabel(QWidget& page, const NumberField& field, int id) {
    QLabel* made = MakePageLabel(page, "", id);
    // Read as UTF-8 with its explicit size, so the unit needs no terminator.
    made->setText(QString::fromUtf8(field.unit.data(), static_cast<qsizetype>(field.unit.size())));
    return made;
}

QLineEdit* MakePageEdit(QWidget& page, int id, const std::function<void()>& changed) {
    auto* made = new QLineEdit(&page);
    made->setObjectName(PageControlName(id));
    made->setMinimumWidth(110);
    // textEdited fires on user edits only, not on setText; with the page as context, the
    // connection ends when the page is destroyed.
    QObject::connect(made, &QLineEdit::textEdited, &page, [changed] { changed(); });
    return made;
}

CSpinButtonCtrl* MakePageSpin(QWidget& page, int id) {
    auto* made = new CSpinButtonCtrl(&page);
    made->setObjectName(PageControlName(id));
    return made;
}

QCheckBox* MakePageCheck(QWidget& page, const char* text, int id, const std::function<void()>& changed) {
    auto* made = new QCheckBox(text, &page);
    made->setObjectName(PageControlName(id));
    // clicked fires on user clicks, not on setChecked.
    QObject::connect(made, &QCheckBox::clicked, &page, [changed] { changed(); });
    return made;
}

QComboBox* MakePageCombo(QWidget& page, int id) {
    auto* made = new QComboBox(&page);
    made->setObjectName(PageControlName(id));
    return made;
}

} // namespace orv
