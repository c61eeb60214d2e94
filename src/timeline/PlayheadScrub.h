#pragma once
// One scrub of the playhead handle on the time ruler: playback stops when it begins and resumes
// at its end only if it ran and the handle moved; a press without a move is a click, which opens
// the ruler's menu. A lost mouse grab ends the scrub like a release. Owned by the time ruler for
// the length of one scrub.

#include <optional>

namespace vtl {

class PlayheadScrub {
public:
    // grabOffsetX: where in the handle the mouse went down. Answers whether playback must stop.
    bool begin(bool playing, double grabOffsetX);
    bool isActive() const { return active_; }
    // The handle's centre on the ruler for the mouse at that ruler x.
    double handleCentreX(double mouseX) const;
    // The time to show for the mouse at that ruler x; marks the handle as moved.
    double dragTo(double mouseX, double visibleX, double pixelsPerSecond);

    struct Ending {
        bool restartPlayback = false;
        bool showMenu = false;
    };
    // Nothing when no scrub runs (a second release, or a release after a lost grab).
    std::optional<Ending> end();

private:
    bool active_ = false;
    bool wasPlaying_ = false;
    bool moved_ = false;
    double grabOffsetX_ = 0;
};

} // namespace vtl
