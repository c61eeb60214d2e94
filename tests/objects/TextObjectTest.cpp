/*
 * Tests text objects end to end: their defaults, sizing, typed-in progress, pictures, caching,
 * archive and undo. The fixture installs one preset as the default style before a test body runs,
 * and objects made in the test pick it up, so a test that alters the look first asks for a style
 * of the object's own. Pictures are rendered and read back as pixels, with y running up, and rows
 * of ink are compared with the expected layout. Reuse is judged by the rasterisation count, by
 * image identity and by the picture's stamp. The last test leaves the objects out and calls the
 * layout functions directly with a very long string.
 */
#include "ObjectPictures.h"
#include "ObjectsFixture.h"
#include "StillPipelineChecks.h"
#include "model/CompositionTextState.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextPicture.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/imaging/FilterRegistry.h"
#include "support/TimeMoveKeyForTests.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace vtl {
namespace {

using test::archiveOf;
using test::MemoryImageCache;
using test::renderPicture;

// The default style provider is static, so it outlives a fixture. The constructor sets it before
// the test makes its objects and the destructor clears it, so a later test cannot pick up this
// preset.
class TextObjectTest : public test::ObjectsFixture {
protected:
    TextObjectTest() {
        preset_ = makeModelObject<TextVisualization>();
        preset_->setName("Test preset");
        preset_->vistrelOwn = true;
        preset_->setFont(ArchivedFont{"DejaVu Sans", 40});
        // The lambda captures its own shared pointer, not the fixture, so the provider stays valid
        // whatever the order of destruction.
        CompositionTextObject::setDefaultStyleProvider([preset = preset_] { return preset; });
    }
    ~TextObjectTest() override { CompositionTextObject::setDefaultStyleProvider(nullptr); }

    // The lifetime of 0 to 10 seconds is what the typed-in tests count on: they expect the whole
    // text to show from second 5 on.
    std::shared_ptr<CompositionTextObject> text(const std::string& content = "Hello") {
        auto object = makeModelObject<CompositionTextObject>(container());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        container()->addObject(object);
        object->setText(content);
        return object;
    }
    // An anonymous style of the object's own, for changing the look in one test.
    std::shared_ptr<TextVisualization> ownStyle(CompositionTextObject& object) {
        // The switch has to come before the style is read. Until then the object's style is
        // preset_ itself, and a change to it would reach the other objects that share the preset.
        object.setUsesPreset(false);
        return object.textVisualizationStyle();
    }

    std::shared_ptr<TextVisualization> preset_;
};

// Rows of the picture (image space, y up) that hold pixels matching the test.
std::pair<int, int> inkRows(const test::Rendered& pixels,
                            const std::function<bool(std::array<int, 4>)>& ink) {
    // Rows are scanned upwards, so the first hit fixes the low row and later hits move the high
    // one: ink in rows 5 to 9 gives {5, 9}. A picture without a matching pixel gives {-1, -1},
    // which fails even a lower bound of 0.
    int low = -1, high = -1;
    for (int y = pixels.region.y; y < pixels.region.maxY(); ++y)
        for (int x = pixels.region.x; x < pixels.region.maxX(); ++x)
            if (ink(pixels.at(x, y))) {
                if (low < 0) low = y;
                high = y;
                // One hit settles the row, so the rest of its columns are skipped.
                break;
            }
    return {low, high};
}

TEST_F(TextObjectTest, NewObjectsTakeTheDefaults) {
    auto object = makeModelObject<CompositionTextObject>(container());
    EXPECT_EQ(object->text(), "New Text");
    EXPECT_EQ(object->name(), "New Text");
    EXPECT_EQ(object->textVisualizationStyle(), preset_);
    EXPECT_TRUE(object->autoResizeMode());
    // With auto-resize on from the start, a new object already has the size its default text
    // needs.
    EXPECT_EQ(object->rectForTime(0).size, object->requiredSize());
    EXPECT_EQ(object->propertyNames().at(4), "TextPropertiesView.nib");
    EXPECT_TRUE(std::dynamic_pointer_cast<CompositionTextState>(object->noneAnimationState()));
}

TEST_F(TextObjectTest, TextAndName) {
    auto object = text("Title");
    // A name equal to the text counts as not chosen by the user, so the next setText renames the
    // object, using the first line alone. Once the name differs from the text, as "Kept" does,
    // later texts leave it as it is.
    object->setName("Title");
    object->setText("First line\nsecond line");
    EXPECT_EQ(object->name(), "First line");
    object->setText("");
    // An empty text is stored as a single space, so the object is never left without a character
    // here.
    EXPECT_EQ(object->text(), " ");
    object->setName("Kept");
    object->setText("Other");
    EXPECT_EQ(object->name(), "Kept");
}

TEST_F(TextObjectTest, AutoResizeAndTheRequiredSize) {
    auto object = text("Some text");
    const Size required = object->requiredSize();
    EXPECT_GT(required.width, 2 * 10.0);
    EXPECT_GT(text("One\nTwo\nThree")->requiredSize().height - 20, 2.5 * (required.height - 20))
        << "every line";
    object->setText("Some longer text");
    EXPECT_GT(object->rectForTime(0).size.width, required.width) << "the rect follows the text";
    // Moving the rect while keeping exactly the required size leaves auto-resize on. A size that
    // differs, such as 100 by 30, counts as the user's own choice and turns it off.
    object->setRect(Rect(5, 5, object->requiredSize().width, object->requiredSize().height), 0);
    EXPECT_TRUE(object->autoResizeMode());
    object->setRect(Rect(5, 5, 100, 30), 0);
    EXPECT_FALSE(object->autoResizeMode());

    // Kept inside the canvas (1280 × 720) when it grows at the right edge; a size wider than the
    // canvas keeps the position worked out from the centre.
    const struct {
        Rect rect;
        Size size;
        // The new rect keeps the old centre and is then pushed inside the canvas. In the first
        // case the centre is 1225, so x would be 1225 - 100 = 1125 and the right edge 1325; it is
        // moved back to 1280 - 200 = 1080. In the second, 5 - 40 = -35 becomes 0. The third fits
        // at 125 - 40 = 85. The fourth is wider than the canvas and stays at 1225 - 700 = 525.
        double expectedX;
    } cases[] = {{Rect(1200, 10, 50, 40), Size{200, 40}, 1080},
                 {Rect(-20, 10, 50, 40), Size{80, 40}, 0},
                 {Rect(100, 10, 50, 40), Size{80, 40}, 85},
                 {Rect(1200, 10, 50, 40), Size{1400, 40}, 525}};
    for (const auto& c : cases) {
        // A fresh state for each case keeps one result from becoming the next case's starting
        // rect.
        CompositionTextState state(object.get());
        state.setRect(c.rect);
        object->resizeState(state, c.size);
        EXPECT_DOUBLE_EQ(state.rect().origin.x, c.expectedX) << c.rect.origin.x << " " << c.size.width;
        EXPECT_EQ(state.rect().size, c.size);
    }
}

TEST_F(TextObjectTest, StyleStandsInForFrameAndCorners) {
    auto object = text();
    object->setAutoResizeMode(false);
    object->setRect(Rect(0, 0, 100, 30), 0);
    auto style = ownStyle(*object);
    style->state()->setCornerRadius(40);
    style->state()->setDrawsFrame(true);
    style->state()->setFrameThickness(3);
    // The radius of 40 set on the style is cut to half the shorter side: 30 / 2 = 15.
    EXPECT_FLOAT_EQ(object->cornerRadiusForTime(0), 15);
    EXPECT_TRUE(object->drawsFrameAtTime(0));
    EXPECT_FLOAT_EQ(object->frameThicknessForTime(0), 3);
    EXPECT_EQ(object->frameImageSizeAtTime(0, 1, 1), (Size{100, 30}));
}

TEST_F(TextObjectTest, ScalingFactors) {
    auto object = text();
    // Factors have a floor of 0.1. NaN must end there too, although it compares false with any
    // number and so can slip through a plain range check.
    object->setYScalingFactor(0.05, 0);
    EXPECT_DOUBLE_EQ(object->yScalingFactorForTime(0), 0.1);
    object->setXScalingFactor(std::nan(""), 0);
    EXPECT_DOUBLE_EQ(object->xScalingFactorForTime(0), 0.1);

    auto animated = text();
    animated->enableAnimations();
    animated->setYScalingFactor(2, 6);
    auto state = keyframeAt(*animated, 6);
    ASSERT_NE(state, nullptr) << "a new keyframe at a time without one";
    EXPECT_DOUBLE_EQ(state->yScalingFactor(), 2);
    // The ratio is the y factor over the x factor at the same time, so changing y alone changes
    // it.
    EXPECT_DOUBLE_EQ(animated->ratioForTime(6), 2 / animated->xScalingFactorForTime(6));
}

TEST_F(TextObjectTest, AppearModeProgress) {
    // Mode 1 types the text in. In a lifetime of ten seconds the ten letters are complete after
    // five, so 2.5 seconds in shows 10 × 2.5 / 5 = 5. Time counts from the object's start: in the
    // lifetime 2 to 12, time 4.5 is also 2.5 seconds in. Before the start the count is 0 and later
    // it stays at 10. A lifetime of zero length shows the whole text, even at an earlier time, so
    // the progress must not divide by the duration unchecked.
    auto object = text("abcdefghij");
    auto style = ownStyle(*object);
    style->setAppearMode(1);
    const struct {
        double start, end, time;
        size_t units;
    } cases[] = {{0, 10, 0, 0},  {0, 10, -1, 0},  {0, 10, 2.5, 5}, {0, 10, 5, 10},
                 {0, 10, 9, 10}, {2, 12, 4.5, 5}, {3, 3, 3, 10},   {3, 3, 1, 10}};
    for (const auto& c : cases) {
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), c.start, c.end);
        EXPECT_EQ(object->visibleTextUnitsAtTime(c.time), c.units)
            << c.start << "-" << c.end << " at " << c.time;
    }
    // Mode 2 still shows nothing at second 5, where mode 1 is already complete. Mode 0 ignores the
    // time and shows the whole text, even before the start.
    style->setAppearMode(2);
    EXPECT_EQ(object->visibleTextUnitsAtTime(5), 0u);
    style->setAppearMode(0);
    EXPECT_EQ(object->visibleTextUnitsAtTime(-5), 10u);

    // UTF-16 units, a surrogate pair never split.
    const std::string emoji = "a\xF0\x9F\x98\x80"
                              "b";
    // The units are one for "a", two for the emoji and one for "b". A prefix of 2 would end inside
    // the pair, so it falls back to "a"; a prefix of 3 takes the pair whole. The literal is in two
    // pieces because "b" is a hex digit and would otherwise be read as part of the \x80 escape.
    EXPECT_EQ(utf16Length(emoji), 4u);
    EXPECT_EQ(utf16Prefix(emoji, 2), "a");
    EXPECT_EQ(utf16Prefix(emoji, 3), "a\xF0\x9F\x98\x80");
}

TEST_F(TextObjectTest, VerticalAlignmentAndShadow) {
    auto object = text("Xx");
    object->setAutoResizeMode(false);
    object->setRect(Rect(0, 0, 300, 240), 0);
    auto style = ownStyle(*object);
    style->setColor(ArchivedColor{1, 1, 1, 1, ArchivedColor::deviceRgb});
    auto white = [](std::array<int, 4> p) { return p[3] > 128 && p[2] > 200; };
    const struct {
        int32_t alignment;
        int lowAtLeast, highAtMost;
    } cases[] = {{0, 150, 240}, {1, 80, 160}, {2, 0, 90}};
    for (const auto& c : cases) {
        style->setVerticalAlignment(c.alignment);
        const auto [low, high] = inkRows(renderPicture(object->createImageAtTime({})), white);
        EXPECT_GE(low, c.lowAtLeast) << c.alignment;
        EXPECT_LE(high, c.highAtMost) << c.alignment;
    }

    // Angle 180 puts the shadow straight below the text.
    style->setVerticalAlignment(1);
    style->state()->setDrawsShadow(true);
    style->state()->setShadowAngle(180);
    style->state()->setShadowDistance(30);
    // Without blur, and in opaque black, the shadow is a sharp copy of the letters, so its rows
    // can be compared with those of the text to within two pixels.
    style->state()->setShadowRadius(0);
    style->state()->setShadowOpacity(1);
    style->state()->setShadowColor(RGBAColor::device(0, 0, 0, 1));
    const test::Rendered pixels = renderPicture(object->createImageAtTime({}));
    // The alpha test matters here: a fully transparent pixel may also have zero colour and would
    // otherwise pass for shadow.
    auto dark = [](std::array<int, 4> p) { return p[3] > 200 && p[2] < 40; };
    const auto textRows = inkRows(pixels, white);
    const auto shadowRows = inkRows(pixels, dark);
    // Since y runs up, 30 below the text means a lowest row that is 30 smaller.
    EXPECT_NEAR(shadowRows.first, textRows.first - 30, 2);
    // Gives the leftmost and rightmost column with ink. The low value starts far beyond the
    // picture's 300 columns, so the first hit replaces it.
    auto columns = [&](const std::function<bool(std::array<int, 4>)>& ink) {
        int low = 1 << 20, high = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 300; ++x)
                if (ink(pixels.at(x, y))) low = std::min(low, x), high = std::max(high, x);
        return std::make_pair(low, high);
    };
    EXPECT_NEAR(columns(dark).first, columns(white).first, 1) << "not moved sideways";
}

TEST_F(TextObjectTest, CachedUntilAnInputChanges) {
    auto object = text();
    MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    const CIImage first = object->createImageAtTime(request);
    ASSERT_FALSE(first.isNull());
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(object->createImageAtTime(request).isSameImage(first));
    EXPECT_EQ(object->rasterisationCount(), 1u);
    request.purpose = ImagePurpose::Export;
    object->createImageAtTime(request);
    // An export picture is kept under a key of its own, apart from the preview's.
    EXPECT_TRUE(cache.has(object.get(), "exportImage"));
    request.purpose = ImagePurpose::Preview;

    auto style = ownStyle(*object);
    // The count is read after the switch to an own style, so whatever that switch costs is left
    // out of the differences below.
    const uint64_t rasterised = object->rasterisationCount();
    style->state()->setDrawsBackground(true);
    style->state()->setBackgroundColor(RGBAColor::device(0.2, 0.4, 0.6));
    object->createImageAtTime(request);
    // Two setters lead to one rasterisation: a change merely makes the kept picture stale, and the
    // next request draws it again.
    EXPECT_EQ(object->rasterisationCount(), rasterised + 1);

    style->setAppearMode(1);
    request.compositionTime = 3;
    object->createImageAtTime(request);
    object->createImageAtTime(request);
    // Three in total: one for the background above and two for the typed-in text. Both of the
    // latter ask for time 3, so even a repeated time is not answered from the cache.
    EXPECT_EQ(object->rasterisationCount(), rasterised + 3) << "a typed-in text renders every frame";

    // Zero, negative and NaN sizes count as empty, and so does an infinite scale factor in the
    // call after the loop. Each must give a null image before a bitmap is sized from it.
    for (const Rect& rect : {Rect(0, 0, 0, 20), Rect(0, 0, 20, -1), Rect(0, 0, std::nan(""), 20)})
        EXPECT_TRUE(object->renderedText("Hi", rect, *style, 0, nullptr).isNull())
            << "no picture for an empty rect";
    EXPECT_TRUE(object->renderedText("Hi", Rect(0, 0, 20, 20), *style, 0, nullptr, HUGE_VAL, 1).isNull());
}

TEST_F(TextObjectTest, PictureComesThroughThePipelineAndItsShadowIsReused) {
    auto object = text();
    // With a fixed rect, the new text changes what is drawn and not the object's size as well.
    object->setAutoResizeMode(false);
    test::expectPictureThroughPipelineAndShadowReused(
        *object, {[&] { return object->rasterisationCount(); }, [&] { object->setText("Changed"); }});
}

TEST_F(TextObjectTest, ATypedInTextGetsTheShadowOfWhatShows) {
    registerBuiltinFilters();
    auto object = text("Hello");
    object->setAutoResizeMode(false);
    object->setDrawsShadow(true, 0);
    object->setShadowRadius(1, 0);
    ownStyle(*object)->setAppearMode(1);
    MemoryImageCache cache;
    ObjectImageRequest request;
    request.renderer = &cache;
    // Five characters typed in over the first five seconds: one more each second.
    auto shadowAt = [&](double t) {
        request.compositionTime = t;
        // The shadow comes first in the list and the picture second, so front() is the shadow.
        const std::vector<CIImage> list =
            object->createScaledImagesForTime(request, BackAndFrontImages::Include);
        EXPECT_EQ(list.size(), 2u) << t;
        return list.empty() ? CIImage() : list.front();
    };
    auto stampAt = [&](double t) {
        request.compositionTime = t;
        return object->pictureStampAtTime(request);
    };
    const struct {
        double earlier, later;
        bool sameShadow;
    } cases[] = {{1.2, 1.7, true}, {1.7, 3.5, false}, {3.5, 3.9, true}, {3.9, 8, false}, {8, 9, true}};
    for (const auto& c : cases) {
        const CIImage earlier = shadowAt(c.earlier);
        EXPECT_EQ(shadowAt(c.later).isSameImage(earlier), c.sameShadow) << c.earlier << " then " << c.later;
        EXPECT_EQ(stampAt(c.later) == stampAt(c.earlier), c.sameShadow) << c.earlier << " then " << c.later;
    }
}

// A value that enters the drawing but not the key would leave a stale picture on screen. A new
// input needs a row here, with a value unlike the one the object starts with, such as size 41
// against the preset's 40.
TEST_F(TextObjectTest, EveryInputChangesTheKey) {
    using Change = std::function<void(CompositionTextObject&, TextVisualization&)>;
    const std::vector<std::pair<const char*, Change>> changes{
        {"font",
         [](auto&, auto& s) {
             s.setFont(ArchivedFont{"DejaVu Serif", 40});
         }},
        {"size",
         [](auto&, auto& s) {
             s.setFont(ArchivedFont{"DejaVu Sans", 41});
         }},
        {"rotation", [](auto& o, auto&) { o.setRotation(5, 0); }},
        {"frame", [](auto&, auto& s) { s.state()->setDrawsFrame(true); }},
        {"shadow", [](auto&, auto& s) { s.state()->setDrawsShadow(true); }},
        {"background", [](auto&, auto& s) { s.state()->setDrawsBackground(true); }},
        {"width", [](auto& o, auto&) { o.setRect(Rect(0, 0, 333, 80), 0); }},
        {"shadow distance", [](auto&, auto& s) { s.state()->setShadowDistance(12); }},
        {"shadow angle", [](auto&, auto& s) { s.state()->setShadowAngle(90); }},
        {"shadow opacity", [](auto&, auto& s) { s.state()->setShadowOpacity(0.9f); }},
        {"shadow radius", [](auto&, auto& s) { s.state()->setShadowRadius(9); }},
        {"alignment", [](auto&, auto& s) { s.setAlignment(2); }},
        {"vertical alignment", [](auto&, auto& s) { s.setVerticalAlignment(2); }},
        {"appear mode", [](auto&, auto& s) { s.setAppearMode(1); }},
        {"padding", [](auto&, auto& s) { s.setHorizontalPadding(3); }},
        {"frame colour", [](auto&, auto& s) { s.state()->setFrameColor(RGBAColor::device(0, 1, 0)); }},
        {"frame thickness", [](auto&, auto& s) { s.state()->setFrameThickness(9); }},
        {"text", [](auto& o, auto&) { o.setText("Changed"); }},
        {"colour",
         [](auto&, auto& s) {
             s.setColor(ArchivedColor{0.5, 0.5, 0, 1, ArchivedColor::deviceRgb});
         }},
        {"shadow colour", [](auto&, auto& s) { s.state()->setShadowColor(RGBAColor::device(1, 0, 0)); }},
        {"background colour",
         [](auto&, auto& s) { s.state()->setBackgroundColor(RGBAColor::device(0, 0, 1)); }},
        {"y scaling", [](auto& o, auto&) { o.setYScalingFactor(2, 0); }},
    };
    for (const auto& [what, change] : changes) {
        // A new object and style for each row keep the changes from adding up, so a failure names
        // the one input that is missing.
        auto object = text();
        auto style = ownStyle(*object);
        // The size is fixed before the first key is taken. Otherwise a new font or text could
        // change the key through the resized rect alone and hide that it is missing itself.
        object->setAutoResizeMode(false);
        const uint64_t before = object->imageCacheHashForTime(0, 1);
        change(*object, *style);
        EXPECT_NE(object->imageCacheHashForTime(0, 1), before) << what;
    }
    auto object = text();
    EXPECT_NE(object->imageCacheHashForTime(0, 1), object->imageCacheHashForTime(0, 2)) << "factor";
    // An empty request stands for time 0 at factor 1, and the stamp is then the same value as the
    // cache key.
    EXPECT_EQ(object->pictureStampAtTime({}), object->imageCacheHashForTime(0, 1));
}

TEST_F(TextObjectTest, ArchiveAndUndo) {
    auto object = text("Archived\ntext");
    object->setAutoResizeMode(false);
    const PlistBytes bytes = archiveOf(document.objectsContainer());
    const std::string dump = test::describeArchive(bytes);
    for (const char* key : {"key_textVisualization", "key_textAutoResizeMode", "\"Archived"})
        EXPECT_NE(dump.find(key), std::string::npos) << key;
    auto decoded = KeyedUnarchiver::unarchive<CompositionObjectsContainer>(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // Archiving the decoded container must give the same bytes, which also catches fields that the
    // checks below do not name.
    EXPECT_EQ(archiveOf(*decoded), bytes);
    auto read = std::dynamic_pointer_cast<CompositionTextObject>((*decoded)->objects().at(0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(), "Archived\ntext");
    EXPECT_FALSE(read->autoResizeMode());
    EXPECT_EQ(read->rectForTime(0), object->rectForTime(0));

    auto copy = std::dynamic_pointer_cast<CompositionTextObject>(object->copy());
    EXPECT_EQ(copy->textVisualizationStyle(), object->textVisualizationStyle()) << "the style is shared";

    settle();
    auto check = roundTrip();
    check.check("auto-resize", [&] { object->setAutoResizeMode(true); });
    auto other = makeModelObject<TextVisualization>();
    other->setFont(ArchivedFont{"DejaVu Serif", 30});
    // The composition keeps its copy of a preset once made; that is no part of the undo step.
    container()->projectTextVisualizationForVisualization(other);
    // Making the project's copy changed the composition after the last settle(), so it has to be
    // settled again before the style step is checked.
    settle();
    check.check("style", [&] { object->setTextVisualization(other); });
}

// Of a text far longer than its frame only what can show is laid out: the picture of a text of a
// megabyte is that of its first laid-out units, aligned to the top (its first lines) or otherwise
// (its start laid out as if it were the whole), typed in or not. Laying all of it out drew
// nothing at all and held the caller for seconds.
TEST(TextPicture, ALongTextDrawsAsItsLaidOutStart) {
    // A space at each eighth place gives words of seven letters, so lines can break. The text is
    // plain ASCII, so its bytes and UTF-16 units are equal in number.
    std::string text(std::size_t(1) << 20, 'w');
    for (std::size_t i = 0; i < text.size(); i += 8)
        text[i] = ' ';
    text[1] = 'T';
    const std::string start = utf16Prefix(text, maximumLaidOutTextUnits);
    TextPictureStyle style;
    style.fontName = "DejaVu Sans";
    style.pointSize = 20;
    style.color = RGBAColor::device(1, 1, 1, 1);
    const Size frame{300, 120};
    const ColorSpaceRef space = ColorSpace::deviceRGB();
    const struct {
        const char* what;
        std::int32_t verticalAlignment;
        std::size_t visibleUnits;
    } cases[] = {
        {"top", 0, SIZE_MAX}, {"top, typed in", 0, 40}, {"middle", 1, SIZE_MAX}, {"bottom", 2, SIZE_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        style.verticalAlignment = c.verticalAlignment;
        const std::size_t visible = std::min(c.visibleUnits, utf16Length(text));
        const test::Rendered whole =
            renderPicture(renderTextPicture(text, visible, frame, style, 0, 1, 1, space));
        // The visible count is limited to the length of the shortened text. The 40 units of the
        // typed-in case are below that limit and are the same in both calls.
        const test::Rendered part = renderPicture(
            renderTextPicture(start, std::min(visible, utf16Length(start)), frame, style, 0, 1, 1, space));
        ASSERT_FALSE(whole.bytes.empty());
        EXPECT_TRUE(whole.bytes == part.bytes);
        // Two blank pictures would also be equal, so the ink is counted to show that text was
        // drawn.
        int ink = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 300; ++x)
                ink += whole.at(x, y)[3] > 128;
        EXPECT_GT(ink, 100) << "no text drawn";
    }
    // The size it needs is that of what is laid out.
    style.verticalAlignment = 0;
    EXPECT_EQ(requiredTextSize(text, style), requiredTextSize(start, style));
}

} // namespace
} // namespace vtl
