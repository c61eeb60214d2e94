// With nothing selected the metadata group says what it holds, or that it holds nothing.

#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/support/ModelFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class InspectorMetadataGroup : public test::ModelFixture {
protected:
    bool labelShown(const QString& text) {
        QElapsedTimer waited;
        waited.start();
        // The document groups come a moment after the pane is given the document.
        while (waited.elapsed() < 30000) {
            for (QLabel* label : pane.findChildren<QLabel*>())
                if (label->text() == text && label->isVisibleTo(&pane)) return true;
            QTest::qWait(10);
        }
        return false;
    }

    CompositionMainWindowController host;
    InspectorPaneView pane{host};
};

TEST_F(InspectorMetadataGroup, SaysThatThereIsNoMetadataOrShowsIt) {
    pane.resize(320, 600);
    pane.show();
    pane.setDocument(&document);
    EXPECT_TRUE(labelShown(QStringLiteral("No metadata")));
    pane.setDocument(nullptr);

    container()->mutableMetaData().set("Author", PropertyList(std::string("Ada")));
    pane.setDocument(&document);
    EXPECT_TRUE(labelShown(QStringLiteral("Author: Ada")));
    pane.setDocument(nullptr);
}

} // namespace
} // namespace vtl
