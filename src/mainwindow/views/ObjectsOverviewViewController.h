#pragma once
// The objects overview popover: every object of the composition in a table (name, start, kind) by
// start time, filtered by the search field; picking rows selects those objects in the window and
// scrolls them into view. The rows are copies taken when it opens, holding the objects weakly.
// Owned by the popover manager; the window controller outlives it.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/OverviewRows.h"
#include "mainwindow/views/ObjectsOverviewTableModel.h"
#include "mainwindow/views/OverviewFilterModel.h"
#include "mainwindow/views/PopoverContentView.h"

#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <vector>

namespace vtl {

class CompositionMainWindowController;

class ObjectsOverviewViewController : public CompositionViewController, public PopoverContentView {
public:
    static constexpr const char* interfaceName = "ObjectsOverviewPopup";

    explicit ObjectsOverviewViewController(CompositionMainWindowController& window);
    ~ObjectsOverviewViewController() override;

    QWidget* popoverView() override;
    void makeSearchFieldFirstResponder();
    void freeResources() override;

    QLineEdit* searchField() const { return searchField_; }
    QTableView* tableView() const { return tableView_; }
    const std::vector<ObjectsOverviewRow>& rows() const { return rows_; }

private:
    void loadView();
    void selectionChanged();

    CompositionMainWindowController& window_;
    std::vector<ObjectsOverviewRow> rows_;
    QPointer<QWidget> view_;
    QPointer<QLineEdit> searchField_;
    QPointer<QTableView> tableView_;
    QPointer<ObjectsOverviewTableModel> model_;
    QPointer<OverviewFilterModel> filter_;
    QMetaObject::Connection selectionObservation_;
};

} // namespace vtl
