#include "model/ShownName.h"

namespace vtl {

std::string shownName(const std::string& name) {
    if (name.size() <= shownNameBytes) return name;
    std::size_t cut = shownNameBytes;
    // Back to the first byte of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "…";
}

} // namespace vtl
