/*
 * Holds the program's one package player factory in a function-local static, empty until one is
 * installed and built on first use, so the order of static initialisation does not matter.
 */
#include "recordui/views/RecordingPlaybackView.h"

namespace vtl {

namespace {
RecordingPlaybackFactory& installedPackagePlayback() {
    static RecordingPlaybackFactory factory;
    return factory;
}
} // namespace

void setRecordingPackagePlaybackFactory(RecordingPlaybackFactory factory) {
    installedPackagePlayback() = std::move(factory);
}

const RecordingPlaybackFactory& recordingPackagePlaybackFactory() {
    return installedPackagePlayback();
}

} // namespace vtl
