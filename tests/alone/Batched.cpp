// The first file of the planted unit: it brings in <string> for the files after it.
#include <string>

namespace vtl {

std::string plantedGreeting() {
    return "planted";
}

} // namespace vtl
