#pragma once
// One chapter mark's flag on the time ruler: a label on a grey box (red when selected) that
// stands on a point at its left edge, the mark's time. Presses, drags and releases go to the
// ruler; a right click offers to rename or delete the mark. Owned by the ruler, which removes it
// when its mark goes.

#include <QWidget>
#include <functional>
#include <memory>

class QMouseEvent;

namespace vtl {

class CompositionChapterMark;

class VTLTimeRulerChaptermarkView : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        // Locations in the flag's coordinates.
        std::function<void(VTLTimeRulerChaptermarkView&, QMouseEvent&)> pressed;
        std::function<void(VTLTimeRulerChaptermarkView&, QMouseEvent&)> dragged;
        std::function<void(VTLTimeRulerChaptermarkView&)> released;
        // Empty: the rename item is disabled.
        std::function<void(VTLTimeRulerChaptermarkView&)> rename;
        std::function<void(VTLTimeRulerChaptermarkView&)> remove;
    };

    VTLTimeRulerChaptermarkView(QWidget* ruler, std::shared_ptr<CompositionChapterMark> mark,
                                Handlers handlers);

    const std::shared_ptr<CompositionChapterMark>& representedObject() const { return mark_; }
    void setRepresentedObjectIsSelected(bool selected);
    bool representedObjectIsSelected() const { return selected_; }
    void setRenameAvailable(bool available) { renameAvailable_ = available; }
    // The name the flag shows; redraws when it changed.
    void syncName();

    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void endPress();

    std::shared_ptr<CompositionChapterMark> mark_;
    Handlers handlers_;
    QString name_;
    bool selected_ = false;
    bool renameAvailable_ = false;
    bool pressed_ = false;
};

} // namespace vtl
