/*
 * Builds a one-label panel and rewrites the label's text whenever the duration is set.
 */
#include "timeline/views/VTLTrimPopoverViewController.h"

#include "drawing/StringAdditions.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vtl {

VTLTrimPopoverViewController::VTLTrimPopoverViewController(QWidget* parent)
    : QWidget(parent) {
    setObjectName("SequencerDurationTrimming");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    durationField_ = new QLabel(this);
    durationField_->setAlignment(Qt::AlignCenter);
    QFont font = durationField_->font();
    font.setFamily("monospace");
    durationField_->setFont(font);
    layout->addWidget(durationField_);
    // The label needs its text before sizeHint() is asked, or the panel would be sized for an
    // empty label.
    setDuration(0);
    resize(sizeHint());
}

void VTLTrimPopoverViewController::setDuration(double seconds) {
    duration_ = seconds;
    durationField_->setText(QString::fromStdString(hoursMinutesSecondsFramesFromTime(seconds)));
}

} // namespace vtl
