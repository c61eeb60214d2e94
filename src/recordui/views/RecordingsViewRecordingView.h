#pragma once
// One tile of the recordings list: a filmstrip of the recording's preview images with its name and
// data below, a spinner while its data is gathered, a dashed outline when it is broken. A click
// opens its preview popover, a double click makes a composition of it, and it has a contextual
// menu. Owned by the list's content view; main thread.

#include "platform/graphics/TextLine.h"
#include "platform/imaging/pixels/BitmapImage.h"
#include "platform/ui/View.h"
#include "recordui/RecordingsListLayout.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"
#include "recordui/views/RecordingActionsTarget.h"

#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

class QDateTime;
class QLocale;
class QMenu;
class QPainter;
class QRectF;
class QString;

namespace vtl {

class RecordingsView;

class RecordingsViewRecordingView : public View, public BaseRecordWindowPopoverControllerDelegate {
public:
    // The creation date as tiles show it: the locale's short date and time, without seconds.
    static QString tileDateText(const QDateTime& date, const QLocale& locale);
    RecordingsViewRecordingView(RecordingActionsTarget::Recording recording, RecordingsView* recordingsView);
    ~RecordingsViewRecordingView() override;

    const RecordingActionsTarget::Recording& recording() const { return recording_; }
    bool isFlipped() const override { return true; }
    // Shows the spinner while the recording waits for its data; redraws.
    void updateFromRecording();
    bool spinnerIsShown() const { return spinner_.isActive(); }
    bool mouseIsInside() const { return mouseIsInside_; }
    void setMouseIsInside(bool inside);

    // Opens the popover that fits the recording (none for an unplayable one).
    void delayedOpenPopover();
    bool popoverOpenIsPending() const { return openTimer_.isActive(); }
    const std::shared_ptr<BaseRecordWindowPopoverController>& currentlyOpenPopoverController() const {
        return currentPopover_;
    }
    void closePopover();
    // The menu for the recording as it is now; the caller owns it.
    QMenu* menuForEvent();
    // How many times the filmstrip was scaled (it is kept while size and images stay).
    int stripRenderCount() const { return stripRenders_; }

    // BaseRecordWindowPopoverControllerDelegate.
    void recordWindowPopoverWillClose(BaseRecordWindowPopoverController& popover) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    RecordingActionsTarget* target() const;
    void performMenuAction(RecordingMenuAction action);
    const QPixmap& strip(const std::vector<BitmapImage>& images, QSize size);
    struct TextLine;
    void drawTextLine(QPainter& painter, int index, const QString& text, const QFont& font,
                      const QRectF& rect, double opacity);

    RecordingActionsTarget::Recording recording_;
    RecordingsView* recordingsView_;
    std::shared_ptr<BaseRecordWindowPopoverController> currentPopover_;
    QTimer openTimer_;
    QTimer spinner_;
    int spinnerStep_ = 0;
    bool mouseIsDown_ = false;
    bool mouseIsInside_ = false;
    bool doubleClicked_ = false;
    QPixmap strip_;
    QSize stripSize_;
    const void* stripImages_ = nullptr;
    std::size_t stripCount_ = 0;
    int stripRenders_ = 0;
    // Made at the first paint of a ready tile.
    std::unique_ptr<std::array<TextLine, 3>> textLines_;
    std::unique_ptr<std::array<QFont, 2>> fonts_;
};

} // namespace vtl
