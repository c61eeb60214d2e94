#pragma once
// A picture area that plays one recording package or movie, as the preview popovers use it. The
// package player comes from another subsystem's views, so the program installs a factory; movies
// play through MoviePlaybackView. Owned by the popover that shows it; main thread.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace vtl {

class RecordingPlaybackView {
public:
    virtual ~RecordingPlaybackView() = default;
    // The picture; owned by this object until handed to a layout.
    virtual QWidget* widget() = 0;
    virtual double duration() const = 0;
    virtual double currentTime() const = 0;
    virtual void setCurrentTime(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPlaying(bool playing) = 0;
};

using RecordingPlaybackFactory =
    std::function<std::unique_ptr<RecordingPlaybackView>(const std::string& path)>;
// The package player; without one the package preview shows its preview images only.
void setRecordingPackagePlaybackFactory(RecordingPlaybackFactory factory);
const RecordingPlaybackFactory& recordingPackagePlaybackFactory();

} // namespace vtl
