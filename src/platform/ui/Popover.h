#pragma once
// A transient window that shows a content view next to a rectangle of a view. An interactive
// popover is a Qt::Popup window: it holds the pointer and the keys while shown, so whatever its
// behaviour it closes on Escape and on a click outside, and one asked for while a mouse button is
// held waits for the release (a gesture keeps its grab to the end). A readout popover takes no
// input, no focus and no grab, and may show during a gesture. While shown a popover keeps itself
// alive (the caller may let go of it); it lets go when it closes. Shared through std::shared_ptr;
// create with Popover::create().

#include "platform/foundation/Geometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace vtl {

class PopoverDelegate;
class View;

enum class PopoverBehavior { ApplicationDefined = 0, Transient = 1, Semitransient = 2 };
// Whether the popover's window takes the pointer and the keys.
enum class PopoverInput { Interactive, None };
// Sides of a rectangle in the view's coordinates: MinY is the bottom of an unflipped view.
enum class RectEdge { MinX = 0, MinY = 1, MaxX = 2, MaxY = 3 };

// The side of its anchor a popover shows on, on the screen (y down).
enum class PopoverSide { Left, Right, Above, Below };

// Where a popover's window of `size` goes beside `anchor` (both in screen coordinates): centred on
// the side asked for; on the opposite side when only that one has room (else on the roomier one);
// then moved along, and in from the far side, so it stays within `available` (the screen's usable
// area) wherever it fits. An empty `available` leaves the place as it is.
QPoint popoverWindowOrigin(const QRect& anchor, const QSize& size, PopoverSide side, const QRect& available);

class Popover : public std::enable_shared_from_this<Popover> {
public:
    static std::shared_ptr<Popover> create();
    ~Popover();
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    // The popover takes the view (and deletes it with itself); its size is the popover's.
    void setContentView(QWidget* view);
    QWidget* contentView() const { return content_; }
    // An object kept alive as long as the popover (the content's controller).
    void setContentOwner(std::shared_ptr<void> owner) { contentOwner_ = std::move(owner); }
    PopoverBehavior behavior() const { return behavior_; }
    void setBehavior(PopoverBehavior behavior);
    // Set before the first show.
    void setInput(PopoverInput input);
    PopoverInput input() const { return input_; }
    PopoverDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverDelegate* delegate);

    // Shows the popover beside the rectangle (in the view's coordinates), on the preferred side.
    void showRelativeToRect(const Rect& positioningRect, View* view, RectEdge preferredEdge);
    void close();
    bool isShown() const;
    // Asked to show while a mouse button was held; shows at the release.
    bool isWaitingForRelease() const { return waitingForRelease_ != nullptr; }
    // The popup window (null before the first show).
    QWidget* window() const { return window_; }

    // Called by the popup window when it is closing.
    void windowIsClosing();
    // Called by the popup window when Escape closes it.
    void noteClosingByKey() { closedByKey_ = true; }
    // Whether the user closed it with the keyboard (Escape) rather than a click outside.
    bool wasClosedByKey() const { return closedByKey_; }

private:
    // Forgets itself in the popovers it serves as it goes.
    friend class PopoverDelegate;
    Popover() = default;
    void showWindow();
    void stopWaitingForRelease();

    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
    std::shared_ptr<void> contentOwner_;
    std::shared_ptr<Popover> keepAlive_;
    PopoverBehavior behavior_ = PopoverBehavior::ApplicationDefined;
    PopoverInput input_ = PopoverInput::Interactive;
    QObject* waitingForRelease_ = nullptr;
    PopoverDelegate* delegate_ = nullptr;
    bool closing_ = false;
    bool closeRequested_ = false;
    bool closedByKey_ = false;
};

} // namespace vtl
