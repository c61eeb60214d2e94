#pragma once
// A click or double click on the time ruler itself, as plain logic: when playback stops and
// resumes, and when a double click makes a chapter mark. Owned by the ruler view.

#include <optional>

namespace vtl {

// A click or double click on the ruler itself: the press stops playback and the release resumes
// it, unless the release ends a double click, which makes a chapter mark instead. Because the
// first click of a double click moves the playhead handle under the pointer, the second press
// lands on the handle; right after a ruler press it counts as the ruler's.
class RulerClick {
public:
    // Answers whether playback must stop.
    bool pressed(double rulerX, bool playing);
    void handlePressed() { lastPressX_.reset(); }
    bool handlePressIsRulerDoubleClick(int clickCount) const {
        return clickCount == 2 && lastPressX_.has_value();
    }
    bool isActive() const { return active_; }

    struct Ending {
        bool restartPlayback = false;
        bool makeChapterMark = false;
    };
    // Nothing when no press is pending (a second release, or one after a lost grab).
    std::optional<Ending> released(int clickCount);

private:
    std::optional<double> lastPressX_;
    bool active_ = false;
    bool wasPlaying_ = false;
};

} // namespace vtl
