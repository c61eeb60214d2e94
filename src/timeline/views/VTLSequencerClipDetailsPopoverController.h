#pragma once
// The clip details popover: a clip's start and duration as hours, minutes, seconds and hundredths
// in eight two-digit fields. An entry is taken when a field's editing ends: accepted, it changes
// the clip and the fields show the model again; refused, it beeps and the fields show the model
// again. When the clip has left the composition the popover asks to close. Made fresh for every
// opening; owned by its popover (as the content); borrows the container through its editor.

#include "timeline/ClipDetails.h"
#include "timeline/views/TwoDigitTimeField.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

namespace vtl {

class VTLSequencerClipDetailsPopoverController : public QWidget {
    Q_OBJECT
public:
    struct Answers {
        std::function<void()> beep;
        std::function<void()> close;
    };

    VTLSequencerClipDetailsPopoverController(std::unique_ptr<ClipDetailsEditor> editor, Answers answers,
                                             QWidget* parent = nullptr);
    ~VTLSequencerClipDetailsPopoverController() override;

    // Fills the fields from the model.
    void syncPopover();
    // The entries of the start and the duration fields.
    void syncObjectStart();
    void syncObjectDuration();

    const ClipDetailsEditor& editor() const { return *editor_; }
    // Hours, minutes, seconds, hundredths.
    const std::array<TwoDigitTimeField*, 4>& startFields() const { return start_; }
    const std::array<TwoDigitTimeField*, 4>& durationFields() const { return duration_; }

private:
    static TimeFields fieldsOf(const std::array<TwoDigitTimeField*, 4>& fields);
    void answer(ClipDetailsEntry entry);

    std::unique_ptr<ClipDetailsEditor> editor_;
    Answers answers_;
    std::array<TwoDigitTimeField*, 4> start_{};
    std::array<TwoDigitTimeField*, 4> duration_{};
};

} // namespace vtl
