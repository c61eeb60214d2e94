#include "platform/ui/SliderDragEnd.h"

#include "WidgetsTestEnvironment.h"

#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// A slider in the middle of a drag, with the focus, in a row of a window beside a field.
struct FocusedDrag {
    QWidget window;
    QWidget* row = nullptr;
    QSlider* slider = nullptr;
    QLineEdit* other = nullptr;
    int released = 0;

    FocusedDrag() {
        auto* layout = new QVBoxLayout(&window);
        row = new QWidget(&window);
        slider = new QSlider(Qt::Horizontal, row);
        (new QVBoxLayout(row))->addWidget(slider);
        other = new QLineEdit(&window);
        layout->addWidget(row);
        layout->addWidget(other);
        endSliderDragOnGrabLoss(slider);
        QObject::connect(slider, &QSlider::sliderReleased, [this] { ++released; });
        window.show();
        window.activateWindow();
    }
};

// The drag ends where its release will not come; a slider torn down with the focus sends nothing
// from its teardown, where a release would reach views going with it.
TEST(SliderDragEnd, TheFocusLeavingEndsTheDragATornDownSliderSendsNothing) {
    const struct {
        const char* name;
        std::function<void(FocusedDrag&)> act;
        int releases;
    } cases[] = {
        {"the focus goes to another field", [](FocusedDrag& d) { d.other->setFocus(); }, 1},
        {"the slider is deleted", [](FocusedDrag& d) { delete d.slider; }, 0},
        {"the row holding it is deleted", [](FocusedDrag& d) { delete d.row; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedDrag drag;
        ASSERT_TRUE(QTest::qWaitForWindowActive(&drag.window));
        drag.slider->setFocus();
        ASSERT_TRUE(test::processEventsUntil([&] { return drag.slider->hasFocus(); }, 5000));
        drag.slider->setSliderDown(true);
        c.act(drag);
        QApplication::processEvents();
        EXPECT_EQ(drag.released, c.releases);
    }
}

} // namespace
} // namespace vtl
