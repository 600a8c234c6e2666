/*
 * Finds VISA instruments and opens a session to the first one whose identity matches a supported
 * analyzer. The constructor loads the library and resolves its entry points. DetectAndConnect runs
 * DetectResources to list resources through the resource manager, orders them with
 * ReadPriorityList, tries each with SetupConnection, and writes the winner back to the front of
 * the priority file. Queries go through IsInStep and MarkReplyOwed, which keep m_step's record of
 * whether the session still owes a reply, so a late answer is not read as a new one. When the
 * no-analyzer switch is set, a failed detection yields a placeholder session that answers identity
 * with fixed text.
 */
#include "analyzers/CVisaConnection.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CInstrumentInfo.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "platform/visa/VisaResourceName.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace orv {

namespace {

using namespace visa;

// The priority file holds at most a few thousand names; anything larger is not ours.
constexpr uint64_t kMaxPriorityFileBytes = uint64_t{1024} * 1024;
// The resource manager is asked for every name ending in ::INSTR or ::SOCKET; no other resource
// class is listed.
constexpr const char* kResourceExpression = "?*::(INSTR|SOCKET)";

void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

std::unique_ptr<VisaLibrary> LoadPlatformLibrary(std::string_view name) {
    return VisaLibrary::Load(name);
}

} // namespace

CVisaConnection::CVisaConnection() : CVisaConnection(LibraryLoader(LoadPlatformLibrary)) {}

CVisaConnection::CVisaConnection(const LibraryLoader& loader) {
    // The second library name is tried only when the first fails to load.
    m_library = loader("visa32.dll");
    if (!m_library) {
        Log("Failed in loading visa32.dll, try to load agvisa32.dll");
        m_library = loader("agvisa32.dll");
    }
    if (!m_library) {
        Log("Failed in loading agvisa32.dll.");
        return;
    }
    // Each found address is cast to the type of the slot it fills.
    auto resolve = [this](const char* name, auto& slot) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(m_library->FindEntryPoint(name));
    };
    resolve("viOpenDefaultRM", m_vi.viOpenDefaultRM);
    resolve("viOpen", m_vi.viOpen);
    resolve("viClose", m_vi.viClose);
    resolve("viFindRsrc", m_vi.viFindRsrc);
    resolve("viFindNext", m_vi.viFindNext);
    resolve("viSetAttribute", m_vi.viSetAttribute);
    resolve("viGetAttribute", m_vi.viGetAttribute);
    resolve("viRead", m_vi.viRead);
    resolve("viScanf", m_vi.viScanf);
    resolve("viPrintf", m_vi.viPrintf);
    resolve("viFlush", m_vi.viFlush);
    // When IsComplete reports false, every entry point is reset to empty and m_libraryLoaded stays
    // false, so no half-resolved set is ever called.
    m_libraryLoaded = m_vi.IsComplete();
    if (!m_libraryLoaded) {
        Log("Failed in loading functions in visa32 dll.");
        m_vi = VisaEntryPoints{};
    }
}

CVisaConnection::~CVisaConnection() {
    CloseSessions();
}

bool CVisaConnection::HasInstrumentSession() const {
    // The placeholder session is never a real session and is never passed to the library.
    return m_libraryLoaded && m_session != kNoSession && m_session != kPlaceholderSession;
}

std::vector<std::string> CVisaConnection::GetDetectedResources() const {
    std::vector<std::string> resources;
    // Stops at the first empty entry: DetectResources clears the array and then fills it from the
    // front, so an empty entry marks the end.
    for (const std::string& resource : m_resources) {
        if (resource.empty()) {
            break;
        }
        resources.push_back(resource);
    }
    return resources;
}

void CVisaConnection::CloseInstrumentSession() {
    if (HasInstrumentSession()) {
        m_lastStatus = m_vi.viClose(m_session);
    }
    // The session is cleared even when no session was held, so a second call does nothing.
    m_session = kNoSession;
}

void CVisaConnection::CloseSessions() {
    // During the program's teardown the library may already be going: sessions are left to the
    // process's end.
    if (IsTearingDown()) {
        return;
    }
    CloseInstrumentSession();
    if (m_libraryLoaded && m_resourceManager != kNoSession) {
        m_lastStatus = m_vi.viClose(m_resourceManager);
    }
    m_resourceManager = kNoSession;
}

bool CVisaConnection::DetectResources() {
    Log("");
    Log("Try to detect the Analyzer configurations in VISA IO engine.........");
    // The resource manager is opened once and kept for later detections and for SetupConnection.
    if (m_resourceManager == kNoSession) {
        m_lastStatus = m_vi.viOpenDefaultRM(&m_resourceManager);
        if (m_lastStatus < 0) {
            m_resourceManager = kNoSession;
            Log("Failed in detecting the Analyzer configurations, can't open the default resource manager");
            Log("");
            return false;
        }
    }
    m_vi.viSetAttribute(m_resourceManager, kAttrVendorManagerOption, 1);
    // The library writes at most 256 bytes; the rest stays zero so a name always ends.
    char name[kFindBufferLength + 1] = {};
    Session findList = kNoSession;
    uint32_t count = 0;
    m_lastStatus = m_vi.viFindRsrc(m_resourceManager, kResourceExpression, &findList, &count, name);
    if (m_lastStatus >= 0 && count > 0) {
        // The array is cleared first, so names from an earlier, longer detection do not remain
        // past the new count.
        m_resources.fill(std::string());
        size_t found = 0;
        while (true) {
            m_resources[found] = std::string(name, strnlen(name, kMaxResourceNameLength));
            Log(FormatC("VISA connection configuration:  %s", m_resources[found].c_str()));
            ++found;
            // Stops at kMaxResources, at the count the library reported, or at the first
            // viFindNext that fails; a count of 3 gives three names.
            if (found >= kMaxResources || found >= count) {
                break;
            }
            // The buffer is zeroed before each next name, so a shorter name does not keep the tail
            // of the previous one.
            std::memset(name, 0, sizeof name);
            if (m_vi.viFindNext(findList, name) < 0) {
                break;
            }
        }
        m_vi.viClose(findList);
        Log("Done in detecting the Analyzer configurations in VISA IO engine.");
        Log("");
        return true;
    }
    Log("No Analyzer configurations are detected in VISA IO engine.");
    // The find list is closed on this path too, whenever one was opened.
    if (findList != kNoSession) {
        m_vi.viClose(findList);
    }
    return false;
}

std::string CVisaConnection::PriorityFilePath() {
    return GetUserDataFolder() + "/" + kPriorityFileName;
}

std::vector<std::string> CVisaConnection::ParsePriorityText(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits at line feeds and drops one trailing carriage return per line. Empty lines and lines
    // longer than kMaxResourceNameLength are skipped, and a last line without a line feed is still
    // kept: "A\r\nB" gives A and B.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.size() <= kMaxResourceNameLength) {
            lines.emplace_back(line);
        }
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CVisaConnection::ReadPriorityList() const {
    const std::vector<std::string> detected = GetDetectedResources();
    const std::unordered_set<std::string> detectedSet(detected.begin(), detected.end());
    const std::vector<std::string> remembered =
        ParsePriorityText(ReadWholeFile(PriorityFilePath(), kMaxPriorityFileBytes).value_or(""));
    const std::unordered_set<std::string> rememberedSet(remembered.begin(), remembered.end());
    std::vector<std::string> order;
    for (const std::string& line : remembered) {
        // A remembered resource that is not there now is dropped.
        if (detectedSet.count(line) != 0 && std::find(order.begin(), order.end(), line) == order.end()) {
            order.push_back(line);
        }
    }
    // New resources go in front of the remembered ones, each ahead of those taken before it.
    for (const std::string& resource : detected) {
        if (rememberedSet.count(resource) == 0) {
            // With B and A remembered and A, B, C and D detected, the kept names are B then A, and
            // C and D are inserted at the front in turn, giving D, C, B, A.
            order.insert(order.begin(), resource);
        }
    }
    return order;
}

void CVisaConnection::WritePriorityList(const std::vector<std::string>& resources) const {
    std::string text;
    for (const std::string& resource : resources) {
        // One name per line with a line feed, as ParsePriorityText reads it back.
        text += resource + "\n";
    }
    // Written whole or not at all: a failed write keeps the last good list.
    WriteFileAtomically(PriorityFilePath(), text);
}

bool CVisaConnection::DetectAndConnect() {
    m_silentResources.clear();
    if (!m_libraryLoaded) {
        Log("CVisaConnection::DetectAndConnect():: Failed in creating VISA connection.");
        // Even without a library, the switch lets detection succeed with the placeholder session.
        if (IsNoAnalyzerSwitchSet()) {
            m_session = kPlaceholderSession;
            return true;
        }
        return false;
    }
    if (!DetectResources()) {
        if (IsNoAnalyzerSwitchSet()) {
            m_session = kPlaceholderSession;
            return true;
        }
        return false;
    }
    std::vector<std::string> order = ReadPriorityList();
    // find_if stops at the first resource for which SetupConnection succeeds, and that session
    // stays open. Each failed try leaves no session open.
    const auto winner = std::find_if(order.begin(), order.end(), [this](const std::string& resource) {
        return SetupConnection(resource);
    });
    if (winner == order.end()) {
        // When no resource connects, the priority file is left unchanged.
        return false;
    }
    const std::string resource = *winner;
    // The host as the name gives it, whatever the case of the name and with an IPv6 address out of
    // its brackets: the connection thread pings it.
    const std::optional<ResourceNameParts> parts = ParseResourceName(resource);
    m_isTcpip = parts && parts->interfaceType == "TCPIP";
    m_networkAddress = m_isTcpip ? parts->host : std::string();
    // The winner is moved to the front, so the next detection tries it first.
    order.erase(winner);
    order.insert(order.begin(), resource);
    WritePriorityList(order);
    return true;
}

bool CVisaConnection::SetupConnection(const std::string& resource) {
    Log(FormatC("Start to open connection to VISA by using Connection id = '%s' ", resource.c_str()));
    CloseInstrumentSession();
    // The resource manager must already have been opened by DetectResources.
    if (!m_libraryLoaded || m_resourceManager == kNoSession) {
        m_lastStatus = kErrorInvalidObject;
        Log(FormatC("Failed in opening connection to VISA,  ErrID=%d", m_lastStatus));
        return false;
    }
    // An exception from the library's open is caught and counted as a failed open.
    try {
        m_lastStatus = m_vi.viOpen(m_resourceManager, resource.c_str(), 0, 0, &m_session);
    } catch (...) {
        Log("CVisaConnection::SetupConnection()---try-catch.");
        m_session = kNoSession;
        return false;
    }
    if (m_lastStatus < 0) {
        Log(FormatC("Failed in opening connection to VISA,  ErrID=%d", m_lastStatus));
        // The number alone tells the user nothing.
        Log(FormatC("No analyzer answered at '%s': nothing there accepted the connection.",
                    resource.c_str()));
        m_session = kNoSession;
        return false;
    }
    Log(FormatC("Successful in opening connection to VISA based on connection id = '%s' ", resource.c_str()));
    Log("");
    // Read buffer mode, the timeout and, for SOCKET, the termination character are each set only
    // if every earlier step succeeded.
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrReadBufferMode, 1);
    if (m_lastStatus >= 0) {
        m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, m_sessionTimeoutMs);
    }
    // A raw socket has no message ends of its own: every SOCKET name reads to the line feed.
    const std::optional<ResourceNameParts> parts = ParseResourceName(resource);
    if (m_lastStatus >= 0 && parts && parts->resourceClass == "SOCKET") {
        m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTermCharEnabled, 1);
    }
    if (m_lastStatus < 0) {
        // A session that could not be set up is not left open.
        CloseInstrumentSession();
        return false;
    }
    const std::string identity = QueryIdentity();
    // A row's match key anywhere in the identity accepts the resource, and the first match returns
    // at once.
    for (const _SupportedAnalyzerInfo& row : GetInstrumentInfo().GetSupportedAnalyzers()) {
        if (identity.find(row.m_MatchKey) != std::string::npos) {
            return true;
        }
    }
    // When no byte of identity came, the status tells why. A status other than a lost connection
    // marks the resource as silent. A lost connection is logged as either reset or closed by the
    // instrument.
    if (m_identityUnanswered) {
        if (m_lastStatus != kErrorConnectionLost) {
            m_silentResources.push_back(resource);
            Log(FormatC(
                "Connection '%s' did not answer its identity query within %lld s: no analyzer answered "
                "there.",
                resource.c_str(),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::seconds>(m_identificationWait).count())));
        } else if (IsConnectionReset()) {
            Log(FormatC(
                "Connection '%s' was reset as its identity was asked: the link was dropped, no analyzer "
                "answered there now.",
                resource.c_str()));
        } else {
            Log(FormatC("Connection '%s' was closed by the instrument as its identity was asked: no analyzer "
                        "answered there now.",
                        resource.c_str()));
        }
    } else {
        Log(FormatC("Connection '%s' ID is '%s'. Not supported instrument ", resource.c_str(),
                    identity.c_str()));
    }
    Log("");
    // The identity is cleared and the session closed, so the next resource starts fresh.
    m_identity.clear();
    CloseInstrumentSession();
    return false;
}

bool CVisaConnection::IsConnectionReset() const {
    uint16_t state = kConnectionOpen;
    // True only when the closed-connection attribute reads back as reset; a failed read or a
    // missing entry point gives false.
    return HasInstrumentSession() && m_vi.viGetAttribute != nullptr &&
           m_vi.viGetAttribute(m_session, kAttrConnectionClosed, &state) >= 0 && state == kConnectionReset;
}

void CVisaConnection::SetTimeouts(std::chrono::milliseconds wait, uint32_t sessionTimeoutMs) {
    m_identificationWait = wait;
    m_sessionTimeoutMs = sessionTimeoutMs;
}

std::string CVisaConnection::ReadIdentityReply() {
    uint32_t sessionTimeout = m_sessionTimeoutMs;
    // A failed read of the session timeout, or a zero one, falls back to m_sessionTimeoutMs.
    if (m_vi.viGetAttribute(m_session, kAttrTimeoutValue, &sessionTimeout) < 0 || sessionTimeout == 0) {
        sessionTimeout = m_sessionTimeoutMs;
    }
    // Reads in slices no longer than kIdentitySliceMs, so the loop can check its bounds and
    // teardown between reads.
    const uint32_t slice = std::min(kIdentitySliceMs, sessionTimeout);
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, slice);
    // Until the reply begins, as long as an instrument may take to answer; then as any reply.
    const int64_t firstWaitMs = std::max<int64_t>(m_identificationWait.count(), sessionTimeout);
    auto since = ClockNow();
    int64_t waitedMs = 0;
    std::string reply;
    std::vector<unsigned char> buffer(kIdentityReadSize);
    while (m_lastStatus >= 0 && reply.size() < kIdentityReadSize) {
        uint32_t returned = 0;
        m_lastStatus = m_vi.viRead(m_session, buffer.data(),
                                   kIdentityReadSize - static_cast<uint32_t>(reply.size()), &returned);
        // The byte count is capped to the room left, so a larger count reported by the library
        // cannot append past kIdentityReadSize.
        returned = std::min<uint32_t>(returned, kIdentityReadSize - static_cast<uint32_t>(reply.size()));
        reply.append(reinterpret_cast<const char*>(buffer.data()), returned);
        // Any status other than a timeout, whether success or error, ends the read.
        if (m_lastStatus != kErrorTimeout) {
            break;
        }
        // Any byte received restarts both counts, so the bound runs from the last byte.
        if (returned > 0) {
            since = ClockNow();
            waitedMs = 0;
        }
        // Either the count of slices or the clock reaching the bound ends the wait.
        waitedMs += slice;
        const int64_t boundMs = reply.empty() ? firstWaitMs : static_cast<int64_t>(sessionTimeout);
        const int64_t elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(ClockNow() - since).count();
        if (IsTearingDown() || waitedMs >= boundMs || elapsedMs >= boundMs) {
            break;
        }
        // The slice's timeout is cleared so the loop keeps reading.
        m_lastStatus = kSuccess;
    }
    const Status read = m_lastStatus;
    // The session timeout is restored while the read's own status is kept as the result.
    m_vi.viSetAttribute(m_session, kAttrTimeoutValue, sessionTimeout);
    m_lastStatus = read;
    return reply;
}

std::string CVisaConnection::QueryIdentity() {
    // The placeholder answers with fixed text and does not touch the library.
    if (m_session == kPlaceholderSession) {
        m_identity = "Null,Null,Null,Null";
        return m_identity;
    }
    m_identity.clear();
    // Set before any early return, so every early exit counts as unanswered.
    m_identityUnanswered = true;
    if (!HasInstrumentSession() || !IsInStep()) {
        return m_identity;
    }
    m_step->lastQuery = "*IDN?";
    m_lastStatus = m_vi.viPrintf(m_session, "*IDN?\n");
    if (m_lastStatus < 0) {
        MarkReplyOwed();
        return m_identity;
    }
    ClockSleep(std::chrono::milliseconds(100));
    const std::string reply = ReadIdentityReply();
    m_identityUnanswered = reply.empty();
    if (m_lastStatus < 0) {
        // The rest of the identity, or all of it, may still come: the next driver on this session
        // waits it out first. What came is still the instrument's own name.
        MarkReplyOwed();
        if (reply.empty()) {
            return m_identity;
        }
    }
    // The reply is taken by its count; what did not fit is discarded with the rest of the reply.
    m_vi.viFlush(m_session, kFlushReadBuffer);
    m_vi.viFlush(m_session, kFlushWriteBuffer);
    std::string_view text(reply);
    // The first line, without its line end.
    if (const size_t lineEnd = text.find('\n'); lineEnd != std::string_view::npos) {
        text = text.substr(0, lineEnd);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    m_identity = std::string(text);
    return m_identity;
}

bool CVisaConnection::IsInStep() {
    if (!HasInstrumentSession()) {
        m_lastStatus = kErrorInvalidObject;
        return false;
    }
    // m_step is pointed at this session before its flags are read.
    m_step->Follow(m_session);
    if (m_step->outOfStep || m_step->notAnswering) {
        // A reply a driver left owed would be read as this one's: only a driver brings it in step.
        m_lastStatus = kErrorTimeout;
        Log("The VISA connection's session owes a reply; it is not asked here.");
        return false;
    }
    return true;
}

void CVisaConnection::MarkReplyOwed() {
    m_step->Follow(m_session);
    m_step->outOfStep = true;
    // A closed connection owes nothing that will ever come: the analyser is lost, as a driver's
    // exchange finds it.
    if (m_lastStatus == kErrorConnectionLost && m_step->MarkConnectionClosed(IsConnectionReset())) {
        if (const std::string line = m_step->Lose(FormatC(m_step->ClosedFormat(), m_step->lastQuery.c_str()));
            !line.empty()) {
            Log(line);
        }
    }
}

bool CVisaConnection::CheckStatus() {
    if (!IsInStep()) {
        return false;
    }
    m_step->lastQuery = ":SYST:ERR?";
    m_lastStatus = m_vi.viPrintf(m_session, ":SYST:ERR?;\n");
    if (m_lastStatus < 0) {
        MarkReplyOwed();
        return false;
    }
    int32_t error = 0;
    // Only the status of the exchange decides the result.
    m_lastStatus = m_vi.viScanf(m_session, "%d", &error);
    if (m_lastStatus < 0) {
        MarkReplyOwed();
        return false;
    }
    m_lastStatus = m_vi.viFlush(m_session, kFlushReadBuffer);
    // A failed read flush returns before the write buffer is flushed.
    if (m_lastStatus < 0) {
        return false;
    }
    m_lastStatus = m_vi.viFlush(m_session, kFlushWriteBuffer);
    return m_lastStatus >= 0;
}

void CVisaConnection::SetTimeout(int32_t ms) {
    if (!HasInstrumentSession()) {
        m_lastStatus = kErrorInvalidObject;
        return;
    }
    // A positive value saves the current timeout and sets the new one; if the current timeout
    // cannot be read, 10000 is saved. Zero or less restores the saved value, so SetTimeout(500)
    // followed by SetTimeout(0) returns the session to its earlier timeout.
    if (ms > 0) {
        uint32_t current = 0;
        m_lastStatus = m_vi.viGetAttribute(m_session, kAttrTimeoutValue, &current);
        m_savedTimeout = m_lastStatus < 0 ? 10000 : current;
        m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, static_cast<AttrState>(ms));
    } else {
        m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, m_savedTimeout);
    }
}

} // namespace orv
