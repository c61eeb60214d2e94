#include "library/FileNameOrder.h"

#include <cstdint>

namespace vtl {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decodes one UTF-8 code point at `at` and advances it; a stray byte stands for itself.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    int length = byte < 0x80           ? 1
                 : (byte >> 5) == 0x6  ? 2
                 : (byte >> 4) == 0xE  ? 3
                 : (byte >> 3) == 0x1E ? 4
                                       : 0;
    if (length == 0 || at + std::size_t(length) > text.size()) {
        ++at;
        return byte;
    }
    char32_t point = length == 1 ? byte : byte & (0x3F >> (length - 1));
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + std::size_t(i)]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return byte;
        }
        point = (point << 6) | (next & 0x3F);
    }
    at += std::size_t(length);
    return point;
}

// Lower case for the Latin letters file names mostly use; other scripts compare as they are.
char32_t foldedCodePoint(char32_t point) {
    if (point >= 'A' && point <= 'Z') return point + 32;
    if (point >= 0xC0 && point <= 0xDE && point != 0xD7) return point + 32;
    if (point >= 0x100 && point <= 0x17F && point != 0x130 && point != 0x131 && point != 0x138 &&
        point != 0x149 && point != 0x17F) {
        // Latin Extended-A pairs upper and lower case as even and odd, with one shift in the middle.
        const bool shifted = point >= 0x139 && point <= 0x148;
        const bool upper = shifted ? (point % 2 == 1) : (point % 2 == 0);
        if (upper) return point + 1;
    }
    return point;
}

// Compares the digit runs starting at ia and ib by value and advances both past them; equal
// values report 0 and leave `zeros` with the difference in leading zeros for a later tie.
int compareDigitRuns(std::string_view a, std::size_t& ia, std::string_view b, std::size_t& ib, int& zeros) {
    auto run = [](std::string_view text, std::size_t& at, std::string_view& digits) {
        std::size_t start = at;
        while (at < text.size() && text[at] == '0')
            ++at;
        std::size_t significant = at;
        while (at < text.size() && isDigit(text[at]))
            ++at;
        digits = text.substr(significant, at - significant);
        return int(significant - start);
    };
    std::string_view da, db;
    const int zerosA = run(a, ia, da);
    const int zerosB = run(b, ib, db);
    if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
    if (const int order = da.compare(db); order != 0) return order < 0 ? -1 : 1;
    if (zeros == 0 && zerosA != zerosB) zeros = zerosA < zerosB ? -1 : 1;
    return 0;
}

} // namespace

bool fileNameLess(std::string_view a, std::string_view b) {
    std::size_t ia = 0, ib = 0;
    int zeros = 0;
    while (ia < a.size() && ib < b.size()) {
        if (isDigit(a[ia]) && isDigit(b[ib])) {
            if (const int order = compareDigitRuns(a, ia, b, ib, zeros); order != 0) return order < 0;
            continue;
        }
        const char32_t ca = foldedCodePoint(nextCodePoint(a, ia));
        const char32_t cb = foldedCodePoint(nextCodePoint(b, ib));
        if (ca != cb) return ca < cb;
    }
    if ((ia < a.size()) != (ib < b.size())) return ib < b.size();
    if (zeros != 0) return zeros < 0;
    return a < b;
}

} // namespace vtl
