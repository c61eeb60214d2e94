#include "app/stats/MorluneStatsNumber.h"

#include "app/stats/MorluneStatsAvgCounter.h"

#include <algorithm>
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
        std::snprintf(text, sizeof text, "%f", dValue_);
        return text;
    case typeSigned:
        std::snprintf(text, sizeof text, "%lli", static_cast<long long>(llValue_));
        return text;
    case typeUnsigned:
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(ullValue_));
        return text;
    default:
        return "?";
    }
}

void MorluneStatsAvgCounter::addDoubleValue(double value) {
    valuesArray_.push_back(value);
    isCached_ = false;
}

void MorluneStatsAvgCounter::recompute() const {
    if (isCached_) return;
    count_ = valuesArray_.size();
    min_ = max_ = avg_ = 0;
    if (!valuesArray_.empty()) {
        double sum = 0;
        min_ = max_ = valuesArray_.front();
        for (double value : valuesArray_) {
            sum += value;
            min_ = std::min(min_, value);
            max_ = std::max(max_, value);
        }
        avg_ = sum / static_cast<double>(count_);
    }
    isCached_ = true;
}

double MorluneStatsAvgCounter::avg() const {
    recompute();
    return avg_;
}

double MorluneStatsAvgCounter::min() const {
    recompute();
    return min_;
}

double MorluneStatsAvgCounter::max() const {
    recompute();
    return max_;
}

std::uint64_t MorluneStatsAvgCounter::count() const {
    recompute();
    return count_;
}

} // namespace vtl
