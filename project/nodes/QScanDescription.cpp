/*
 * Builds the header texts of a newly listed scan: user, analyser, program version, date and scan
 * head. PlaceInto then puts them into a record's text array. The clock and user name come from a
 * QScanDescriptionSource, either the system one or one swapped in for a scope through
 * ScopedScanDescriptionSourceInstall. The short BuildScanDescription gathers the current source
 * and the global managers, then defers to the full overload, which only formats what it is given.
 */
#include "project/nodes/QScanDescription.h"

#include "analyzers/CInstrumentInfo.h"
#include "core/QException.h"
#include "core/QManager.h"
#include "core/QManagerImpl.h"
#include "core/QManagers.h"
#include "core/QScannerContext.h"
#include "orv/Version.h"
#include "platform/CLocale.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orv {

namespace {

// Null means no source is installed, and CurrentScanDescriptionSource then falls back to the
// system one.
std::atomic<QScanDescriptionSource*> g_installedSource{nullptr};

bool EqualsIgnoringCase(const std::string& left, const char* right) {
    const std::string other(right);
    if (left.size() != other.size()) {
        return false;
    }
    for (size_t i = 0; i < left.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(left[i])) !=
            std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::tm> QSystemScanDescriptionSource::LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    std::tm local{};
    // localtime_r is the reentrant conversion, so concurrent callers never share a result buffer.
    if (localtime_r(&now, &local) == nullptr) {
        return std::nullopt;
    }
    return local;
}

std::string QSystemScanDescriptionSource::UserName() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system suggests no size; 16384 bytes are used then.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // Entries with long member lists can need more room than the system suggests.
    int error = 0;
    // On ERANGE the buffer doubles and the call is retried until the buffer reaches 1 MiB. Any
    // other error, or no entry for the user, yields an empty name.
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (size_t{1} << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr || entry.pw_name == nullptr) {
        return {};
    }
    std::string name(entry.pw_name);
    if (name.size() > kMaxDescriptionUserNameLength) {
        name.resize(kMaxDescriptionUserNameLength);
    }
    return name;
}

QScanDescriptionSource& CurrentScanDescriptionSource() {
    // The system source is built on first use and lives for the rest of the program, so the
    // returned reference stays valid.
    static QSystemScanDescriptionSource systemSource;
    QScanDescriptionSource* installed = g_installedSource.load();
    return installed ? *installed : systemSource;
}

ScopedScanDescriptionSourceInstall::ScopedScanDescriptionSourceInstall(QScanDescriptionSource& source)
    : m_previous(g_installedSource.exchange(&source)) {}

ScopedScanDescriptionSourceInstall::~ScopedScanDescriptionSourceInstall() {
    g_installedSource.store(m_previous);
}

void QScanDescription::PlaceInto(std::array<std::string, 6>& recordTexts) const {
    // The order matches the record's texts: user, analyser, module (here the version), date, scan
    // head, sixth.
    recordTexts[0] = m_User;
    recordTexts[1] = m_Analyzer;
    recordTexts[2] = m_Version;
    recordTexts[3] = m_Date;
    recordTexts[4] = m_Scanner;
    recordTexts[5] = m_Spare;
}

std::string FormatDescriptionDate(QScanDescriptionSource& source) {
    const std::optional<std::tm> local = source.LocalTimeNow();
    if (!local) {
        // A scan without a readable time is refused rather than given an empty date.
        throw QException("The local time cannot be read; the scan is not listed.");
    }
    // tm counts years from 1900 and months from 0. The fields are zero-padded, and two spaces
    // follow the comma.
    return FormatC("%04d-%02d-%02d,  %02d:%02d:%02d", local->tm_year + 1900, local->tm_mon + 1,
                   local->tm_mday, local->tm_hour, local->tm_min, local->tm_sec);
}

std::string FormatScannerText(const QManager& scanHeads, const QScannerContext& context) {
    // The result is the scan-head name, then the row and column label counts, e.g. "name,  8 x
    // 12".
    return scanHeads.GetName(context.GetScannerId()) +
           FormatC(",  %d x %d", context.GetRowLabelCount(), context.GetColumnLabelCount());
}

std::string FormatAnalyzerText(const QManager& analyzers, const CInstrumentInfo& instrument) {
    const std::string name = analyzers.GetName(instrument.GetSelectedAnalyzerID());
    // An analyser ID with no name, in any letter case, gets the fixed unknown text and no identity
    // text.
    if (EqualsIgnoringCase(name, kNoNameForID)) {
        return kUnknownAnalyzerText;
    }
    return name + ";   " + instrument.GetAnalyzerIdentityText();
}

std::string FormatVersionText(const std::array<uint16_t, 4>& version, const std::string& platform) {
    // The last number is left-justified in three characters, so 5 prints as "5  " before the
    // separator.
    return FormatC("%d.%d.%d.%-3d;   %s", static_cast<int>(version[0]), static_cast<int>(version[1]),
                   static_cast<int>(version[2]), static_cast<int>(version[3]), platform.c_str());
}

QScanDescription BuildScanDescription(std::string date, bool realTimeAnalyzerFormat,
                                      QScanDescriptionSource& source, const QManager& scanHeads,
                                      const QManager& analyzers, const CInstrumentInfo& instrument,
                                      const QScannerContext& context, const std::string& platform) {
    QScanDescription description;
    description.m_Date = std::move(date);
    description.m_Scanner = FormatScannerText(scanHeads, context);
    description.m_User = source.UserName();
    // The name is cut again here because an installed source may return a longer one.
    if (description.m_User.size() > kMaxDescriptionUserNameLength) {
        description.m_User.resize(kMaxDescriptionUserNameLength);
    }
    // The real-time analyser format uses a fixed text and skips the analyser manager lookup.
    description.m_Analyzer = realTimeAnalyzerFormat ? std::string(kRealTimeAnalyzerText)
                                                    : FormatAnalyzerText(analyzers, instrument);
    description.m_Version = FormatVersionText(instrument.GetProgramVersion(), platform);
    return description;
}

QScanDescription BuildScanDescription(std::string date, bool realTimeAnalyzerFormat) {
    return BuildScanDescription(std::move(date), realTimeAnalyzerFormat, CurrentScanDescriptionSource(),
                                GetScanHeadInfoManager(), GetSpectrumAnalyzerInfoManager(),
                                GetInstrumentInfo(), GetScannerContext(), version::kPlatformTag);
}

} // namespace orv
