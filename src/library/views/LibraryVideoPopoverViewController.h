#pragma once
// The video library popover: the recordings library's items in a searchable table sorted by the
// "documentSortIndex" preference, one row each with poster, name, date, size and duration. A
// double click on a row adds that recording at the editing time and scrolls the timeline to what
// it made; rows drag out as movie paths; Space opens a quick look playing the selected row, in
// which Up and Down move the row and Space or Escape close it. It follows the recordings library
// while it is open (which also keeps the library watching its folder).
// Owned by the popover manager; the window controller outlives it. Main thread.

#include "library/VideoLibraryRows.h"
#include "library/views/LibraryPopovers.h"
#include "library/views/VTLQuickLookTableView.h"
#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PopoverDelegate.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QModelIndex;

namespace vtl {

class CompositionMainWindowController;
class Popover;

class LibraryVideoPopoverViewController : public CompositionViewController,
                                          public PopoverContentView,
                                          public VTLRecordingsLibraryControllerDelegate,
                                          public VTLQuickLookDelegate,
                                          public PopoverDelegate {
public:
    static constexpr const char* interfaceName = "VideoLibraryPopover";

    LibraryVideoPopoverViewController(CompositionMainWindowController& window,
                                      LibraryPopoverServices services);
    ~LibraryVideoPopoverViewController() override;

    QWidget* popoverView() override;
    void freeResources() override;

    QLineEdit* searchField() const { return searchField_; }
    VTLQuickLookTableView* moviesTable() const { return table_; }
    const std::vector<std::shared_ptr<LibraryRecording>>& showingMovieEntries() const { return rows_; }
    // The quick look's window while it is shown, else null.
    QWidget* quickLookWindow() const;
    // The row the quick look shows.
    std::optional<int> quickLookRow() const { return quickLookRow_; }
    // What a double click on a row does.
    void movieTableDoubleClicked(const QModelIndex& index);

    // --- VTLRecordingsLibraryControllerDelegate
    void recordingsLibraryControllerDidChangeAvailableRecordings(
        VTLRecordingsLibraryController& controller) override;
    void recordingsLibraryControllerDidUpdateRecording(
        VTLRecordingsLibraryController& controller,
        const std::shared_ptr<VTLRecordingsLibraryControllerRecording>& recording) override;
    // --- VTLQuickLookDelegate
    void toggleQuickLook() override;
    // --- PopoverDelegate (the quick look)
    void popoverDidClose(Popover& popover) override;

    class RowsModel;

private:
    void loadView();
    void movieSearchFieldTyped();
    void tableChangedSelection();
    std::optional<int> selectedRow() const;
    void showQuickLook(int row);
    void closeQuickLook();

    CompositionMainWindowController& window_;
    LibraryPopoverServices services_;
    // The context of every connection to the view: they end with this controller, while the
    // view itself goes only once its popover window has been let go of.
    QObject context_;
    QPointer<QWidget> view_;
    QPointer<QLineEdit> searchField_;
    QPointer<VTLQuickLookTableView> table_;
    RowsModel* model_ = nullptr;
    std::vector<std::shared_ptr<LibraryRecording>> rows_;
    bool observing_ = false;
    std::optional<UserDefaults::ObserverToken> sortObserver_;
    std::shared_ptr<Popover> quickLook_;
    std::unique_ptr<LibraryPreviewPlayer> quickLookPlayer_;
    std::optional<int> quickLookRow_;
};

} // namespace vtl
