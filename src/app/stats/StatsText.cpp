/*
 * Turns texts, dates and keys into the forms the statistics use. The functions do not call one
 * another, and the only state kept between calls is the random generator, one per thread, so no
 * locking is needed.
 */
#include "app/stats/StatsText.h"

#include "platform/zip/ZipFile.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace vtl::stats {

std::string csvQuoted(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        // The extra quote goes in before the original: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string formatDate(PlistDate date, long secondsFromGmt) {
    constexpr double unixAt2001 = 978307200;
    // Rounding down keeps times before 2001 in their own second: -0.5 at offset 0 gives 31.12.2000
    // 23:59:59.
    const double seconds =
        std::floor(date.secondsSince2001 + unixAt2001) + static_cast<double>(secondsFromGmt);
    // Rejects NaN, infinities and huge values before the cast, which is undefined for what time_t
    // cannot hold.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e12) return {};
    const std::time_t local = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // The offset is already added, so the GMT conversion yields local time without consulting the
    // system's time zone.
    if (!gmtime_r(&local, &parts)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", parts.tm_mday, parts.tm_mon + 1,
                  parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

std::uint64_t textHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    // Reading bytes as unsigned matters: a negative char would be sign-extended and flip the upper
    // bits of the hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string makeUniqueString() {
    thread_local std::mt19937_64 generator((static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                           std::random_device{}());
    const std::uint64_t a = generator();
    const std::uint64_t b = generator();
    char text[40];
    // The literal 4 is the UUID version; 0x8000 with 14 random bits keeps the fourth group between
    // 8000 and BFFF, the standard variant.
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

std::string fillFormat(std::string_view format, std::initializer_list<std::string_view> arguments) {
    std::string text;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
            // A placeholder without an argument vanishes and spare arguments are ignored. Inserted
            // text is not scanned again, so a "%@" inside an argument stays.
            if (next != arguments.end()) text += *next++;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

std::string sortKeyIgnoringCaseAndDiacritics(const std::string& key) {
    bool ascii = true;
    for (char c : key)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    const std::string decomposed = ascii ? key : canonicallyDecomposed(key);
    std::string folded;
    folded.reserve(decomposed.size());
    for (std::size_t i = 0; i < decomposed.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(decomposed[i]);
        // Combining diacritical marks, U+0300 to U+036F.
        const unsigned char following =
            i + 1 < decomposed.size() ? static_cast<unsigned char>(decomposed[i + 1]) : 0;
        // In UTF-8 these marks run from CC 80 to CD AF, so CD followed by B0 or more is kept. A
        // decomposed "é", 65 CC 81, folds to "e".
        if (c == 0xCC || (c == 0xCD && following < 0xB0)) {
            ++i;
            continue;
        }
        // Only ASCII letters change case; other letters keep theirs.
        folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    }
    return folded;
}

} // namespace vtl::stats
