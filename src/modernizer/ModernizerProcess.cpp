#include "modernizer/ModernizerProcess.h"

#include "modernizer/LegacyCodecs.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/Log.h"
#include "platform/process/ChildProcess.h"

#include <utility>

namespace vtl {

namespace {

// How long one pass of the main queue may wait before the child is looked at again.
constexpr double modernizerPollSeconds = 0.02;
// The status a failed start answers, as the tool's own for a failed conversion.
constexpr int modernizerStartFailedStatus = 1;

} // namespace

ModernizerProcess::ModernizerProcess(std::string toolPath, WaitPump pump)
    : toolPath_(std::move(toolPath))
    , pump_(std::move(pump)) {
    if (!pump_) pump_ = [](double waitSeconds) { runMainLoopOnce(waitSeconds); };
}

std::string ModernizerProcess::toolBesideRunningProgram() {
    return (runningProgramDirectory() / toolName).string();
}

bool ModernizerProcess::requiresConversion(const std::string& path) {
    // A file that is no readable movie is not converted; import refuses it as it is.
    return movieHasLegacyTracks(path).valueOr(false);
}

int ModernizerProcess::convert(const std::string& source, const std::string& target) {
    Result<ChildProcess> child = ChildProcess::start(toolPath_, {source, target});
    if (!child) {
        logMessage(child.error());
        return modernizerStartFailedStatus;
    }
    while (!child->poll())
        pump_(modernizerPollSeconds);
    return child->exitStatus().value_or(modernizerStartFailedStatus);
}

} // namespace vtl
