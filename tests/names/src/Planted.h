/*
 * Declares constants at namespace, class and function scope, some with a k prefix and some
 * without, plus a function that sums three: plantedSum(2) gives 2 + 1000 + 1 = 1003.
 */
#pragma once

#include <string_view>

namespace vtl {

inline constexpr int kPlanted = 1;
inline constexpr int plantedToo = 2;
// A comment may speak of kInComment = 3.
inline constexpr std::string_view plantedText = "const int kInString = 4;";

struct PlantedHolder {
    static constexpr double kSecond = 1, kThird = 2;
    static constexpr char kLetters[] = "ab";
    int count = kPlanted;
};

inline int plantedSum(int kParameter) {
    const int kLocal = 1'000;
    return kParameter + kLocal + PlantedHolder::kSecond;
}

} // namespace vtl
