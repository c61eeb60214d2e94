#pragma once
// The small popover content shown while a clip end is trimmed: the clip's duration as
// hours:minutes:seconds.hundredths. Owned by its popover (as the content's owner); main thread.

#include <QWidget>

class QLabel;

namespace vtl {

class VTLTrimPopoverViewController : public QWidget {
    Q_OBJECT
public:
    explicit VTLTrimPopoverViewController(QWidget* parent = nullptr);

    double duration() const { return duration_; }
    void setDuration(double seconds);
    QLabel* durationField() const { return durationField_; }

private:
    QLabel* durationField_ = nullptr;
    double duration_ = 0;
};

} // namespace vtl
