#pragma once
// The keyboard mnemonics of a menu bar's titles: Alt and a title's marked letter opens its menu, so
// every title marks one letter ("&File"), and no two titles of one bar mark the same letter. A
// letter a title marks already is kept where no title before it took it; the others take the first
// free letter that begins one of their words, else any free letter or digit of theirs. Pure
// functions.

#include <string>
#include <vector>

namespace vtl {

// The titles as the bar is to show them, in the bar's order. "&&" stands for an ampersand shown as
// such, in what is given and in what comes back.
std::vector<std::string> titlesWithMnemonics(const std::vector<std::string>& titles);

// The letter the title marks, in lower case (ASCII letters are folded); empty when it marks none.
std::string mnemonicOf(const std::string& title);

} // namespace vtl
