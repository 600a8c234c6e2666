/*
 * Records clipboard format pairs in the order they are added; the constructor ignores its
 * argument, and nothing checks for duplicates.
 */
#include "project/export/CClipboardHelper.h"

namespace orv {

CClipboardHelper::CClipboardHelper(int /*reserved*/) {}

bool CClipboardHelper::AddFormat(const std::string& name, const std::string& alternative) {
    if (name.empty()) {
        return false;
    }
    m_formats.emplace_back(name, alternative);
    return true;
}

} // namespace orv
