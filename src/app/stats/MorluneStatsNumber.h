/*
 * Holds a number with the kind it was made as, and leaves the choice of reader to the user of the
 * value. Narrow factories forward to the widest one of their kind, so four functions set every
 * type code and the original width is not kept. The readers neither check the type nor convert, so
 * statsType() tells which one has the value.
 */
#pragma once
// One typed statistics value: a boolean, a double, a signed or an unsigned integer. Each reader
// returns its own field only, so a signed value read as unsigned gives 0. Plain value.

#include <cstdint>
#include <string>

namespace vtl {

class MorluneStatsNumber {
public:
    // The stored type codes.
    static constexpr std::int32_t typeBool = 3;
    static constexpr std::int32_t typeDouble = 4;
    static constexpr std::int32_t typeSigned = 5;
    static constexpr std::int32_t typeUnsigned = 6;

    MorluneStatsNumber() = default;

    static MorluneStatsNumber numberWithBool(bool value);
    static MorluneStatsNumber numberWithChar(signed char value) { return numberWithLongLong(value); }
    static MorluneStatsNumber numberWithShort(short value) { return numberWithLongLong(value); }
    static MorluneStatsNumber numberWithInt(int value) { return numberWithLongLong(value); }
    static MorluneStatsNumber numberWithInteger(long value) { return numberWithLongLong(value); }
    static MorluneStatsNumber numberWithLong(long value) { return numberWithLongLong(value); }
    static MorluneStatsNumber numberWithLongLong(long long value);
    static MorluneStatsNumber numberWithFloat(float value) { return numberWithDouble(value); }
    static MorluneStatsNumber numberWithDouble(double value);
    // Unsigned kinds take the unsigned path, so 255 is stored in ullValue_ and longLongValue()
    // gives 0 for it.
    static MorluneStatsNumber numberWithUnsignedChar(unsigned char value) {
        return numberWithUnsignedLongLong(value);
    }
    static MorluneStatsNumber numberWithUnsignedShort(unsigned short value) {
        return numberWithUnsignedLongLong(value);
    }
    static MorluneStatsNumber numberWithUnsignedInt(unsigned value) {
        return numberWithUnsignedLongLong(value);
    }
    static MorluneStatsNumber numberWithUnsignedInteger(unsigned long value) {
        return numberWithUnsignedLongLong(value);
    }
    static MorluneStatsNumber numberWithUnsignedLong(unsigned long value) {
        return numberWithUnsignedLongLong(value);
    }
    static MorluneStatsNumber numberWithUnsignedLongLong(unsigned long long value);

    std::int32_t statsType() const { return statsType_; }
    // Booleans share llValue_ with signed integers: a signed 5 reads as true and -5 as false,
    // while doubles and unsigned values leave the field at 0 and read as false.
    bool boolValue() const { return llValue_ > 0; }
    double doubleValue() const { return dValue_; }
    std::int64_t longLongValue() const { return llValue_; }
    std::uint64_t unsignedLongLongValue() const { return ullValue_; }
    // "YES"/"NO", "%f", "%lli", "%llu", else "?".
    std::string description() const;

private:
    // 0 is none of the codes above and marks a number that no factory made.
    std::int32_t statsType_ = 0;
    double dValue_ = 0;
    std::int64_t llValue_ = 0;
    std::uint64_t ullValue_ = 0;
};

} // namespace vtl
