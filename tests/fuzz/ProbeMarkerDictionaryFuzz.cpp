// Fuzz entry for the probe marker dictionary file: any bytes give a dictionary or a reason, never a
// crash, a hang or an overrun; a dictionary made from checked content holds what the content says.
#include "overlay/camera/markers/ProbeMarkerDictionaries.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    const std::optional<orv::ProbeMarkerDictionaryContent> content =
        orv::ParseProbeMarkerDictionary(std::string_view(reinterpret_cast<const char*>(data), size), why);
    if (!content) {
        if (why.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    const cv::Ptr<cv::aruco::Dictionary> dictionary = orv::MakeProbeMarkerDictionary(*content);
    if (dictionary.empty() || dictionary->markerSize != content->m_markerSize ||
        dictionary->bytesList.rows != static_cast<int>(content->m_markers.size())) {
        __builtin_trap();
    }
    return 0;
}
