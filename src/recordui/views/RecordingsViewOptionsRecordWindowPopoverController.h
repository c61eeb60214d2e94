#pragma once
// The list options popover: the order of the recordings and the size of their tiles, kept in the
// user defaults "RecordingsViewSorting" and "RecordingsViewPreviewSize". Shared like every record
// window popover; main thread.

#include "recordui/views/BaseRecordWindowPopoverController.h"

#include <functional>

class QComboBox;

namespace vtl {

class UserDefaults;

class RecordingsViewOptionsRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    QComboBox* sortingPopUp() const { return sorting_; }
    QComboBox* previewSizePopUp() const { return previewSize_; }

protected:
    // `changed` runs after either setting was stored.
    RecordingsViewOptionsRecordWindowPopoverController(RecordWindowController* controller,
                                                       UserDefaults& defaults, std::function<void()> changed)
        : BaseRecordWindowPopoverController(controller)
        , defaults_(defaults)
        , changed_(std::move(changed)) {}
    void createContentView() override;

private:
    friend class BaseRecordWindowPopoverController;
    UserDefaults& defaults_;
    std::function<void()> changed_;
    QComboBox* sorting_ = nullptr;
    QComboBox* previewSize_ = nullptr;
};

} // namespace vtl
