// Uses std::string without including <string>: after Batched.cpp in one unit it compiles, alone it
// does not.

namespace vtl {

std::string plantedGreeting();

int plantedGreetingLength() {
    return static_cast<int>(plantedGreeting().size());
}

} // namespace vtl
