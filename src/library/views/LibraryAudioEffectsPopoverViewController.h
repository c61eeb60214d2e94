#pragma once
// The audio effects popover: the built-in effect units by name. A double click on a row adds the
// effect to every selected object that takes it now, in one undo step (none when no object takes
// it), and closes the popover; a drag carries the effect to an audio clip. Owned by the popover
// manager; the window controller outlives it.

#include "mainwindow/CompositionViewController.h"
#include "mainwindow/views/PopoverContentView.h"
#include "platform/foundation/PropertyList.h"

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace vtl {

class CompositionMainWindowController;

class LibraryAudioEffectsPopoverViewController : public CompositionViewController, public PopoverContentView {
public:
    static constexpr const char* interfaceName = "AudioEffectsPopover";

    explicit LibraryAudioEffectsPopoverViewController(CompositionMainWindowController& window);

    QWidget* popoverView() override;
    // The keys go to the list or grid from the start.
    void setupWithInfo(const PopoverInfo& info) override;

    QListWidget* audioFiltersTableView() const { return tableView_; }
    const std::vector<PlistDictionary>& audioFilters() const { return audioFilters_; }
    // The double action: the row's effect, then the popover closes. A row outside the list does
    // nothing.
    void tableviewDoubleClicked(int row);

private:
    void loadView();

    CompositionMainWindowController& window_;
    std::vector<PlistDictionary> audioFilters_;
    QPointer<QWidget> view_;
    QPointer<QListWidget> tableView_;
};

} // namespace vtl
