#pragma once
// The video library's table: Space asks its quick-look delegate to show or hide the preview of the
// selected row (and does nothing without one); every other key is the table's. Owned by the
// popover's view; the delegate is not owned. Main thread.

#include <QTableView>

namespace vtl {

class VTLQuickLookDelegate {
public:
    virtual void toggleQuickLook() = 0;

protected:
    ~VTLQuickLookDelegate() = default;
};

class VTLQuickLookTableView : public QTableView {
    Q_OBJECT
public:
    explicit VTLQuickLookTableView(QWidget* parent = nullptr);

    VTLQuickLookDelegate* quickLookDelegate() const { return quickLookDelegate_; }
    void setQuickLookDelegate(VTLQuickLookDelegate* delegate) { quickLookDelegate_ = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VTLQuickLookDelegate* quickLookDelegate_ = nullptr;
};

} // namespace vtl
