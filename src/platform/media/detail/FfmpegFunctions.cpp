// Kept out of the library's unity batches (CMakeLists.txt): the files that call FFmpeg define each
// function's name as a call through the table, which would rename the table's own fields here.
#include "platform/media/detail/FfmpegFunctions.h"

#include "platform/foundation/Log.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

namespace vtl::detail {

namespace {

// The versions the headers describe: another major version has another interface.
constexpr const char* avutilFile = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* swresampleFile = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* swscaleFile = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
constexpr const char* avcodecFile = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* avformatFile = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);

struct LoadedFfmpeg {
    Status status;
    FfmpegFunctions functions;
};

struct FfmpegHandles {
    void* avutil = nullptr;
    void* swresample = nullptr;
    void* swscale = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
};

std::string loaderError() {
    const char* error = dlerror();
    return error ? error : "no reason given";
}

LoadedFfmpeg load() {
    LoadedFfmpeg loaded;
    FfmpegHandles handles;
    // Each library stays loaded for the life of the process.
    for (auto [handle, file] :
         {std::pair{&handles.avutil, avutilFile}, std::pair{&handles.swresample, swresampleFile},
          std::pair{&handles.swscale, swscaleFile}, std::pair{&handles.avcodec, avcodecFile},
          std::pair{&handles.avformat, avformatFile}}) {
        *handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
        if (!*handle) {
            loaded.status =
                fail("The media library " + std::string(file) + " cannot be loaded (" + loaderError() + ").");
            return loaded;
        }
    }
#define VTL_FFMPEG_LOOK_UP(library, name)                                                                    \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handles.library, #name));              \
    if (!loaded.functions.name) {                                                                            \
        loaded.status = fail("The media library lib" #library " has no function " #name ".");                \
        return loaded;                                                                                       \
    }
    VTL_FFMPEG_FUNCTIONS(VTL_FFMPEG_LOOK_UP)
#undef VTL_FFMPEG_LOOK_UP
    return loaded;
}

const LoadedFfmpeg& loadedFfmpeg() {
    static const LoadedFfmpeg loaded = load();
    return loaded;
}

} // namespace

Status loadFfmpeg() {
    return loadedFfmpeg().status;
}

const FfmpegFunctions& ffmpegFunctions() {
    const LoadedFfmpeg& loaded = loadedFfmpeg();
    if (!loaded.status) {
        logMessage(loaded.status.error() + " A movie was used without the check for the libraries.");
        std::abort();
    }
    return loaded.functions;
}

} // namespace vtl::detail
