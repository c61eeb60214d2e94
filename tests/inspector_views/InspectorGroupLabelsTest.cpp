/*
 * Builds a pane over a document with one rectangular object whose property names ask for ten
 * groups, selects that object, and gathers the texts its labels, check boxes, buttons and pop-ups
 * show. The test then looks through that one list twice: no text may still be a raw string key,
 * and each expected label must be there. The fixture's constructor does the whole setup, so a test
 * only has to read the pane.
 */
#include "inspector/views/InspectorPaneView.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/support/ModelFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vtl {
namespace {

class InspectorGroupLabels : public test::ModelFixture {
protected:
    InspectorGroupLabels() {
        shown->setPropertyNames({"TranslationPropertiesView.nib", "ObjectFramePropertiesView.nib",
                                 "ObjectFrameRectProperties.nib", "ObjectScaling.nib",
                                 "ObjectCornerRadiusPropertyView.nib", "ObjectFrameDrawingPropertiesView.nib",
                                 "ObjectFrameShadowPropertiesView.nib", "MaskProperties.nib",
                                 "DependentObjectPropertiesView.nib", "CompositionInspectorReset.nib"});
        // The property names are set before the object is added and selected, so the pane finds
        // the full list when it builds the groups.
        container()->addObject(shown);
        settle();
        pane.resize(320, 1600);
        pane.show();
        pane.setDocument(&document);
        host.editingState().setSelectedObjects({shown});
        QApplication::processEvents();
    }
    ~InspectorGroupLabels() override { pane.setDocument(nullptr); }

    // Every text the groups show: row labels, check boxes, buttons and pop-up items.
    QStringList shownTexts() const {
        QStringList texts;
        for (const QLabel* label : pane.findChildren<QLabel*>())
            texts << label->text();
        for (const QCheckBox* box : pane.findChildren<QCheckBox*>())
            texts << box->text();
        for (const QPushButton* button : pane.findChildren<QPushButton*>())
            texts << button->text();
        for (const QComboBox* choice : pane.findChildren<QComboBox*>())
            for (int i = 0; i < choice->count(); ++i)
                texts << choice->itemText(i);
        return texts;
    }

    std::shared_ptr<CompositionRectangularObject> shown = makeObject(0, 10);
    // The pane keeps a reference to the host, so the host is declared first and destroyed last.
    CompositionMainWindowController host;
    InspectorPaneView pane{host};
};

TEST_F(InspectorGroupLabels, TheGroupsShowTheirLabelsFromTheStringTable) {
    const QStringList texts = shownTexts();
    for (const QString& text : texts)
        EXPECT_FALSE(text.startsWith("Inspector_")) << "a label whose key is missing: " << text.toStdString();
    const char* expected[] = {
        "X",     "Y",        "Rotation",   "Opacity",   "Width",       "Height",      "Scaling",
        "Ratio", "Radius",   "Draw frame", "Thickness", "Colour",      "Draw shadow", "Use shared shadow",
        "Blur",  "Distance", "Angle",      "Set Mask…", "Remove Mask", "Add…",        "Reset"};
    // `contains` compares whole entries, so "X" is not satisfied by a longer text with an X in it.
    // The labels go through UTF-8 because some end in an ellipsis character.
    for (const char* label : expected)
        EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label;
}

} // namespace
} // namespace vtl
