/*
 * Turns a marker dictionary file from the executable's folder into an ArUco dictionary without
 * handing the file to OpenCV's own storage reader. LoadProbeMarkerDictionary reads the whole file
 * under a byte limit. ParseProbeMarkerDictionary then picks the XML or YAML reader by the first
 * non-blank character, gathers flat key/value entries into one sorted map, and checks nmarkers,
 * markersize, the optional maxCorrectionBits and every marker_i bit string.
 * MakeProbeMarkerDictionary packs the checked bits into OpenCV's byte list. Every failure gives
 * nullptr and one information log line. SharedProbeMarkerDictionaries builds the loaded family and
 * the predefined AprilTag family once and returns both.
 */
#include "overlay/camera/markers/ProbeMarkerDictionaries.h"

#include "platform/fs/AppPaths.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace orv {

namespace {

// A dictionary of the largest sensible size (1024 markers of 8 x 8 bits) is about 100 KB as text.
constexpr uint64_t kMaxDictionaryFileBytes = uint64_t{1024} * 1024;
// Bounds nmarkers, so the reserve and the marker loop below stay small.
constexpr int kMaxMarkers = 1024;
// The marker side in bits: 8 x 8 gives at most 64 characters per marker string.
constexpr int kMinMarkerSize = 2;
constexpr int kMaxMarkerSize = 8;
// OpenCV's predefined dictionary number 17.
constexpr int kAprilTag16h5 = 17;

// Longer than any key the parser asks for; "marker_1023", the longest, has 11 characters.
constexpr size_t kMaxKeyChars = 32;

// Only ASCII blanks and line ends count, whatever the locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns a narrower view into the same characters; nothing is copied.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A value as the file storage writes it: bare, or between double quotes.
std::optional<std::string_view> Unquoted(std::string_view value) {
    // Trimming first lets `key:  "0101" ` still be seen as quoted.
    value = Trim(value);
    // Quote marks are removed and the inner text is kept unchecked: "\"0101\"" gives 0101.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        return value.substr(1, value.size() - 2);
    }
    // A bare value holding quotes, braces, brackets, angle brackets or '&' is refused. A lone '"'
    // lands here too, since it is shorter than two characters.
    if (value.find_first_of("\"'{}[]<>&") != std::string_view::npos) {
        return std::nullopt;
    }
    return value;
}

// Both readers use this test; in the XML form it is the element's name.
bool IsKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyChars) {
        return false;
    }
    for (const char c : key) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

using Entries = std::map<std::string, std::string, std::less<>>;

// The "key: value" lines of the YAML form.
std::string ReadYamlEntries(std::string_view text, Entries& entries) {
    // Counts every row, skipped ones included, so an error names the row as it stands in the file.
    size_t line = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view row = Trim(text.substr(0, end));
        // The last row may have no newline: find gives npos, substr takes the rest, and the text
        // becomes empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++line;
        // Blank rows, '#' comment rows and "---" or "..." document markers are skipped. A "%YAML"
        // directive is skipped only on the first row.
        if (row.empty() || row.front() == '#' || row == "---" || row == "..." ||
            (line == 1 && row.substr(0, 5) == "%YAML")) {
            continue;
        }
        // The first colon splits the row, so a value may itself hold colons.
        const size_t colon = row.find(':');
        if (colon == std::string_view::npos) {
            return "line " + std::to_string(line) + " is not a key and a value";
        }
        const std::string_view key = Trim(row.substr(0, colon));
        const std::optional<std::string_view> value = Unquoted(row.substr(colon + 1));
        if (!IsKey(key) || !value) {
            return "line " + std::to_string(line) + " is not a key and a value";
        }
        // emplace reports a key already present; the whole file is then refused rather than one of
        // the two values being chosen.
        if (!entries.emplace(std::string(key), std::string(*value)).second) {
            return std::string(key) + " is given twice";
        }
    }
    return {};
}

// The "<key>value</key>" elements inside "<opencv_storage>" of the XML form.
std::string ReadXmlEntries(std::string_view text, Entries& entries) {
    text = Trim(text);
    // An optional XML declaration ends at its first "?>".
    if (text.substr(0, 5) == "<?xml") {
        const size_t end = text.find("?>");
        if (end == std::string_view::npos) {
            return "its XML declaration is not closed";
        }
        text = Trim(text.substr(end + 2));
    }
    constexpr std::string_view kOpen = "<opencv_storage>";
    constexpr std::string_view kClose = "</opencv_storage>";
    // The size test keeps the open and close tags from overlapping: "<opencv_storage>" alone
    // passes the first test but is 16 characters, fewer than 33.
    if (text.substr(0, kOpen.size()) != kOpen || text.size() < kOpen.size() + kClose.size() ||
        text.substr(text.size() - kClose.size()) != kClose) {
        return "it is not an <opencv_storage> document";
    }
    text = Trim(text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size()));
    while (!text.empty()) {
        // Each element must start right at '<'; any other text between elements fails here.
        const size_t close = text.find('>');
        if (text.front() != '<' || close == std::string_view::npos) {
            return "an element is cut off";
        }
        // The name is everything up to the first '>', so attributes or a self-closing '/' fail
        // IsKey.
        const std::string_view key = text.substr(1, close - 1);
        if (!IsKey(key)) {
            return "an element has no plain name";
        }
        const std::string end = "</" + std::string(key) + ">";
        // The value is the text up to the first matching closing tag; a nested element's '<' makes
        // Unquoted refuse it.
        const size_t closing = text.find(end, close + 1);
        if (closing == std::string_view::npos) {
            return std::string(key) + " is not closed";
        }
        const std::optional<std::string_view> value = Unquoted(text.substr(close + 1, closing - close - 1));
        if (!value) {
            return std::string(key) + " holds more than a value";
        }
        if (!entries.emplace(std::string(key), std::string(*value)).second) {
            return std::string(key) + " is given twice";
        }
        // Moves past the closing tag and the blanks after it.
        text = Trim(text.substr(closing + end.size()));
    }
    return {};
}

// A whole number of at most 9 digits (with an optional sign).
std::optional<int> WholeNumber(const Entries& entries, std::string_view key) {
    // An absent key and a malformed value both give nullopt. The caller tests presence itself
    // where the key is optional.
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return std::nullopt;
    }
    std::string_view digits = found->second;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // At most 9 digits keeps the value at or below 999999999, inside int. A lone sign leaves no
    // digits and is refused.
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        // "-042" builds 42 here and is returned as -42.
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

std::optional<ProbeMarkerDictionaryContent> ParseProbeMarkerDictionary(std::string_view text,
                                                                       std::string& why) {
    // The size limit is checked before the text is scanned at all.
    if (text.size() > kMaxDictionaryFileBytes) {
        why = "it is larger than " + std::to_string(kMaxDictionaryFileBytes) + " bytes";
        return std::nullopt;
    }
    // A zero byte means a binary file, not text.
    if (text.find('\0') != std::string_view::npos) {
        why = "it is not text";
        return std::nullopt;
    }
    const std::string_view body = Trim(text);
    if (body.empty()) {
        why = "it is empty";
        return std::nullopt;
    }
    Entries entries;
    // A body starting with '<' is read as XML, anything else as YAML. The reader returns an empty
    // string on success or the reason otherwise.
    why = body.front() == '<' ? ReadXmlEntries(body, entries) : ReadYamlEntries(body, entries);
    if (!why.empty()) {
        return std::nullopt;
    }
    const std::optional<int> markers = WholeNumber(entries, "nmarkers");
    const std::optional<int> markerSize = WholeNumber(entries, "markersize");
    if (!markers || !markerSize) {
        why = "nmarkers or markersize is missing or not a whole number";
        return std::nullopt;
    }
    if (*markers < 1 || *markers > kMaxMarkers) {
        why = "nmarkers is out of range";
        return std::nullopt;
    }
    if (*markerSize < kMinMarkerSize || *markerSize > kMaxMarkerSize) {
        why = "markersize is out of range";
        return std::nullopt;
    }
    ProbeMarkerDictionaryContent content;
    content.m_markerSize = *markerSize;
    // Absent, maxCorrectionBits keeps the struct's default of 0.
    if (entries.find("maxCorrectionBits") != entries.end()) {
        const std::optional<int> correction = WholeNumber(entries, "maxCorrectionBits");
        // The bound is the marker's bit count: markersize 6 allows 0 to 36.
        if (!correction || *correction < 0 || *correction > *markerSize * *markerSize) {
            why = "maxCorrectionBits is not a whole number from zero to the marker's bits";
            return std::nullopt;
        }
        content.m_maxCorrectionBits = *correction;
    }
    // markersize 4 asks for strings of exactly 16 characters.
    const size_t bits = static_cast<size_t>(*markerSize) * static_cast<size_t>(*markerSize);
    content.m_markers.reserve(static_cast<size_t>(*markers));
    // Only marker_0 to marker_{n-1} are read; other keys in the file are ignored.
    for (int i = 0; i < *markers; ++i) {
        const std::string key = "marker_" + std::to_string(i);
        const auto found = entries.find(key);
        if (found == entries.end()) {
            why = key + " is missing";
            return std::nullopt;
        }
        if (found->second.size() != bits || found->second.find_first_not_of("01") != std::string::npos) {
            why = key + " is not " + std::to_string(bits) + " bits";
            return std::nullopt;
        }
        content.m_markers.push_back(found->second);
    }
    return content;
}

cv::Ptr<cv::aruco::Dictionary> MakeProbeMarkerDictionary(const ProbeMarkerDictionaryContent& content) {
    // Starts with no rows; each marker's byte list is appended as one row.
    cv::Mat bytes(0, 0, CV_8UC1);
    // One matrix is reused for every marker; each marker overwrites all of its cells.
    cv::Mat marker(content.m_markerSize, content.m_markerSize, CV_8UC1);
    for (const std::string& bits : content.m_markers) {
        for (int j = 0; j < static_cast<int>(bits.size()); ++j) {
            // Filled by flat index, so bit j lands at row j / size and column j % size, matching
            // the row-by-row strings.
            marker.at<unsigned char>(j) = bits[static_cast<size_t>(j)] == '0' ? 0 : 1;
        }
        bytes.push_back(cv::aruco::Dictionary::getByteListFromBits(marker));
    }
    // The dictionary takes the byte rows, the marker side and the correction bits.
    return cv::makePtr<cv::aruco::Dictionary>(bytes, content.m_markerSize, content.m_maxCorrectionBits);
}

namespace {

// Names the reason and says that only the AprilTag family is tracked.
void LogUnreadDictionary(const std::string& why) {
    AddInformationMessage(0, "Probe marker dictionary not loaded (" + why +
                                 "); only AprilTag 16h5 probe markers are tracked");
}

} // namespace

cv::Ptr<cv::aruco::Dictionary> LoadProbeMarkerDictionary(const std::string& folder) {
    const std::string path = folder + "/" + kProbeMarkerDictionaryFileName;
    FileRefusal refusal = FileRefusal::kNone;
    // The same byte limit as the parser's; the refusal says why nothing was read.
    const std::optional<std::string> text = ReadWholeFile(path, kMaxDictionaryFileBytes, &refusal);
    if (!text) {
        LogUnreadDictionary(DescribeFileRefusal(refusal, path));
        return nullptr;
    }
    // Read by our own reader: OpenCV's file storage crashes or never returns on some cut-off or
    // malformed files, so no outside parser sees the file.
    std::string why;
    // The parse either succeeds whole or names its reason in `why`.
    const std::optional<ProbeMarkerDictionaryContent> content = ParseProbeMarkerDictionary(*text, why);
    if (!content) {
        LogUnreadDictionary(path + ": " + why);
        return nullptr;
    }
    // Reached only with content that passed every check.
    return MakeProbeMarkerDictionary(*content);
}

ProbeMarkerDictionaries SharedProbeMarkerDictionaries() {
    // Function statics: each is made once, by the first caller, while concurrent callers wait.
    static const cv::Ptr<cv::aruco::Dictionary> family1 = LoadProbeMarkerDictionary(GetExecutableFolder());
    // Unlike family 1, this one does not depend on any file.
    static const cv::Ptr<cv::aruco::Dictionary> family2 = cv::aruco::getPredefinedDictionary(kAprilTag16h5);
    return {family1, family2};
}

} // namespace orv
