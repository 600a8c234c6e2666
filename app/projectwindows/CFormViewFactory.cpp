/*
 * Builds the project's view frames, settings sheets and pages, and opens node report files by
 * handing each request to a maker installed beforehand through the Set methods. The makers live in
 * function-local statics, so one set serves every factory instance, and a later Set replaces the
 * earlier one. Where no maker is installed, the request is logged to the information log and a
 * null result is returned, so callers must handle null.
 */
#include "app/projectwindows/CFormViewFactory.h"

#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "project/format/QMediatorFileFields.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/QMediatorProjectFileModel.h"

#include <filesystem>
#include <system_error>

namespace orv {
namespace {

// Function-local static, built on first use, so the maker exists before any Set or Create call
// whatever the order of static initialisation across files.
CFormViewFactory::FrameMaker& Maker() {
    static CFormViewFactory::FrameMaker maker;
    return maker;
}

CFormViewFactory::SettingsMaker& SettingsMakers() {
    static CFormViewFactory::SettingsMaker maker;
    return maker;
}

CFormViewFactory::ReportFileOpener& ReportOpener() {
    static CFormViewFactory::ReportFileOpener opener;
    return opener;
}

} // namespace

void CFormViewFactory::SetFrameMaker(FrameMaker maker) {
    Maker() = std::move(maker);
}

const CFormViewFactory::FrameMaker& CFormViewFactory::GetFrameMaker() {
    return Maker();
}

void CFormViewFactory::SetSettingsMaker(SettingsMaker maker) {
    SettingsMakers() = std::move(maker);
}

const CFormViewFactory::SettingsMaker& CFormViewFactory::GetSettingsMaker() {
    return SettingsMakers();
}

void CFormViewFactory::SetReportFileOpener(ReportFileOpener opener) {
    ReportOpener() = std::move(opener);
}

std::unique_ptr<QViewFrame> CFormViewFactory::CreateFrame(const QFrameRequest& request) {
    // The maker is given this factory's form view along with the request.
    if (Maker()) {
        return Maker()(request, m_formView);
    }
    AddInformationMessage(0, FormatC("No view window is available for \"%s\" (frame class %d).",
                                     request.title.c_str(), static_cast<int>(request.frameClass)));
    return nullptr;
}

std::unique_ptr<QSettingsSheet> CFormViewFactory::CreateSettingsSheet(const std::string& caption,
                                                                      QProjectWindow* /*parent*/,
                                                                      int32_t firstPage) {
    // Only the makeSheet member is checked; the parent window is not passed on.
    if (SettingsMakers().makeSheet) {
        return SettingsMakers().makeSheet(caption, m_formView, firstPage);
    }
    AddInformationMessage(0, "No settings sheet is available for \"" + caption + "\".");
    return nullptr;
}

std::unique_ptr<QSettingsPage>
CFormViewFactory::CreateSettingsPage(QSettingsPageKind kind, QNodeMediator& mediator, uint16_t scanKind) {
    std::unique_ptr<QSettingsPage> page;
    if (SettingsMakers().makePage) {
        page = SettingsMakers().makePage(kind, mediator, scanKind);
    }
    // Logs both when no page maker is installed and when the installed one returns null for this
    // kind.
    if (page == nullptr) {
        AddInformationMessage(0, FormatC("No settings page %d is available for the node \"%s\".",
                                         static_cast<int>(kind), mediator.GetName().c_str()));
    }
    return page;
}

QReportOpenResult CFormViewFactory::OpenReportFile(QNodeMediator& mediator) {
    const QMediatorFileFields* fields = QMediatorProjectFileModel::FindFileFields(mediator);
    const std::string path = fields != nullptr ? fields->GetReportText() : std::string();
    // The error_code overload of is_regular_file does not throw: a path it cannot inspect yields
    // false and is reported as FileMissing, like an empty path.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return QReportOpenResult::FileMissing;
    }
    if (!ReportOpener()) {
        AddInformationMessage(0, "The report file of the node \"" + mediator.GetName() +
                                     "\" cannot be shown: no word processor is available.");
        return QReportOpenResult::Opened;
    }
    // The opener's boolean result separates an opened report from a word processor that failed.
    return ReportOpener()(path) ? QReportOpenResult::Opened : QReportOpenResult::WordProcessorFailed;
}

} // namespace orv
