/*
 * Guesses whether an import source holds HPGL or Gerber text. It reads up to four blocks of 1000
 * bytes in turn and tests each block on its own. The first block that matches decides, with HPGL
 * tested before Gerber. An empty read, a block holding a zero byte, or four blocks without a match
 * all give unknown.
 */
#include "overlay/import/DetectDrawingFileType.h"

#include <cstring>

namespace orv {
namespace {

constexpr uint32_t kBlockBytes = 1000;
constexpr int kBlocks = 4;

// HPGL: a ';' right after IN, PD or PU, or after SP1 or SP2. "PU;" matches at p = 2.
bool IsHpglBlock(const uint8_t* block, uint32_t count) {
    for (uint32_t p = 0; p < count; ++p) {
        if (block[p] != ';') {
            continue;
        }
        if (p >= 2) {
            const char a = static_cast<char>(block[p - 2]);
            const char b = static_cast<char>(block[p - 1]);
            if ((a == 'I' && b == 'N') || (a == 'P' && (b == 'D' || b == 'U'))) {
                return true;
            }
        }
        if (p >= 3 && block[p - 3] == 'S' && block[p - 2] == 'P' &&
            (block[p - 1] == '1' || block[p - 1] == '2')) {
            return true;
        }
    }
    return false;
}

// Gerber: spans between '%' signs are walked in order. A span starting with one of I, F, A, K, L,
// M, O or S marks a parameter, and from then on a span ending in "*" matches. "%FSLAX24Y24*%"
// matches in its first span.
bool IsGerberBlock(const uint8_t* block, uint32_t count) {
    const auto* end = block + count;
    const auto* open = static_cast<const uint8_t*>(std::memchr(block, '%', count));
    bool parameterSeen = false;
    while (open != nullptr && open + 1 < end) {
        const auto* close =
            static_cast<const uint8_t*>(std::memchr(open + 1, '%', static_cast<size_t>(end - open - 1)));
        if (close == nullptr) {
            break;
        }
        // strchr would also find the string's terminator for a zero byte, hence the second test.
        if (std::strchr("IFAKLMOS", open[1]) != nullptr && open[1] != 0) {
            parameterSeen = true;
        }
        if (parameterSeen && close[-1] == '*') {
            return true;
        }
        // The closing '%' becomes the next opening one, so each '%' serves both spans around it.
        open = close;
    }
    return false;
}

} // namespace

int32_t DetectDrawingFileType(ImportSource& file) {
    uint8_t block[kBlockBytes];
    for (int i = 0; i < kBlocks; ++i) {
        // Each block is tested alone; a token split across two blocks is not seen.
        std::memset(block, 0, sizeof block);
        const uint32_t count = file.ReadSome(block, kBlockBytes);
        if (count == 0) {
            return kDrawingFileUnknown;
        }
        // Both formats are text: a zero byte means a picture or another binary file, whatever
        // letters its bytes happen to spell.
        if (std::memchr(block, 0, count) != nullptr) {
            return kDrawingFileUnknown;
        }
        if (IsHpglBlock(block, count)) {
            return kDrawingFileHpgl;
        }
        if (IsGerberBlock(block, count)) {
            return kDrawingFileGerber;
        }
    }
    return kDrawingFileUnknown;
}

} // namespace orv
