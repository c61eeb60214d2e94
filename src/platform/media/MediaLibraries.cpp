#include "platform/media/MediaLibraries.h"

#include "platform/foundation/Log.h"
#include "platform/media/detail/FfmpegFunctions.h"

#include <mutex>
#include <thread>

namespace vtl {

namespace {

// Joined when the program ends, so that the load never runs on while the libraries go.
struct BackgroundLoad {
    std::thread thread;
    ~BackgroundLoad() {
        if (thread.joinable()) thread.join();
    }
};

} // namespace

void loadMediaLibrariesInBackground() {
    static std::once_flag started;
    std::call_once(started, [] {
        static BackgroundLoad load;
        // A failure shows again, as the error of the first movie opened.
        load.thread = std::thread(
            [] { logIfFailed(detail::loadFfmpeg(), "The movie libraries were not loaded ahead of time"); });
    });
}

} // namespace vtl
