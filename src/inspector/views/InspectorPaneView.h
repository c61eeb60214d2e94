#pragma once
// The inspector column of a composition window: a scroll area whose stack widget shows each
// group at the place the pane's logic gives it. It hands the logic the window's composition,
// editing state and collapse record, and keeps that record in the window's controller as it
// changes, so a save writes the current one. Made by the factory the program registers; owned
// by the window.

#include "inspector/CompositionObjectPropertiesViewController.h"
#include "inspector/MainLoopInspectorScheduler.h"
#include "inspector/views/TypingAfterCommit.h"
#include "mainwindow/views/InspectorPane.h"

#include <QScrollArea>
#include <memory>
#include <vector>

namespace vtl {

class InspectorGroupView;

class InspectorPaneView final : public QScrollArea, public InspectorPane, private InspectorPaneHost {
public:
    explicit InspectorPaneView(CompositionMainWindowController& host, QWidget* parent = nullptr);
    ~InspectorPaneView() override;

    static InspectorPaneFactory factory();

    // --- InspectorPane
    QWidget* widget() override { return this; }
    void setDocument(CompositionDocument* document) override;
    void stopObserving() override { logic_->stopObserving(); }
    void resumeObserving() override { logic_->resumeObserving(); }
    void takeValuesFromInspector() override { commitEditing(); }
    void takeValuesFromInspectorForSave() override { commitFields(TypingAfterCommit::GoesOn); }

    CompositionObjectPropertiesViewController& logic() { return *logic_; }
    const std::vector<InspectorGroupView*>& groupViews() const { return views_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // --- InspectorPaneHost
    void commitEditing() override;
    double visibleHeight() const override;
    double scrollOffset() const override;
    void scrollToOffset(double y) override;
    void groupsWillBeRemoved() override;
    void groupsReplaced() override;
    void layoutChanged() override;
    void focusGroup(std::size_t index, int tag) override;

    void commitFields(TypingAfterCommit after);
    enum class RelationPicker { Mask, DependentTrack };
    void showRelationPopover(const std::shared_ptr<CompositionBaseObject>& object, RelationPicker picker,
                             QWidget* anchor);
    void keepRecord();
    void fitMessageGroup();

    CompositionMainWindowController& host_;
    CompositionDocument* document_ = nullptr;
    MainLoopInspectorScheduler scheduler_;
    std::unique_ptr<CompositionObjectPropertiesViewController> logic_;
    QWidget* stack_;
    std::vector<InspectorGroupView*> views_;
};

} // namespace vtl
