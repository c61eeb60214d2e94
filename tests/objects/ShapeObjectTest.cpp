/*
 * Checks a shape object from its outline to its picture: the vertices, the values kept in
 * keyframes, what archives and copies carry, and the cached image. An outline follows from the
 * kind, a rect and the values at a time; the image is drawn from it, and a hash of the inputs
 * tells whether a cached image still fits. The tests therefore look at paths, at pixels, at the
 * hash or at the count of rasterisations, whichever shows a mistake most directly. Some archives
 * are written by hand in order to leave chosen keys out.
 */
#include "ObjectPictures.h"
#include "ObjectsFixture.h"
#include "StillPipelineChecks.h"
#include "model/support/ArchiveWriter.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "support/TimeMoveKeyForTests.h"

#include <cmath>
#include <functional>
#include <limits>

namespace vtl {
namespace {

using test::archiveOf;
using test::MemoryImageCache;
using test::renderPicture;

class ShapeObjectTest : public test::ObjectsFixture {
protected:
    // Makes a shape that lives from 0 to 10 seconds. The rect is set after the shape has joined
    // the container, so it has the last word on the place at time 0.
    std::shared_ptr<CompositionShapeObject> shape(int32_t kind, Rect rect = Rect(0, 0, 200, 200)) {
        auto object = makeModelObject<CompositionShapeObject>(container(), kind);
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(object);
        object->setRect(rect, 0);
        return object;
    }
    // Takes the first point of each element. A ClosePath adds no corner, and counting it would
    // turn a hexagon's six points into seven.
    static std::vector<Point> vertices(const BezierPath& path) {
        std::vector<Point> points;
        for (const auto& e : path.elements())
            if (e.type != BezierPath::ElementType::ClosePath) points.push_back(e.points[0]);
        return points;
    }
};

// A hundredth on each axis lets expected values be written with two decimals, such as 170.71 for
// 170.7107.
void expectNear(Point found, Point expected, const std::string& what) {
    EXPECT_NEAR(found.x, expected.x, 0.01) << what;
    EXPECT_NEAR(found.y, expected.y, 0.01) << what;
}

// Values set at one time in any order land in one keyframe there, and each is the one drawn: a
// second keyframe at the time would leave the value to whichever a reader meets first.
TEST_F(ShapeObjectTest, ValuesSetAtOneTimeInAnyOrderShareOneKeyframeAndAreAllShown) {
    const RGBAColor grey = RGBAColor::device(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0, 1);
    const Rect frame{{10, 20}, {300, 150}};
    using Setter = std::function<void(CompositionShapeObject&, double)>;
    const Setter opacity = [](CompositionShapeObject& s, double t) { s.setOpacity(0.25f, t); };
    // Setting at an exact time is a separate way in and has to end up in the same keyframe as the
    // other setters.
    const Setter exactOpacity = [](CompositionShapeObject& s, double t) {
        s.setOpacityForExactTime(0.25f, t);
    };
    const Setter rect = [&](CompositionShapeObject& s, double t) { s.setRect(frame, t); };
    const Setter colour = [&](CompositionShapeObject& s, double t) { s.setColor(grey, t); };
    const Setter rotation = [](CompositionShapeObject& s, double t) { s.setRotation(30, t); };
    const Setter thickness = [](CompositionShapeObject& s, double t) { s.setFrameThickness(7, t); };
    struct Case {
        const char* order;
        std::vector<Setter> setters;
    };
    // The text is more than a label: the checks below search it for words, so it has to name each
    // setter in its list. A word left out would skip that check without a failure.
    const Case cases[] = {
        {"opacity, rect, colour", {opacity, rect, colour}},
        {"colour, opacity, rect", {colour, opacity, rect}},
        {"rect, rotation, thickness, colour", {rect, rotation, thickness, colour}},
        {"exact opacity, colour, rect", {exactOpacity, colour, rect}},
    };
    // Time 0 is the start of the object, and 2 is the middle of its four seconds.
    for (const double t : {0.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.order) + " at " + std::to_string(t));
            auto object = makeModelObject<CompositionShapeObject>(container(), 0);
            object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 4);
            container()->addObject(object);
            object->enableAnimations();
            // The opacity at the end differs from the 0.25 set at t, so a value taken from there
            // would fail. Time 4 is also far from both tested times, so it does not disturb the
            // count of keyframes.
            object->setOpacity(1, 4);
            for (const Setter& set : c.setters)
                set(*object, t);
            std::size_t atTime = 0;
            // Times are compared within the tolerance, so two keyframes a hair apart count as two
            // and fail the test instead of passing as different times.
            for (const auto& state : object->states())
                atTime += std::fabs(state->time() - t) < stateTimeTolerance ? 1 : 0;
            EXPECT_EQ(atTime, 1u);
            // A plain search for part of the text, so the case with the exact opacity is checked
            // for opacity as well.
            const auto sets = [&](const char* what) {
                return std::string(c.order).find(what) != std::string::npos;
            };
            if (sets("opacity")) {
                EXPECT_FLOAT_EQ(object->opacityForTime(t), 0.25f);
            }
            if (sets("rect")) {
                EXPECT_EQ(object->rectForTime(t), frame);
            }
            if (sets("colour")) {
                EXPECT_EQ(object->colorForTime(t), grey);
            }
            if (sets("rotation")) {
                EXPECT_FLOAT_EQ(object->rotationForTime(t), 30);
            }
            if (sets("thickness")) {
                EXPECT_FLOAT_EQ(object->frameThicknessForTime(t), 7);
            }
            // The next case starts without the shape of this one in the container.
            container()->removeObject(object.get());
        }
    }
}

TEST_F(ShapeObjectTest, PolygonAndStarVertices) {
    auto hexagon = shape(2);
    // With the default six corners in a 200 by 200 rect the centre is (100, 100) and the radius
    // 100, so the first corner is at 100 + 100 * sin 45 = 170.71 on both axes.
    const std::vector<Point> six = vertices(hexagon->pathInRect(Rect(0, 0, 200, 200), 0));
    ASSERT_EQ(six.size(), 6u);
    expectNear(six[0], {170.71, 170.71}, "first corner at 45 degrees");
    for (size_t i = 0; i < six.size(); ++i) {
        // With x passed before y, the angle is measured from the vertical axis towards the
        // horizontal one, the same way the corners are laid out.
        const double angle = std::atan2(six[i].x - 100, six[i].y - 100) * 180 / M_PI;
        // The remainder folds whole turns away: corner 5 is expected at 345 degrees while atan2
        // gives -15, and the difference of -360 becomes 0.
        EXPECT_NEAR(std::remainder(angle - (45 + 60.0 * i), 360), 0, 1e-3) << i;
        EXPECT_NEAR(std::hypot(six[i].x - 100, six[i].y - 100), 100, 1e-3) << i;
    }

    auto star = shape(2, Rect(0, 0, 300, 150));
    star->setNumberOfCorners(5, 0);
    star->setIsStar(true, 0);
    star->setRayInset(0.5, 0);
    const std::vector<Point> ten = vertices(star->pathInRect(Rect(0, 0, 300, 150), 0));
    ASSERT_EQ(ten.size(), 10u);
    // Ten vertices lie 36 degrees apart, inner and outer in turn, starting with an inner one. The
    // outer ones use the half axes of the rect, 150 and 75; the inner ones are 25 shorter on both.
    // Vertex 0 at 45 degrees is (238.39, 110.36), and vertex 1 at 81 degrees is (298.15, 86.73).
    for (size_t i = 0; i < ten.size(); ++i) {
        const bool outer = i % 2 == 1;
        const double a = i == 0 ? M_PI / 4 : i * (2 * M_PI / 10) + M_PI / 4;
        const double rx = outer ? 150 : 125, ry = outer ? 75 : 50;
        expectNear(ten[i], {150 + rx * std::sin(a), 75 + ry * std::cos(a)},
                   "star vertex " + std::to_string(i));
    }

    // An inset this large would make the inner radius negative and throw the inner vertices to the
    // far side. Held at 0, they fall on the centre of the rect, (150, 75).
    star->setRayInset(9, 0);
    EXPECT_EQ(vertices(star->pathInRect(Rect(0, 0, 300, 150), 0))[0], (Point{150, 75}))
        << "inner radius clamped at 0";
}

TEST_F(ShapeObjectTest, OutlinesOfTheKinds) {
    // The rect runs from 10 to 100 across and from 20 to 80 up. The arrow's head begins halfway,
    // at x 55, and has its tip at (100, 50); the shaft takes the middle third of the height, from
    // 40 to 60.
    const Rect r(10, 20, 90, 60);
    const std::vector<Point> arrow = vertices(shape(0)->pathInRect(r, 0));
    const std::vector<Point> expected{{55, 20}, {100, 50}, {55, 80}, {55, 60}, {10, 60}, {10, 40}, {55, 40}};
    ASSERT_EQ(arrow.size(), expected.size());
    for (size_t i = 0; i < arrow.size(); ++i)
        expectNear(arrow[i], expected[i], "arrow " + std::to_string(i));

    EXPECT_EQ(shape(4)->pathInRect(r, 0).bounds(), shape(1)->pathInRect(r, 0).bounds())
        << "kind 4 is an oval";
    // Kind 4 has the bounds of kind 1 but keeps its own number and is not rewritten as 1.
    EXPECT_EQ(shape(4)->shapeKind(), 4);
    EXPECT_EQ(shape(5)->pathInRect(r, 0).bounds(), r);
    // A number without an outline gives an empty path, not some default shape.
    EXPECT_TRUE(shape(9)->pathInRect(r, 0).isEmpty());

    // Counts from a damaged document: nothing below two corners, and drawing is bounded.
    auto polygon = shape(2);
    polygon->setNumberOfCorners(1, 0);
    EXPECT_TRUE(polygon->pathInRect(r, 0).isEmpty());
    EXPECT_TRUE(polygon->ciImageAtTime(0, nullptr).isNull());
    // Without the limit this count would ask for four thousand million vertices. It is still set
    // when the bubble is drawn below, so that outline has to cope with it too.
    polygon->setNumberOfCorners(4000000000u, 0);
    EXPECT_EQ(vertices(polygon->pathInRect(r, 0)).size(), CompositionShapeObject::maximumDrawnCorners);
    polygon->setIsBubble(true, 0);
    EXPECT_FALSE(polygon->pathInRect(r, 0).isEmpty());
}

TEST_F(ShapeObjectTest, DefaultsAndPanelsFollowTheKind) {
    // Kind 7 has no name of its own and gets an empty one, yet it has the join panel. Of these
    // kinds only the ovals, 1 and 4, go without it.
    const struct {
        int32_t kind;
        const char* name;
        bool polygonPane;
        bool joinPane;
    } cases[] = {{0, "Arrow", false, true},     {1, "Circle", false, false}, {2, "Polygon", true, true},
                 {3, "Rectangle", false, true}, {4, "Circle", false, false}, {7, "", false, true}};
    for (const auto& c : cases) {
        auto object = shape(c.kind);
        const auto& panes = object->propertyNames();
        // Gives the place of a panel, or the length of the list if it is missing. That is why the
        // join panel is looked for with less-than, while the polygon panel has to be at 4 exactly.
        auto index = [&](const char* pane) {
            return std::find(panes.begin(), panes.end(), pane) - panes.begin();
        };
        EXPECT_EQ(object->name(), c.name) << c.kind;
        EXPECT_EQ(index("PolygonShapePropertiesView.nib") == 4, c.polygonPane) << c.kind;
        EXPECT_EQ(index("ShapeLineJoinStyle.nib") < static_cast<long>(panes.size()), c.joinPane) << c.kind;
        EXPECT_EQ(panes.back(), "DependentObjectPropertiesView.nib");
        // The values from here on are the same for all the kinds in the table, corners included,
        // although only a polygon has a panel for them.
        EXPECT_EQ(object->numberOfCornersAtTime(0), 6);
        EXPECT_TRUE(object->isFilledForTime(0));
        EXPECT_TRUE(object->drawsShadowAtTime(0));
        EXPECT_FLOAT_EQ(object->shadowOpacityForTime(0), 0.5f);
        EXPECT_EQ(object->shadowColorForTime(0), RGBAColor::device(0, 0, 0, 0.75));
        EXPECT_EQ(object->lineJoinStyle(), 0u);
        EXPECT_FALSE(object->isDashed());
    }
}

TEST_F(ShapeObjectTest, SettersWithAnimation) {
    auto object = shape(2);
    object->enableAnimations();
    object->setRayInset(0.8, 4);
    object->setColor(RGBAColor::device(1, 0, 0), 4);
    auto none = std::dynamic_pointer_cast<CompositionShapeState>(object->noneAnimationState());
    EXPECT_DOUBLE_EQ(none->rayInset(), 0.8) << "the ray inset also lands in the none state";
    EXPECT_NE(none->color(), RGBAColor::device(1, 0, 0)) << "the colour does not";
    EXPECT_EQ(object->colorForTime(4), RGBAColor::device(1, 0, 0));
    // Both edits were made at time 4 and share a keyframe, so the factor has to stay 0 before that
    // time as well as after it.
    for (double t : {0.0, 3.0, 9.0})
        EXPECT_EQ(object->dashPhaseFactorForTime(t), 0.0) << "fewer than two keyframes";
}

TEST_F(ShapeObjectTest, ArchiveRoundTripsByteEqual) {
    auto object = shape(2, Rect(5, 6, 70, 80));
    // These settings differ from a new shape's where it matters, such as join 2 against 0, so a
    // value lost in the archive shows after reading.
    object->setFillsAround(true);
    object->setIsDashed(true);
    object->setDashSize(12);
    object->setLineJoinStyle(2);
    object->setUsesSpecialAlphaGradient(true);
    const PlistBytes bytes = archiveOf(document.objectsContainer());
    auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Equal bytes also cover what the getters below do not ask for, such as the states and the
    // times.
    EXPECT_EQ(archiveOf(*decoded), bytes) << "re-archived byte for byte";
    ASSERT_EQ((*decoded)->objects().size(), 1u);
    auto copy = std::dynamic_pointer_cast<CompositionShapeObject>((*decoded)->objects()[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shapeKind(), 2);
    EXPECT_TRUE(copy->fillsAround() && copy->isDashed() && copy->usesSpecialAlphaGradient());
    EXPECT_EQ(copy->dashSize(), 12);
    EXPECT_EQ(copy->lineJoinStyle(), 2u);
    EXPECT_EQ(copy->rectForTime(0), Rect(5, 6, 70, 80));
}

TEST_F(ShapeObjectTest, OldDocumentsGetTheLineJoinPanelAndRoundJoins) {
    // The join panel goes right after the polygon panel, to slot 5, and otherwise to slot 4. A
    // list too short for that, like the two panes of kind 3, gets it at the end. The ovals get
    // none.
    const struct {
        int32_t kind;
        std::vector<std::string> panes;
        long expectedIndex; // -1: no panel
    } cases[] = {
        {2, {"A", "B", "C", "D", "PolygonShapePropertiesView.nib", "E", "F"}, 5},
        {0, {"A", "B", "C", "D", "E", "F"}, 4},
        {3, {"A", "B"}, 2},
        {1, {"A", "B", "C", "D", "E"}, -1},
        {4, {"A", "B", "C", "D", "E"}, -1},
    };
    for (const auto& c : cases) {
        // Written key by key, the archive has neither the join style nor its panel, which a shape
        // saved today would bring along.
        auto writer =
            std::make_shared<test::ArchiveWriter>("CompositionShapeObject", [&](KeyedArchiver& coder) {
                coder.encodeDouble("startTime", 0);
                coder.encodeDouble("endTime", 5);
                ArchivedArray names;
                for (const auto& pane : c.panes)
                    names.push_back(ArchivedValue(pane));
                coder.encodeObject("propertyNames", ArchivedValue(names));
                coder.encodeInt32("key_shapeKind", c.kind);
            });
        auto decoded = KeyedUnarchiver::unarchive<CompositionShapeObject>(archiveOf(writer));
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        const auto& panes = (*decoded)->propertyNames();
        const long at = std::find(panes.begin(), panes.end(), "ShapeLineJoinStyle.nib") - panes.begin();
        // A missing panel is found at the length of the list; that becomes -1 here to match the
        // table.
        EXPECT_EQ(at == static_cast<long>(panes.size()) ? -1 : at, c.expectedIndex) << c.kind;
        // A new shape starts with join 0, so a 1 shows that the missing key was handled on reading
        // and not left at the default.
        EXPECT_EQ((*decoded)->lineJoinStyle(), 1u) << "a missing join reads as round";
    }
}

// A shape read from a document gets a new shape's defaults only where its archive lacks the
// none-animation state or the name; what the archive holds is what it shows.
TEST_F(ShapeObjectTest, AShapeReadWithoutItsStateOrNameHasANewShapesDefaults) {
    // Nine corners, where a new shape has six, tell a state that was read from one that was filled
    // in.
    auto state = makeModelObject<CompositionShapeState>(nullptr);
    state->setNumberOfCorners(9);
    state->setColor(RGBAColor::device(1, 0, 0));
    state->setRect(Rect(1, 2, 30, 40));
    // The expected defaults are taken from a real new shape and not from constants, so this test
    // follows if they change.
    const auto fresh = makeModelObject<CompositionShapeObject>(nullptr);
    const struct {
        const char* what;
        // With nullState the key is written but holds nothing. It is present in the archive and
        // still has to count as missing, so the defaults apply.
        bool writesState, writesName, nullState;
    } cases[] = {
        {"both", true, true, false},
        {"the state only", true, false, false},
        {"the name only", false, true, false},
        {"neither", false, false, false},
        {"a state written as nothing and the name", false, true, true},
    };
    for (const auto& c : cases) {
        auto writer =
            std::make_shared<test::ArchiveWriter>("CompositionShapeObject", [&](KeyedArchiver& coder) {
                if (c.writesName) coder.encodeString("name", "Mine");
                coder.encodeDouble("startTime", 0);
                coder.encodeDouble("endTime", 5);
                if (c.writesState) coder.encodeObject("noneAnimationState", ArchivedValue(state));
                if (c.nullState) coder.encodeObject("noneAnimationState", ArchivedValue());
                coder.encodeInt32("key_shapeKind", 3);
            });
        auto decoded = KeyedUnarchiver::unarchive<CompositionShapeObject>(archiveOf(writer));
        ASSERT_TRUE(decoded.ok()) << c.what << ": " << decoded.error();
        const auto& read = *decoded;
        ASSERT_NE(read->noneAnimationState(), nullptr) << c.what;
        EXPECT_EQ(read->name(), c.writesName ? "Mine" : fresh->name()) << c.what;
        if (c.writesState) {
            EXPECT_EQ(read->numberOfCornersAtTime(0), 9) << c.what;
            EXPECT_EQ(read->colorForTime(0), RGBAColor::device(1, 0, 0)) << c.what;
            EXPECT_EQ(read->rectForTime(0), Rect(1, 2, 30, 40)) << c.what;
        } else {
            EXPECT_EQ(read->numberOfCornersAtTime(0), fresh->numberOfCornersAtTime(0)) << c.what;
            EXPECT_EQ(read->colorForTime(0), fresh->colorForTime(0)) << c.what;
            EXPECT_EQ(read->rectForTime(0), fresh->rectForTime(0)) << c.what;
            EXPECT_EQ(read->shadowColorForTime(0), fresh->shadowColorForTime(0)) << c.what;
            EXPECT_EQ(read->drawsShadowAtTime(0), fresh->drawsShadowAtTime(0)) << c.what;
            EXPECT_FLOAT_EQ(read->shadowOpacityForTime(0), fresh->shadowOpacityForTime(0)) << c.what;
        }
        // The state has to point back at the object just read, whether it came out of the archive
        // or was made during reading.
        EXPECT_EQ(read->noneAnimationState()->baseObject(), read.get()) << c.what;
        EXPECT_EQ(read->shapeKind(), 3) << c.what;
    }
}

TEST_F(ShapeObjectTest, UndoableKeys) {
    auto object = shape(2);
    settle();
    auto check = roundTrip();
    // The first four edits set values without a time, the others set values for time 0, so both
    // ways of storing go through undo. Corners go from 6 to 8 and the join from 0 to 1, so there
    // is a change to take back.
    check.check("fillsAround", [&] { object->setFillsAround(true); });
    check.check("isDashed", [&] { object->setIsDashed(true); });
    check.check("dashSize", [&] { object->setDashSize(7.5f); });
    check.check("lineJoinStyle", [&] { object->setLineJoinStyle(1); });
    check.check("colour", [&] { object->setColor(RGBAColor::device(0, 1, 0), 0); });
    check.check("corners", [&] { object->setNumberOfCorners(8, 0); });
    check.check("star", [&] { object->setIsStar(true, 0); });
    check.check("ray inset", [&] { object->setRayInset(0.25, 0); });
}

TEST_F(ShapeObjectTest, CopiesKeepTheDash) {
    auto object = shape(3);
    object->setIsDashed(true);
    object->setDashSize(9);
    object->setLineJoinStyle(2);
    object->setFillsAround(true);
    auto copy = std::dynamic_pointer_cast<CompositionShapeObject>(object->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isDashed());
    EXPECT_EQ(copy->dashSize(), 9);
    EXPECT_EQ(copy->lineJoinStyle(), 2u);
    EXPECT_TRUE(copy->fillsAround());
    // The hash takes in the values listed in EveryInputChangesTheKey, so equal hashes compare far
    // more of the copy than the four getters above.
    EXPECT_EQ(copy->shapeImageCacheHashForTime(0), object->shapeImageCacheHashForTime(0));
}

TEST_F(ShapeObjectTest, OneRasterisationPerKey) {
    auto object = shape(2, Rect(100, 100, 200, 150));
    // The cache is handed over as the renderer of the request, and the object keeps its pictures
    // there.
    MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    CIImage first = object->createImageAtTime(request);
    ASSERT_FALSE(first.isNull());
    // The test asks for the same image and not just an equal one, since a redrawn picture would
    // have equal pixels too.
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(object->createImageAtTime(request).isSameImage(first));
    EXPECT_EQ(object->rasterisationCount(), 1u);

    request.purpose = ImagePurpose::Export;
    object->createImageAtTime(request);
    EXPECT_TRUE(cache.has(object.get(), "exportImage"));
    EXPECT_EQ(object->rasterisationCount(), 2u) << "export keeps its own picture";
    request.purpose = ImagePurpose::Preview;

    // Nothing in the key has changed, so only this call makes the shape draw afresh. The first
    // request raises the count from 2 to 3, and the second finds the new picture in the cache.
    object->invalidateCachedImage();
    object->createImageAtTime(request);
    object->createImageAtTime(request);
    EXPECT_EQ(object->rasterisationCount(), 3u) << "the one-shot flag bypasses the cache once";
}

TEST_F(ShapeObjectTest, PictureComesThroughThePipelineAndItsShadowIsReused) {
    auto object = shape(2, Rect(20, 10, 120, 80));
    // The outline is stroked into the picture: the list holds no frame image besides.
    object->setDrawsFrame(true, 0);
    object->setFrameThickness(3, 0);
    // The helper gets a way to read the count of rasterisations and an edit that makes the picture
    // out of date. Colour serves for that because it is part of the key; a shadow setting would
    // not.
    test::expectPictureThroughPipelineAndShadowReused(
        *object, {[&] { return object->rasterisationCount(); },
                  [&] { object->setColor(RGBAColor::device(0.9, 0.1, 0.1), 0); }, 2});
}

TEST_F(ShapeObjectTest, EveryInputChangesTheKey) {
    // Values that go into the picture or its key. One missing from the key would leave the old
    // picture in use after an edit, so a new property that is drawn needs an entry here.
    const std::vector<std::pair<const char*, std::function<void(CompositionShapeObject&)>>> changes{
        {"kind", [](auto& s) { s.setShapeKind(3); }},
        {"fills around", [](auto& s) { s.setFillsAround(true); }},
        {"filled", [](auto& s) { s.setFilled(false, 0); }},
        {"star", [](auto& s) { s.setIsStar(true, 0); }},
        {"bubble", [](auto& s) { s.setIsBubble(true, 0); }},
        {"ray inset", [](auto& s) { s.setRayInset(0.6, 0); }},
        {"draws frame", [](auto& s) { s.setDrawsFrame(true, 0); }},
        {"corners", [](auto& s) { s.setNumberOfCorners(7, 0); }},
        {"width", [](auto& s) { s.setRect(Rect(0, 0, 201, 200), 0); }},
        {"x", [](auto& s) { s.setRect(Rect(1, 0, 200, 200), 0); }},
        {"join", [](auto& s) { s.setLineJoinStyle(2); }},
        {"rotation", [](auto& s) { s.setRotation(10, 0); }},
        {"colour", [](auto& s) { s.setColor(RGBAColor::device(0.1, 0.2, 0.3), 0); }},
        {"frame colour", [](auto& s) { s.setFrameColor(RGBAColor::device(0, 0, 1), 0); }},
        {"frame thickness", [](auto& s) { s.setFrameThickness(2, 0); }},
        {"dashed", [](auto& s) { s.setIsDashed(true); }},
        {"dash size", [](auto& s) { s.setDashSize(4); }},
    };
    for (const auto& [what, change] : changes) {
        // A new shape for each change, so that the hash can differ only because of that one. It
        // starts at the origin with a size of 200 by 200, so width 201 and x 1 are steps of a
        // single unit.
        auto object = shape(2);
        const uint64_t before = object->shapeImageCacheHashForTime(0);
        change(*object);
        EXPECT_NE(object->shapeImageCacheHashForTime(0), before) << what;
        // The stamp has to be the same number as the cache key, or the two could disagree on
        // whether a picture is out of date.
        EXPECT_EQ(object->pictureStampAtTime({}), object->shapeImageCacheHashForTime(0));
    }
    // A shadow change leaves the picture's key alone.
    auto object = shape(2);
    const uint64_t before = object->shapeImageCacheHashForTime(0);
    object->setShadowRadius(20, 0);
    EXPECT_EQ(object->shapeImageCacheHashForTime(0), before);
}

TEST_F(ShapeObjectTest, FillAroundWithDashes) {
    container()->setCanvasSize(Size{200, 100});
    // The shape covers x 50 to 150 and y 25 to 75 of a canvas 200 by 100, which leaves room on all
    // sides for the fill around it.
    auto object = shape(3, Rect(50, 25, 100, 50));
    object->setFillsAround(true);
    object->setColor(RGBAColor::device(0, 0, 1), 0);
    object->setDrawsFrame(true, 0);
    object->setFrameThickness(3, 0);
    object->setFrameColor(RGBAColor::device(1, 0, 0), 0);
    object->setIsDashed(true);
    object->setDashSize(10);
    const test::Rendered pixels = renderPicture(object->ciImageAtTime(0, nullptr));
    ASSERT_FALSE(pixels.bytes.empty());
    // The bytes of a pixel come as blue, green, red and alpha, so opaque blue reads 255, 0, 0,
    // 255.
    EXPECT_EQ(pixels.at(10, 10), (std::array<int, 4>{255, 0, 0, 255})) << "outside the shape: filled";
    EXPECT_EQ(pixels.alpha(100, 50), 0) << "inside the shape: clear";
    // Along the bottom edge of the outline: red dashes with gaps between.
    int red = 0, gaps = 0;
    // Row 24 lies just outside the edge at y 25 but still under the outline, so a gap between
    // dashes shows the blue fill. Columns 60 to 139 stay clear of the corners at x 50 and 150.
    for (int x = 60; x < 140; ++x) {
        const auto p = pixels.at(x, 24);
        // Index 2 is red and index 0 is blue. Blended pixels at the ends of a dash may count as
        // neither, so the limits below are well under the 80 pixels looked at.
        if (p[2] > 200 && p[0] < 60)
            ++red;
        else if (p[0] > 200)
            ++gaps;
    }
    EXPECT_GT(red, 20);
    EXPECT_GT(gaps, 10);

    // Dashes too short to draw stroke solid; values that are not finite draw nothing.
    object->setDashSize(0.001f);
    const test::Rendered solid = renderPicture(object->ciImageAtTime(0, nullptr));
    for (int x = 60; x < 140; ++x)
        EXPECT_GT(solid.at(x, 24)[2], 200) << x;
    // The rect and the canvas are both made unusable, since a shape that fills around itself
    // depends on the canvas size as well as on its own.
    object->setRect(Rect(50, 25, std::numeric_limits<double>::quiet_NaN(), 50), 0);
    container()->setCanvasSize(Size{std::numeric_limits<double>::infinity(), 100});
    EXPECT_TRUE(object->ciImageAtTime(0, nullptr).isNull());
}

TEST_F(ShapeObjectTest, PictureIsInObjectSpace) {
    container()->setCanvasSize(Size{300, 200});
    auto object = shape(3, Rect(40, 30, 20, 10));
    ObjectImageRequest request;
    CIImage picture = object->createImageAtTime(request);
    // In the object's own space (5, 5) is inside the 20 by 10 shape and x 25 is past its width. On
    // the canvas the shape starts at (40, 30), so a picture left in canvas coordinates would be
    // clear at (5, 5).
    const test::Rendered pixels = renderPicture(picture);
    EXPECT_EQ(pixels.alpha(5, 5), 255) << "the rect's origin moved to (0, 0)";
    EXPECT_EQ(pixels.alpha(25, 5), 0);
    // The canvas picture covers the shape and its antialiased edge inside the canvas, not the
    // whole canvas: a small shape costs a small picture.
    const Rect covered = shape(3, Rect(100, 50, 40, 30))->ciImageAtTime(0, nullptr).extent();
    // One pixel is added on each side for the edge: the origin goes from (100, 50) to (99, 49),
    // and 40 by 30 becomes 42 by 32.
    EXPECT_TRUE(covered == Rect(99, 49, 42, 32)) << covered.minX() << " " << covered.width();
    // Starting at x -500 and 40 wide, the shape ends at -460, so nothing of it is left inside the
    // canvas.
    EXPECT_TRUE(shape(3, Rect(-500, 0, 40, 30))->ciImageAtTime(0, nullptr).isEmpty()) << "off the canvas";
    // No size in pixels follows from a factor that is zero, negative, not a number or infinite, so
    // the request has to end in a null image.
    for (double factor : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        request.xFactor = factor;
        EXPECT_TRUE(object->createImageAtTime(request).isNull()) << factor;
    }
}

} // namespace
} // namespace vtl
