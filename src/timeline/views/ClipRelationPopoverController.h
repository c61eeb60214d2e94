#pragma once
// The one design of the timeline's two list popovers: the clips an object may take as a dependent
// track or as its mask, in a table of their names and starts, and a button that is enabled while
// a row is selected; a double click on a row acts like the button. With no clips a centred hint
// says so. The popover closes once it acted. The window closes it whenever the composition's objects
// change, and a choice checks object and clip again, so one that an undo took away is not acted on.
// Made by the popover manager from the class name, which owns it; the window controller outlives it.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"
#include "model/CompositionObjectsContainer.h"

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

namespace vtl {

class CompositionMainWindowController;

class ClipRelationPopoverController : public CompositionViewController, public PopoverContentView {
public:
    // The table's column that shows the clips' names.
    static constexpr const char* nameColumn = "name";

    ~ClipRelationPopoverController() override;

    QWidget* popoverView() override;
    // "object": the object; "clips": the candidates.
    void setupWithInfo(const PopoverInfo& info) override;
    void freeResources() override;
    void setClips(const ObjectList& clips);
    // The button's action, also run by a double click on a row.
    void act();
    void enableDisableGenerateButton();

    std::shared_ptr<CompositionBaseObject> object() const { return object_.lock(); }
    QTableView* tableView() const;
    QPushButton* generateDependencyButton() const;
    QLabel* noAppropriateTracksHintView() const;

protected:
    ClipRelationPopoverController(CompositionMainWindowController& window, std::string titleKey,
                                  std::string buttonKey);
    // Makes the clip the object's dependent track or mask; false when that no longer applies.
    virtual bool relate(CompositionObjectsContainer& container,
                        const std::shared_ptr<CompositionBaseObject>& object,
                        const std::shared_ptr<CompositionBaseObject>& clip) = 0;
    CompositionMainWindowController& window() const { return window_; }

private:
    void loadView();
    void reloadTable();
    void placeHint();
    CompositionObjectsContainer* container() const;

    CompositionMainWindowController& window_;
    std::string titleKey_;
    std::string buttonKey_;
    std::weak_ptr<CompositionBaseObject> object_;
    std::vector<std::weak_ptr<CompositionBaseObject>> clips_;
    QPointer<QWidget> view_;
    QPointer<QTableView> tableView_;
    QPointer<QStandardItemModel> model_;
    QPointer<QPushButton> button_;
    QPointer<QLabel> hint_;
    // Shared with the deferred close, which must not reach a controller that went meanwhile.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Registers the two list popovers with the popover registry by their class names. Idempotent.
void registerSequencerPopovers();

} // namespace vtl
