// The canvas-size group's Change… button opens the window's resize sheet.

#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/CompositionMainWindowViews.h"
#include "model/support/ModelFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vtl {
namespace {

// Overrides just the resize request, so a count of 1 after a single click shows that the request
// came through once and not twice.
class ResizeSheetCountingViews : public CompositionMainWindowViews {
public:
    void openResizeCanvasSheet() override { ++opened; }
    int opened = 0;
};

class InspectorCanvasSize : public test::ModelFixture {};

TEST_F(InspectorCanvasSize, ChangeOpensTheWindowsResizeSheet) {
    ResizeSheetCountingViews views;
    CompositionMainWindowController host;
    host.setViews(&views);
    InspectorPaneView pane{host};
    pane.resize(320, 600);
    pane.show();
    pane.setDocument(&document);
    settle();
    // The document groups come a moment after the pane is given the document.
    QPushButton* change = nullptr;
    // The lambda is run again and again until the button exists, for at most 30 seconds. The
    // button is matched by its caption, so this needs the English strings.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QPushButton* button : pane.findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Change…")) change = button;
            return change != nullptr;
        },
        30000));
    ASSERT_TRUE(change);
    ASSERT_TRUE(change->isEnabled());
    QTest::mouseClick(change, Qt::LeftButton);
    EXPECT_EQ(views.opened, 1);
    // Both pointers are taken back while their targets still live: the document belongs to the
    // fixture, and `views` to this function.
    pane.setDocument(nullptr);
    host.setViews(nullptr);
}

} // namespace
} // namespace vtl
