// The composition window going inactive and active again: the timeline looks the same either way,
// so its clips are not repainted, and a press on a clip still selects it afterwards.
#include "TimelineWindowFixture.h"
#include "editing/EditingState.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "timeline/views/VTLTimeRulerView.h"

#include <QApplication>
#include <QPalette>

namespace vtl::test {
namespace {

class TimelineActivationTest : public TimelineWindowFixture {};

TEST_F(TimelineActivationTest, ActivationRepaintsNoClipAndPressesStillSelect) {
    // A desktop whose inactive windows take other colours, as many themes have it.
    const QPalette desktop = QApplication::palette();
    QPalette themed = desktop;
    themed.setColor(QPalette::Inactive, QPalette::Window, Qt::darkGray);
    themed.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    QApplication::setPalette(themed);
    struct PaletteBack {
        QPalette palette;
        ~PaletteBack() { QApplication::setPalette(palette); }
    } paletteBack{desktop};

    std::vector<std::shared_ptr<CompositionRectangularObject>> clips;
    for (int i = 0; i < 30; ++i)
        clips.push_back(addClip((i / 3) * 5.0, (i / 3) * 5.0 + 4.5, i % 3));
    openWindow();
    QApplication::setActiveWindow(window.get());
    {
        // The opening's own paints, had they not come yet, would count as the activations'.
        PaintCounter openingPaints(pane().ruler());
        pane().ruler().update();
        ASSERT_TRUE(processEventsUntil([&] { return openingPaints.paints > 0; }));
    }

    PaintCounter viewportPaints(*viewport());
    PaintCounter rulerPaints(pane().ruler());
    for (int round = 0; round < 2; ++round) {
        QApplication::setActiveWindow(nullptr);
        QApplication::processEvents();
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
    }
    // A paint asked for after the changes comes in the same pass as any they caused.
    pane().ruler().update();
    ASSERT_TRUE(processEventsUntil([&] { return rulerPaints.paints > 0; }, 30000));
    EXPECT_EQ(viewportPaints.paints, 0);

    const auto& clip = clips[4];
    mouse(QEvent::MouseButtonPress, bodyCentre(*clip), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, bodyCentre(*clip), Qt::NoButton);
    const auto& selected = window->controller().editingState().selectedObjects();
    EXPECT_TRUE(processEventsUntil([&] { return !selected.empty(); }));
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front().get(), clip.get());
}

} // namespace
} // namespace vtl::test
