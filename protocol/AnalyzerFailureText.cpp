#include "protocol/AnalyzerFailureText.h"

namespace orv {

std::string AnalyzerFailureText(std::string_view message, std::string_view reason) {
    std::string text(message);
    // The message's own trailing blanks and line ends go, so the reason stands one empty line below.
    while (!reason.empty() && !text.empty() && (text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    if (!reason.empty()) {
        text += "\n\n";
        text += reason;
    }
    return text;
}

} // namespace orv
