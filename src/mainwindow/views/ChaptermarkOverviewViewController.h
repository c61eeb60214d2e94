#pragma once
// The chapter-mark overview popover: the composition's chapter marks by time; picking one moves
// the playhead to it, the delete key removes the first picked mark (one undo step), and the rows
// are built again after every undo and redo. Owned by the popover manager; the window controller
// outlives it.

#include "drawing/views/AquaSelectionTableView.h"
#include "drawing/views/AquaSelectionTableViewDelegate.h"
#include "mainwindow/CompositionViewController.h"
#include "mainwindow/OverviewRows.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMetaObject>
#include <QPointer>
#include <QStandardItemModel>
#include <QWidget>
#include <vector>

namespace vtl {

class CompositionMainWindowController;

class ChaptermarkOverviewViewController : public CompositionViewController,
                                          public PopoverContentView,
                                          public AquaSelectionTableViewDelegate {
public:
    static constexpr const char* interfaceName = "ChapterMarkOverviewPopup";

    explicit ChaptermarkOverviewViewController(CompositionMainWindowController& window);
    ~ChaptermarkOverviewViewController() override;

    QWidget* popoverView() override;
    void freeResources() override;
    void redoChapterMarks();
    void deleteSelectedChapterMark();
    void tableViewDelete(AquaSelectionTableView& table) override;

    AquaSelectionTableView* tableView() const { return tableView_; }
    const std::vector<ChapterMarkRow>& rows() const { return rows_; }

private:
    void loadView();
    void selectionChanged();
    int firstSelectedRow() const;

    CompositionMainWindowController& window_;
    std::vector<ChapterMarkRow> rows_;
    QPointer<QWidget> view_;
    QPointer<AquaSelectionTableView> tableView_;
    QPointer<QStandardItemModel> model_;
    QMetaObject::Connection selectionObservation_;
    std::vector<ScopedNotificationObserver> undoObservers_;
    bool refilling_ = false;
};

} // namespace vtl
