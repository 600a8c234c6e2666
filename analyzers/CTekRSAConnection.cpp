/*
 * Connects to the first instrument that the RSA library's device search reports and that accepts a
 * connection. The library comes from a loader, and the destructor disconnects only when this
 * object connected. DetectAndConnect tries the devices in search order and passes each refusal to
 * TellRefusal. TellRefusal shows a prompt the first time each kind of refusal occurs in a run,
 * through flags shared by the whole process. After that, the same refusal is only logged, until
 * ResetRunWarnings clears the flags.
 */
#include "analyzers/CTekRSAConnection.h"

#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace orv {

namespace {

// These flags are shared by every connection object, so once one object has shown a refusal, all
// later refusals of that kind only reach the log.
std::atomic<bool> g_communicationErrorShown{false};
std::atomic<bool> g_slowPortShown{false};
std::atomic<bool> g_oldFirmwareShown{false};

// A text the library filled, read no further than its array even without a terminator.
template <size_t N> std::string BoundedText(const char (&text)[N]) {
    // strnlen stops at N, so a field that fills its array without a terminator gives N characters
    // and nothing beyond.
    return std::string(text, strnlen(text, N));
}

} // namespace

CTekRSAConnection::CTekRSAConnection() : CTekRSAConnection(LibraryLoader(&vendor::LoadRsaApiLibrary)) {}

// A null loader leaves m_library null, and DetectAndConnect then returns false without searching.
CTekRSAConnection::CTekRSAConnection(const LibraryLoader& loader) : m_library(loader ? loader() : nullptr) {}

CTekRSAConnection::~CTekRSAConnection() {
    if (m_connected && m_library != nullptr) {
        m_library->Get().DEVICE_Disconnect();
    }
}

void CTekRSAConnection::ResetRunWarnings() {
    g_communicationErrorShown.store(false);
    g_slowPortShown.store(false);
    g_oldFirmwareShown.store(false);
}

std::string CTekRSAConnection::QueryIdentity() {
    // The identity is built from the stored serial rather than asked of the device, so it only
    // describes an instrument after a successful DetectAndConnect.
    return FormatC("Tektronix,tektronix_sa_%i,%s,0", 500, m_deviceSerial.c_str());
}

void CTekRSAConnection::TellRefusal(int32_t status, const std::string& type,
                                    const std::string& serial) const {
    std::string text;
    std::atomic<bool>* shown = nullptr;
    // Only these three statuses are told; any other refusal returns with no message.
    switch (status) {
    case vendor::kRsaCommunicationError:
        text = FormatC("There was an error communicating with the %s (Serial: %s)", type.c_str(),
                       serial.c_str());
        shown = &g_communicationErrorShown;
        break;
    case vendor::kRsaUsbPortTooSlow:
        text = FormatC("The USB port used to connect to the %s is not fast enough to support it. Please try "
                       "another port.",
                       type.c_str());
        shown = &g_slowPortShown;
        break;
    case vendor::kRsaFirmwareOutOfDate:
        text = FormatC("The firmware is out of date on the %s (%s)", type.c_str(), serial.c_str());
        shown = &g_oldFirmwareShown;
        break;
    default:
        return;
    }
    // The box writes its text to the log itself; a refusal told before is logged alone.
    if (!shown->exchange(true)) {
        // Without a scan setup, the prompt gets a default stop token, which has no stop state.
        const std::stop_token stop =
            m_scanSetup != nullptr ? m_scanSetup->GetScanStopToken() : std::stop_token();
        ShowPrompt({text, "", PromptButtons::Ok, PromptIcon::Error}, stop, PromptAnswer::Ok);
    } else {
        AddInformationMessage(1, text);
    }
}

bool CTekRSAConnection::DetectAndConnect() {
    // An existing connection returns true without a new search; a missing library returns false.
    if (m_library == nullptr || m_connected) {
        return m_connected;
    }
    const vendor::RsaApiFunctions& rsa = m_library->Get();
    int32_t count = 0;
    std::array<int32_t, vendor::kRsaMaxDevices> ids{};
    char serials[vendor::kRsaMaxDevices][vendor::kRsaSerialLength] = {};
    char types[vendor::kRsaMaxDevices][vendor::kRsaTypeLength] = {};
    const int32_t status = rsa.DEVICE_Search(&count, ids.data(), serials, types);
    if (status != vendor::kRsaNoError) {
        return false;
    }
    // A count above kRsaMaxDevices is cut to it and a negative count becomes zero, so the loop
    // never indexes past the arrays.
    count = std::clamp(count, 0, vendor::kRsaMaxDevices);
    for (int32_t i = 0; i < count; ++i) {
        const auto index = static_cast<size_t>(i);
        const std::string type = BoundedText(types[index]);
        const std::string serial = BoundedText(serials[index]);
        // The first device that accepts is kept and the devices after it are not tried.
        const int32_t connected = rsa.DEVICE_Connect(ids[index]);
        if (connected == vendor::kRsaNoError) {
            m_deviceId = ids[index];
            m_deviceType = type;
            m_deviceSerial = serial;
            m_connected = true;
            return true;
        }
        TellRefusal(connected, type, serial);
    }
    return false;
}

} // namespace orv
