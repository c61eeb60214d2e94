/*
 * Lets the user type a clip's start and duration into two rows of four fields. When a field's
 * editing ends, its row is read as one time and given to the editor, and the editor's verdict goes
 * to answer(), which beeps, closes or refills the fields. Refilling reads both times back from the
 * editor, so the fields do not keep text the model did not take. The model is reached only through
 * the editor.
 */
#include "timeline/views/VTLSequencerClipDetailsPopoverController.h"

#include "platform/foundation/Localization.h"

#include <QGridLayout>
#include <QLabel>

namespace vtl {

TwoDigitTimeField::TwoDigitTimeField(QWidget* parent)
    : QSpinBox(parent) {
    // setValue clamps to this range, which keeps a field to two digits.
    setRange(0, 99);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setAlignment(Qt::AlignRight);
    // While typing, valueChanged waits until the entry is finished.
    setKeyboardTracking(false);
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
}

QValidator::State TwoDigitTimeField::validate(QString& text, int&) const {
    // Empty text has to pass as unfinished, or the user could not clear the field before typing a
    // new number.
    if (text.isEmpty()) return QValidator::Intermediate;
    return timeFieldValue(text.toStdString()) ? QValidator::Acceptable : QValidator::Invalid;
}

int TwoDigitTimeField::valueFromText(const QString& text) const {
    // Text that cannot be read leaves the field at its present value.
    return timeFieldValue(text.toStdString()).value_or(value());
}

QString TwoDigitTimeField::textFromValue(int value) const {
    // Pads with a zero: 7 shows as 07.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

VTLSequencerClipDetailsPopoverController::VTLSequencerClipDetailsPopoverController(
    std::unique_ptr<ClipDetailsEditor> editor, Answers answers, QWidget* parent)
    : QWidget(parent)
    , editor_(std::move(editor))
    , answers_(std::move(answers)) {
    setObjectName("ObjectDetailsPopover");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(4);
    const auto addRow = [&](int row, const char* titleKey, std::array<TwoDigitTimeField*, 4>& fields,
                            void (VTLSequencerClipDetailsPopoverController::*entered)()) {
        grid->addWidget(new QLabel(QString::fromStdString(localizedString(titleKey)), this), row, 0);
        static const char* const separators[] = {":", ":", "."};
        for (int i = 0; i < 4; ++i) {
            fields[std::size_t(i)] = new TwoDigitTimeField(this);
            // Fields take the odd columns 1, 3, 5 and 7 and separators the even ones between them,
            // with the title in column 0. Field 2, the seconds, lands in column 5 and its dot in
            // column 6.
            grid->addWidget(fields[std::size_t(i)], row, 1 + 2 * i);
            if (i < 3) grid->addWidget(new QLabel(separators[i], this), row, 2 + 2 * i);
            connect(fields[std::size_t(i)], &QAbstractSpinBox::editingFinished, this, entered);
        }
    };
    addRow(0, "_ObjectDetails_Start", start_, &VTLSequencerClipDetailsPopoverController::syncObjectStart);
    addRow(1, "_ObjectDetails_Duration", duration_,
           &VTLSequencerClipDetailsPopoverController::syncObjectDuration);
    // Only after both rows exist, since filling dereferences all eight fields.
    syncPopover();
    resize(sizeHint());
}

// The fields are child widgets, deleted by the QWidget destructor after this class's own members
// are gone. A late signal would then reach an editor that no longer exists.
VTLSequencerClipDetailsPopoverController::~VTLSequencerClipDetailsPopoverController() {
    // A field losing its focus while the popover goes ends its editing: that is no entry.
    for (auto* fields : {&start_, &duration_})
        for (TwoDigitTimeField* field : *fields)
            field->disconnect(this);
}

TimeFields
VTLSequencerClipDetailsPopoverController::fieldsOf(const std::array<TwoDigitTimeField*, 4>& fields) {
    // The array order is fixed as hours, minutes, seconds, hundredths; addRow's separators and
    // syncPopover rely on it too.
    return TimeFields{fields[0]->value(), fields[1]->value(), fields[2]->value(), fields[3]->value()};
}

void VTLSequencerClipDetailsPopoverController::syncPopover() {
    const auto fill = [](const std::array<TwoDigitTimeField*, 4>& fields,
                         const std::optional<TimeFields>& time) {
        // Without a time from the editor the row shows zeros.
        const TimeFields shown = time.value_or(TimeFields{});
        const int values[] = {shown.hours, shown.minutes, shown.seconds, shown.hundredths};
        for (std::size_t i = 0; i < 4; ++i) {
            // Keeps the field's signals quiet, so filling it from the model is not reported as a
            // change.
            const QSignalBlocker quiet(fields[i]);
            fields[i]->setValue(values[i]);
        }
    };
    fill(start_, editor_->startFields());
    fill(duration_, editor_->durationFields());
}

void VTLSequencerClipDetailsPopoverController::syncObjectStart() {
    // The whole row is sent, so a change to the minutes passes the hours, seconds and hundredths
    // along as shown.
    answer(editor_->enterStart(fieldsOf(start_)));
}

void VTLSequencerClipDetailsPopoverController::syncObjectDuration() {
    answer(editor_->enterDuration(fieldsOf(duration_)));
}

void VTLSequencerClipDetailsPopoverController::answer(ClipDetailsEntry entry) {
    switch (entry) {
    case ClipDetailsEntry::Gone:
        if (answers_.close) answers_.close();
        // Returns without a refill: the clip is gone, and the close callback may have destroyed
        // this widget.
        return;
    case ClipDetailsEntry::Refused:
        if (answers_.beep) answers_.beep();
        break;
    case ClipDetailsEntry::Accepted:
    case ClipDetailsEntry::Unchanged:
        break;
    }
    // Runs for accepted and unchanged entries as well as refused ones, so the fields show the
    // editor's times and not the typed text.
    syncPopover();
}

} // namespace vtl

// The field's own header is not named after this file, so its meta-object code is made here.
#include "moc_TwoDigitTimeField.cpp"
