/*
 * Builds typed numbers and turns them into text. Each factory here sets a type code and fills the
 * one field that belongs to it, and the text is then chosen by the code alone.
 */
#include "app/stats/MorluneStatsNumber.h"

#include <cstdio>

namespace vtl {

MorluneStatsNumber MorluneStatsNumber::numberWithBool(bool value) {
    MorluneStatsNumber number;
    number.statsType_ = typeBool;
    number.llValue_ = value ? 1 : 0;
    return number;
}

MorluneStatsNumber MorluneStatsNumber::numberWithLongLong(long long value) {
    MorluneStatsNumber number;
    number.statsType_ = typeSigned;
    number.llValue_ = value;
    return number;
}

MorluneStatsNumber MorluneStatsNumber::numberWithDouble(double value) {
    MorluneStatsNumber number;
    number.statsType_ = typeDouble;
    number.dValue_ = value;
    return number;
}

MorluneStatsNumber MorluneStatsNumber::numberWithUnsignedLongLong(unsigned long long value) {
    MorluneStatsNumber number;
    number.statsType_ = typeUnsigned;
    number.ullValue_ = value;
    return number;
}

std::string MorluneStatsNumber::description() const {
    char text[64];
    switch (statsType_) {
    case typeBool:
        return llValue_ < 1 ? "NO" : "YES";
    case typeDouble:
        // Six decimals, so 0.5 becomes "0.500000"; snprintf keeps the write within the buffer.
        std::snprintf(text, sizeof text, "%f", dValue_);
        return text;
    case typeSigned:
        std::snprintf(text, sizeof text, "%lli", static_cast<long long>(llValue_));
        return text;
    case typeUnsigned:
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(ullValue_));
        return text;
    // A default-constructed number ends here: its code is 0, which no factory sets.
    default:
        return "?";
    }
}

} // namespace vtl
