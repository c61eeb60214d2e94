#pragma once
// The record window's list of the library's recordings: a scrolling grid of tiles sorted and sized
// by the two list settings, kept current by the recordings library while the list is shown, with
// a centred label when the library is empty. Owned by the record window; main thread.

#include "recordui/VTLRecordingsLibraryController.h"
#include "recordui/views/RecordingActionsTarget.h"

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

class QLabel;
class QScrollArea;

namespace vtl {

class RecordingsViewRecordingView;
class View;

class RecordingsView : public QWidget, public VTLRecordingsLibraryControllerDelegate {
public:
    RecordingsView(VTLRecordingsLibraryController& library, RecordingActionsTarget* target,
                   QWidget* parent = nullptr);
    ~RecordingsView() override;

    VTLRecordingsLibraryController& library() const { return library_; }
    RecordingActionsTarget* actionsTarget() const { return target_; }
    int sorting() const { return sorting_; }
    void setSorting(int sorting);
    int previewSize() const { return previewSize_; }
    void setPreviewSize(int previewSize);
    std::int64_t currentlyDisplayedRecordings() const {
        return static_cast<std::int64_t>(recordingViews_.size());
    }
    // The tiles in list order (after the last layout).
    std::vector<RecordingsViewRecordingView*> sortedRecordingViews() const;
    RecordingsViewRecordingView* recordingViewForPath(const std::filesystem::path& path) const;
    // Runs after every update of the tiles with their number.
    void setDidChange(std::function<void(std::int64_t)> didChange) { didChange_ = std::move(didChange); }

    QScrollArea* scrollView() const { return scrollView_; }
    QLabel* noRecordingsPresentLabel() const { return noRecordingsPresentLabel_; }
    QWidget* separatorView() const { return separator_; }
    double separatorOpacity() const { return separatorOpacity_; }
    bool isRegistered() const { return registered_; }
    int layoutCount() const { return layoutCount_; }

    void updateRecordingViews();
    void layoutRecordingViews();
    void updateSeparatorLineOpacity();
    // Shows the tiles in the scrolled-to part of the grid and hides the others.
    void updateVisibleTiles();

    // VTLRecordingsLibraryControllerDelegate.
    void recordingsLibraryControllerDidChangeAvailableRecordings(
        VTLRecordingsLibraryController& controller) override;
    void recordingsLibraryControllerDidUpdateRecording(
        VTLRecordingsLibraryController& controller,
        const std::shared_ptr<VTLRecordingsLibraryControllerRecording>& recording) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setRegistered(bool registered);
    void sortRecordingViews();

    VTLRecordingsLibraryController& library_;
    RecordingActionsTarget* target_;
    QScrollArea* scrollView_ = nullptr;
    QWidget* holder_ = nullptr;
    View* content_ = nullptr;
    QWidget* separator_ = nullptr;
    QLabel* noRecordingsPresentLabel_ = nullptr;
    std::map<std::filesystem::path, RecordingsViewRecordingView*> recordingViews_;
    std::vector<RecordingsViewRecordingView*> sorted_;
    // Tiles came or went, or a sort key may have changed since the last sort.
    bool orderIsStale_ = true;
    std::function<void(std::int64_t)> didChange_;
    int sorting_ = 0;
    int previewSize_ = 1;
    double separatorOpacity_ = 0;
    bool registered_ = false;
    int layoutCount_ = 0;
};

} // namespace vtl
