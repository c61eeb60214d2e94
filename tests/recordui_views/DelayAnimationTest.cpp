/*
 * Checks the countdown shown before a recording: its layout, keys, hint lines, prepare call,
 * blurred number change and tick sound. Most tests use a fixture that replaces the view's clock by
 * a plain number, so seconds pass when a test says so and the results can be compared exactly.
 * Pictures are prepared by workers and the finish call is delivered through the event loop, so
 * tests wait for both by processing events. Appearance is judged from rendered images, by
 * comparing strips, the bounds of white pixels or the highest opacity.
 */
#include "recordui/views/DelayAnimation.h"

#include "platform/foundation/UserDefaults.h"
#include "recordui/CountdownSound.h"
#include "recordui/views/DelayAnimationView.h"
#include "recordui/views/VTLCountdownView.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

using namespace vtl;
using vtl::test::processEventsUntil;
using vtl::test::renderWidget;

namespace {

// A countdown on a hand-driven clock that records what it told its owner.
struct CountdownFixture {
    // The clock and the callbacks hold a pointer to this object, so a fixture must stay where it
    // was built. They are installed in the constructor's body, when the members declared after the
    // animation exist as well.
    explicit CountdownFixture(unsigned seconds, Rect area = Rect(0, 0, 1920, 1080))
        : animation(area, seconds, "Ctrl+Alt+C", "^⌥C", nullptr) {
        animation.view()->setClock([this] { return now; });
        animation.setTarget([this](bool record) { finished = record; }, [this] { ++prepareCount; });
    }
    // Sets the time and makes the view look at it at once. Writing to "now" alone leaves the view
    // to notice at its next tick, which the blur test relies on.
    void advanceTo(double seconds) {
        now = seconds;
        animation.view()->progressAnimation();
    }

    double now = 0;
    DelayAnimation animation;
    std::optional<bool> finished;
    int prepareCount = 0;
};

// Grows a rectangle around the bright, nearly opaque pixels. It stays empty when there are none,
// so callers check for that before using its centre.
QRect whiteBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Serves as a measure of blur: spreading a digit over more pixels lowers its highest opacity.
int maximumAlpha(const QImage& image) {
    int maximum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            maximum = std::max(maximum, qAlpha(image.pixel(x, y)));
    return maximum;
}

} // namespace

TEST(DelayAnimation, SquareIsCentredOnTheDisplayWithTheNumberInItsMiddle) {
    struct Case {
        Rect area;
        QRect window;
        QRect number;
    };
    // The window's side is half the display's height: 1080 / 2 = 540, centred at (1920 - 540) / 2
    // = 690 and 270. The number keeps a tenth of that side free all round, so 54 and 540 - 108 =
    // 432. The second display begins at x = 1920, which is added to its own 920.
    const Case cases[] = {
        {Rect(0, 0, 1920, 1080), QRect(690, 270, 540, 540), QRect(54, 54, 432, 432)},
        {Rect(1920, 0, 2560, 1440), QRect(2840, 360, 720, 720), QRect(72, 72, 576, 576)},
    };
    for (const auto& c : cases) {
        DelayAnimation animation(c.area, 5, "Ctrl+Alt+C", "^⌥C", nullptr);
        EXPECT_EQ(animation.window()->geometry(), c.window);
        EXPECT_EQ(animation.view()->countdownView()->geometry(), c.number);
    }

    // The number is drawn, white and centred, inside the number's square (once the worker has
    // drawn it).
    DelayAnimation animation(Rect(0, 0, 1920, 1080), 5, "Ctrl+Alt+C", "^⌥C", nullptr);
    auto* numberView = animation.view()->countdownView();
    ASSERT_TRUE(processEventsUntil([&] { return numberView->imagesReady(5); }, 60000));
    const QImage number = renderWidget(*numberView);
    const QRect digit = whiteBounds(number);
    ASSERT_FALSE(digit.isEmpty());
    // The middle of the 432-point square is 216. The tolerances allow for the digit's uneven
    // shape, with more room vertically.
    EXPECT_NEAR(digit.center().x(), 216, 12);
    EXPECT_NEAR(digit.center().y(), 216, 24);
    EXPECT_GT(digit.height(), 432 / 4);
}

TEST(DelayAnimation, ReturnRecordsEscapeAndTheStopKeyCancelOtherKeysDoNothing) {
    struct Case {
        Qt::Key key;
        // True means record, false means cancel, and no value means that the key must leave the
        // countdown running.
        std::optional<bool> finished;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    // The countdown holds the keyboard: the stop key reaches it, not the global hot key.
    const Case cases[] = {{Qt::Key_Return, true},
                          {Qt::Key_Escape, false},
                          {Qt::Key_C, false, Qt::ControlModifier | Qt::AltModifier},
                          {Qt::Key_C, std::nullopt, Qt::ControlModifier},
                          {Qt::Key_C, std::nullopt},
                          {Qt::Key_A, std::nullopt},
                          {Qt::Key_Space, std::nullopt}};
    for (const auto& c : cases) {
        // A new countdown for each key, so that an earlier result cannot be taken for this one.
        CountdownFixture countdown(5);
        countdown.animation.showAll();
        countdown.animation.runDelayAnimation();
        QTest::keyClick(countdown.animation.window(), c.key, c.modifiers);
        // Delivered after the key event has returned, never inside it.
        EXPECT_FALSE(countdown.finished.has_value());
        if (c.finished) {
            ASSERT_TRUE(processEventsUntil([&] { return countdown.finished.has_value(); })) << c.key;
            EXPECT_EQ(*countdown.finished, *c.finished);
        } else {
            // Finishing is delivered late, so the absence of a call proves something only after
            // events have had time to run.
            vtl::test::processEventsFor(50);
            EXPECT_FALSE(countdown.finished.has_value()) << c.key;
        }
        countdown.animation.hideAll();
    }
}

TEST(DelayAnimation, HintLineAlternatesEveryThreeSecondsWhileTheHotKeyLineStays) {
    CountdownFixture countdown(10);
    auto* view = countdown.animation.view();
    countdown.animation.runDelayAnimation();
    const QString hotKeyLine = view->secondLineText();
    EXPECT_TRUE(hotKeyLine.endsWith(QStringLiteral(" Ctrl+Alt+C"))) << hotKeyLine.toStdString();

    const int height = view->height();
    // For a view 540 high this gives 540 - 27 - 30 = 483. The strip for the second line runs from
    // 443 to 477, so the two do not overlap and a change in one cannot show in the other.
    const int firstLineTop = height - int(height * 0.05) - 30;
    const QRect firstLine(0, firstLineTop, view->width(), height - firstLineTop);
    const QRect secondLine(0, firstLineTop - 40, view->width(), 35);
    auto render = [&] { return renderWidget(*view); };

    const QImage atStart = render();
    const QString escapeHint = view->firstLineText();
    // Just before and exactly at the switch: the hint must change at 3.0 and not earlier. At 6.0
    // the first hint is back, so there are two that take turns.
    countdown.advanceTo(2.9);
    EXPECT_EQ(view->firstLineText(), escapeHint);
    countdown.advanceTo(3.0);
    const QString returnHint = view->firstLineText();
    EXPECT_NE(returnHint, escapeHint);
    const QImage afterSwitch = render();
    EXPECT_NE(atStart.copy(firstLine), afterSwitch.copy(firstLine));
    EXPECT_EQ(atStart.copy(secondLine), afterSwitch.copy(secondLine));
    EXPECT_EQ(view->secondLineText(), hotKeyLine);
    countdown.advanceTo(6.0);
    EXPECT_EQ(view->firstLineText(), escapeHint);
}

TEST(DelayAnimation, SquareAndLinesFromTheWorkerMatchThoseDrawnAtOnce) {
    // One countdown paints both hints before its worker could have drawn anything; the other
    // waits for the worker. Each hint must come out the same either way.
    CountdownFixture drawnAtOnce(10);
    CountdownFixture fromWorker(10);
    auto* early = drawnAtOnce.animation.view();
    auto* late = fromWorker.animation.view();
    // The view alone: the number over it comes from workers of its own.
    auto render = [](QWidget& view) {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out child widgets, which Qt would draw by default; otherwise
        // the number would be part of the comparison.
        view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    };
    drawnAtOnce.animation.runDelayAnimation();
    const QImage earlyEscape = render(*early);
    drawnAtOnce.advanceTo(3.0);
    const QImage earlyReturn = render(*early);
    // If the two hints looked alike, the comparisons below would pass even with the wrong hint
    // shown.
    ASSERT_NE(earlyEscape, earlyReturn);

    // Waiting before the countdown starts makes sure that this view has its pictures from the
    // worker when it is first painted.
    ASSERT_TRUE(processEventsUntil([&] { return late->backdropsReady(); }, 60000));
    fromWorker.animation.runDelayAnimation();
    EXPECT_EQ(render(*late), earlyEscape);
    fromWorker.advanceTo(3.0);
    EXPECT_EQ(render(*late), earlyReturn);
}

TEST(DelayAnimation, ZeroSecondsCountsFromFive) {
    CountdownFixture countdown(0);
    EXPECT_EQ(countdown.animation.view()->counter(), 5u);
    EXPECT_EQ(countdown.animation.view()->countdownView()->currentNumber(), 5u);
}

TEST(DelayAnimation, PrepareComesOneSecondBeforeTheEndAndNeverForOneSecond) {
    struct Case {
        unsigned seconds;
        // The second at which prepare is due: one less than the length, so 4 for a countdown of 5.
        // A countdown of 1 has no such moment after its start, which 0 stands for.
        int prepareAt; // 0: never
    };
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 4}}) {
        CountdownFixture countdown(c.seconds);
        countdown.animation.showAll();
        countdown.animation.runDelayAnimation();
        // Stops one second short of the end. For 5 seconds the prepare count must be 0 at 1, 2 and
        // 3 and become 1 at 4; for 1 second the loop does not run at all.
        for (unsigned second = 1; second < c.seconds; ++second) {
            countdown.advanceTo(second);
            EXPECT_EQ(countdown.prepareCount, int(second) == c.prepareAt ? 1 : 0)
                << c.seconds << " at " << second;
            // The window leaves together with the prepare call.
            EXPECT_EQ(countdown.animation.window()->isVisible(), int(second) < c.prepareAt) << c.seconds;
        }
        countdown.advanceTo(c.seconds);
        ASSERT_TRUE(processEventsUntil([&] { return countdown.finished.has_value(); })) << c.seconds;
        EXPECT_TRUE(*countdown.finished);
        // Checked again after the end, so a second prepare call together with the finish would be
        // noticed.
        EXPECT_EQ(countdown.prepareCount, c.prepareAt ? 1 : 0) << c.seconds;
    }
}

TEST(DelayAnimation, NumberBlursOutSwitchesAndBlursBackIn) {
    // A small display keeps the blur quick in the sanitizer build.
    CountdownFixture countdown(3, Rect(0, 0, 400, 300));
    auto* number = countdown.animation.view()->countdownView();
    // The next number is blurred ahead of time, off the main thread.
    ASSERT_TRUE(processEventsUntil([&] { return number->imagesReady(3) && number->imagesReady(2); }, 60000));
    // The opacity of the sharp number, taken before the countdown starts, is the reference for the
    // blurred and the final picture.
    const int sharpAlpha = maximumAlpha(renderWidget(*number));
    countdown.animation.runDelayAnimation();
    countdown.advanceTo(1.0);
    EXPECT_TRUE(number->transitionRunning());

    struct Step {
        double at;
        unsigned shown;
        double radius;
    };
    // From 1.0 on the radius grows by 10 per tenth of a second up to 20 at 1.2, where the number
    // changes from 3 to 2, and then shrinks at the same rate. So 1.19 gives 19 with the old number
    // and 1.25 gives 20 - 5 = 15 with the new one; at 1.4 it is sharp again.
    for (const Step step : {Step{1.1, 3, 10}, Step{1.19, 3, 19}, Step{1.25, 2, 15}, Step{1.3, 2, 10}}) {
        countdown.now = step.at;
        EXPECT_EQ(number->shownNumber(), step.shown) << step.at;
        EXPECT_NEAR(number->shownRadius(), step.radius, 1e-6) << step.at;
    }
    // Just before the change the blur is near its strongest, so the highest opacity must have
    // dropped to less than half.
    countdown.now = 1.199;
    EXPECT_LT(maximumAlpha(renderWidget(*number)), sharpAlpha / 2);
    // Past the end of the transition at 1.4.
    countdown.now = 1.45;
    // The transition sees the time at its next tick.
    EXPECT_TRUE(processEventsUntil([&] { return !number->transitionRunning(); }));
    EXPECT_EQ(maximumAlpha(renderWidget(*number)), sharpAlpha);
}

TEST(DelayAnimation, TickSoundFollowsTheSettingAndZeroIsSilence) {
    auto& defaults = UserDefaults::standard();
    for (const std::int64_t soundNumber : {1, 0}) {
        // Set before the countdown is built, which is when the view must pick it up. The standard
        // defaults are shared by the whole process, so the last value, 0, stays registered after
        // this test.
        defaults.registerDefaults({{countdownSoundNumberKey, soundNumber}});
        DelayAnimation animation(Rect(0, 0, 800, 600), 3, "Ctrl+Alt+C", "^⌥C", nullptr);
        EXPECT_EQ(animation.view()->hasTickSound(), soundNumber != 0);
    }
}
