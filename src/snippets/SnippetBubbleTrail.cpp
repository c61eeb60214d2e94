/*
 * Builds a curved trail of circles from a start point towards a callout, a cloud around the
 * callout, and the fades of them all. generateBubbleTrail() runs one clock through the work: each
 * circle starts a little after the one before, and the cloud and callout start together once the
 * trail is laid. The callout's rect and duration are read before it is retimed, since the trail
 * and cloud are measured from them. The target then decides whether the shapes become dependents
 * of the callout or go into the container.
 */
#include "snippets/SnippetBubbleTrail.h"

#include "editing/timeline/TimelineModel.h"
#include "model/CompositionShapeState.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace vtl {

namespace {

constexpr double fadeSeconds = 0.5;
constexpr double trailSeconds = 0.5;
constexpr double startHalfSize = 4;
// The cloud needs a few corners however narrow the callout.
constexpr std::uint32_t fewestCloudCorners = 3;

std::string circleName(long index) {
    const std::string format = localizedString("_Snippet_Bubble_CircleName");
    char name[128];
    // The format is used only if it holds %d; otherwise the bare number is the name. Longer names
    // are cut to fit the buffer.
    std::snprintf(name, sizeof name, format.find("%d") != std::string::npos ? format.c_str() : "%d",
                  static_cast<int>(index));
    return name;
}

Rect squareAround(Point centre, double halfSize) {
    return Rect{{centre.x - halfSize, centre.y - halfSize}, {2 * halfSize, 2 * halfSize}};
}

// With t 0, d 5 and lastFade 0.01 the opacity is 0 at 0, 1 at 0.5, 1 at 4.5 and 0 at 4.99. The two
// ramps stay apart only while d is over one second.
void fadeInAndOut(CompositionRectangularObject& object, double t, double d, double lastFade) {
    object.setOpacity(1, t + fadeSeconds);
    object.setOpacity(0, t);
    object.setOpacity(1, t + d - fadeSeconds);
    object.setOpacity(0, t + d - lastFade);
}

void styleTrailShape(CompositionShapeObject& shape, double t, double dashSize, double frameThickness) {
    shape.setDrawsFrame(true, t);
    shape.setFilled(true, t);
    shape.setColor(RGBAColor::device(1, 1, 1, 1), t);
    shape.setFrameColor(RGBAColor::device(0, 0, 0, 1), t);
    shape.setDrawsShadow(false, t);
    shape.setFrameThickness(static_cast<float>(frameThickness), t);
    shape.setDashSize(static_cast<float>(dashSize));
}

// Call it once the keyframes are set, since it changes just the first and last state found at that
// moment.
void easeOutEnds(CompositionBaseObject& object) {
    const StateList states = object.states();
    if (states.empty()) return;
    for (const auto& state : {states.front(), states.back()})
        if (auto rectangular = std::dynamic_pointer_cast<CompositionRectangularState>(state))
            rectangular->setAnimationTimingKind(AnimationTimingKind::EaseOut);
}

} // namespace

// For a callout from x 100 to 300, a start at x 50 or 150 gives 100 and one at 250 gives 300. A
// start inside the rect is thus also moved out to an edge.
Point bubbleTrailAttachment(const Rect& callout, Point start) {
    const double midX = callout.origin.x + callout.size.width / 2;
    const double midY = callout.origin.y + callout.size.height / 2;
    Point attachment{midX, midY};
    if (start.x < midX) attachment.x = callout.origin.x;
    if (start.x > midX) attachment.x = callout.origin.x + callout.size.width;
    if (start.y < midY) attachment.y = callout.origin.y;
    if (start.y > midY) attachment.y = callout.origin.y + callout.size.height;
    return attachment;
}

ObjectList generateBubbleTrail(const BubbleTrailInput& input) {
    ObjectList made;
    if (!input.callout || !input.container) return made;
    CompositionRectangularObject& callout = *input.callout;
    CompositionObjectsContainer& container = *input.container;
    const long n = std::max(0L, input.circleCount);
    const double t0 = input.startTime;
    const double d = callout.duration();
    const Rect r = callout.rectForTime(t0);
    const double W = r.size.width;
    const double H = r.size.height;
    const Point p = input.start;
    const Point e = bubbleTrailAttachment(r, p);
    const double canvasWidth = container.canvasSize().width;

    const double base = 0.01 * canvasWidth;
    // The half size grows from base by range / n per circle. With a canvas 1280 wide, a 400 by 240
    // callout and six circles, base is 12.8 and range 67.2, so the last circle gets 68.8. A short
    // side under 3% of the canvas width makes range negative, and the circles shrink instead.
    const double range = static_cast<float>(std::min(W, H) / 3 - base);
    const double dashSize = canvasWidth / 42;
    const double frameThickness = 0.005 * canvasWidth;
    const double dx = std::abs(e.x - p.x);
    const double dy = std::abs(e.y - p.y);
    const double a1 = (std::numbers::pi / 2) / static_cast<double>(n + 1);
    // A lone circle takes angle 0 and sits at the start point.
    const double a2 = n > 1 ? 0.6 / static_cast<double>(n - 1) : 0;

    double t = t0;
    for (long i = 0; i < n; ++i) {
        // Angle 0 lies level with the start point and a quarter turn at the attachment. The second
        // factor climbs from 0.6 to 1.2, so the steps widen: of six circles the second sits at
        // 0.16 radians and the last at 1.35.
        const double angle = (static_cast<double>(i) * a1) * (static_cast<double>(i) * a2 + 0.6);
        float s = std::sin(static_cast<float>(angle));
        float c = std::cos(static_cast<float>(angle));
        // dx and dy are plain distances, so these signs turn the curve towards the side where the
        // attachment lies.
        if (e.x < p.x) s = -s;
        if (e.y > p.y) c = -c;
        const double wobble = i % 2 == 0 ? 0.99 : 1.01;
        const Point centre{p.x + s * dx * wobble, e.y + c * dy * wobble};
        const double half = base + static_cast<double>(i) * range / static_cast<double>(n);

        auto circle =
            makeModelObject<CompositionShapeObject>(&container, static_cast<std::int32_t>(ShapeKind::Circle));
        if (input.target == BubbleTrailTarget::Sheet) circle->setName(circleName(i + 1));
        circle->enableAnimations();
        logIfFailed(TimelineModel::placeNew(*circle, t, t + d), "Snippet");
        fadeInAndOut(*circle, t, d, 0);
        styleTrailShape(*circle, t, dashSize, frameThickness);
        circle->setRect(squareAround(centre, startHalfSize), t);
        circle->setRect(squareAround(centre, half), t + fadeSeconds);
        easeOutEnds(*circle);
        made.push_back(circle);
        // After n steps t is half a second past t0. With no circles the loop never runs, nothing
        // is divided by n, and the cloud starts at t0.
        t += trailSeconds / static_cast<double>(n);
    }

    auto cloud =
        makeModelObject<CompositionShapeObject>(&container, static_cast<std::int32_t>(ShapeKind::Polygon));
    cloud->enableAnimations();
    logIfFailed(TimelineModel::placeNew(*cloud, t, t + d), "Snippet");
    styleTrailShape(*cloud, t, dashSize, frameThickness);
    cloud->setIsBubble(true, t);
    cloud->setRayInset(0.5, t);
    // A callout 400 wide gets 13 corners; one 60 wide would get 2 and is raised to 3. The inner
    // max keeps a negative value out of the unsigned cast.
    cloud->setNumberOfCorners(std::max(fewestCloudCorners, static_cast<std::uint32_t>(std::max(0.0, W / 30))),
                              t);
    // A fifth is added on each side: 400 wide at x 100 becomes 560 wide at x 20.
    cloud->setRect(Rect{{r.origin.x - 0.2 * W, r.origin.y - 0.2 * H}, {1.4 * W, 1.4 * H}}, t);
    fadeInAndOut(*cloud, t, d, 0.01);
    // Read after the fades, so that back() is the last state they leave.
    if (const auto last = std::dynamic_pointer_cast<CompositionShapeState>(
            cloud->states().empty() ? nullptr : cloud->states().back())) {
        last->setDentPhaseFactor(0.05 * d);
        last->setIsBubble(true);
    }
    easeOutEnds(*cloud);
    made.push_back(cloud);

    // The callout keeps the keyframe its inspectors edit and appears with the cloud.
    const StateList states = callout.states();
    // The list is a copy, so states can be removed while it is walked. Keyframes from an earlier
    // run go, and the opacity on the first state is cleared below, before the new fades are set.
    for (std::size_t i = 1; i < states.size(); ++i)
        callout.removeState(states[i]);
    if (!states.empty())
        if (auto first = std::dynamic_pointer_cast<CompositionRectangularState>(states.front()))
            first->setOpacityNumber(std::nullopt);
    logIfFailed(TimelineModel::placeNew(callout, t, t + d), "Snippet");
    fadeInAndOut(callout, t, d, 0.01);

    if (input.target == BubbleTrailTarget::Preview) {
        for (const auto& object : made)
            container.addObjectAndAssignFreeTrackID(object, TrackAssignment::FreeTrack);
        // Drawn on top of its trail, on a track of its own above it: a search for a free track finds
        // the callout's own track first, under the cloud that would hide its text.
        container.removeObject(input.callout.get());
        // Counted after the trail has been added, so that the new track lies above all of it: with
        // 8 tracks the index is 8 and the count becomes 9.
        const auto top = static_cast<std::int32_t>(container.countOfTracks());
        container.increaseNumberOfTracksTo(top + 1);
        input.callout->setContainerTrack(container.objectInTracksAtIndex(static_cast<std::size_t>(top)));
        container.addObjectAndAssignFreeTrackID(input.callout, TrackAssignment::KeepTrack);
    } else {
        for (const auto& object : made)
            callout.addDependentTrack(object);
    }
    return made;
}

} // namespace vtl
