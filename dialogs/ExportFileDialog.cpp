/*
 * Shows a non-native Qt save dialog built from an export request and returns the path the user
 * chose. The owner window lives in a function-local static QPointer set by SetOwnerWindow; once
 * that widget is destroyed it reads as null, and the dialog then opens without a parent.
 * MakeDialog only builds the dialog. ChooseSaveFile runs it modally and turns a cancel or an empty
 * selection into nullopt.
 */
#include "dialogs/ExportFileDialog.h"

#include <QFileDialog>
#include <QPointer>
#include <QStringList>

namespace orv {

namespace {

// A function-local static is created on first use and shared by every call; a QPointer clears
// itself when its widget is deleted.
QPointer<QWidget>& OwnerWindow() {
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

// Example: "Text(*.txt)|*.txt|CSV(*.csv)|*.csv|" splits into five pieces. i takes 0 and 2, giving
// two filters; the trailing empty piece has no partner, so i + 1 < size drops it.
QStringList ExportFileDialog::ToNameFilters(const std::string& filter) {
    const QStringList pieces = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Description, pattern, description, pattern, ...: Qt takes the pattern from the description.
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        if (!pieces[i].isEmpty()) {
            filters.push_back(pieces[i]);
        }
    }
    return filters;
}

std::unique_ptr<QFileDialog> ExportFileDialog::MakeDialog(const QExportFileRequest& request,
                                                          QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(request.m_Title));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Negated: a request asking for confirmation clears the option, so Qt asks before replacing a
    // file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.m_ConfirmOverwrite);
    dialog->setNameFilters(ToNameFilters(request.m_Filter));
    dialog->setDefaultSuffix(QString::fromStdString(request.m_DefaultExtension));
    dialog->selectFile(QString::fromStdString(request.m_InitialName));
    return dialog;
}

std::optional<std::string> ExportFileDialog::ChooseSaveFile(const QExportFileRequest& request) {
    std::unique_ptr<QFileDialog> dialog = MakeDialog(request, OwnerWindow().data());
    if (dialog->exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) {
        return std::nullopt;
    }
    return chosen.front().toStdString();
}

void ExportFileDialog::SetOwnerWindow(QWidget* owner) {
    OwnerWindow() = owner;
}

} // namespace orv
