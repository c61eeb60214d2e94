// vistrel-movie-modernizer source [destination]: converts a legacy movie into a modern .mov, in
// place or to the destination. Exits 0 when converted, 1 when the conversion failed, 2 without a
// source.

#include "modernizer/MovieModernizer.h"
#include "platform/foundation/Log.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Its lines name this tool, not the application that runs it.
    vtl::setLogSink([](std::string_view message) {
        std::fprintf(stderr, "vistrel-movie-modernizer: %.*s\n", static_cast<int>(message.size()),
                     message.data());
    });
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return vtl::runMovieModernizer(arguments);
}
