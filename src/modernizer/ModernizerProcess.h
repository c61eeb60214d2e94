#pragma once
// The document's converter of legacy movies: decides from the movie's tracks whether it needs
// converting, and converts by running the modernizer tool as a child process. While the tool
// runs, the caller's pump keeps the main queue going (the waiting sheet animates, input stays
// blocked). Owned by the program's main(); documents only point to it. Main thread.

#include "document/LegacyMovieConverter.h"

#include <functional>
#include <string>

namespace vtl {

class ModernizerProcess : public LegacyMovieConverter {
public:
    // Runs the main queue once, waiting at most the given seconds for work.
    using WaitPump = std::function<void(double waitSeconds)>;

    // `toolPath` is the modernizer program; without a pump the main queue runs by hand.
    explicit ModernizerProcess(std::string toolPath, WaitPump pump = {});

    // The tool's file beside the running program.
    static std::string toolBesideRunningProgram();
    static constexpr const char* toolName = "vistrel-movie-modernizer";

    bool requiresConversion(const std::string& path) override;
    int convert(const std::string& source, const std::string& target) override;

private:
    std::string toolPath_;
    WaitPump pump_;
};

} // namespace vtl
