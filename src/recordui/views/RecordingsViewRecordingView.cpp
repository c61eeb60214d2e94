#include "recordui/views/RecordingsViewRecordingView.h"

#include "platform/foundation/Localization.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"
#include "recordui/views/BrokenRecordingRecordWindowPopoverController.h"
#include "recordui/views/QTMoviePreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingPreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingsView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace vtl {

namespace {

// Dark text over a one-point light shadow below it.
void drawEmbossedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      double opacity, bool wrap) {
    painter.save();
    painter.setFont(font);
    const int flags = Qt::AlignHCenter | (wrap ? Qt::TextWordWrap | Qt::AlignVCenter : Qt::AlignTop);
    const QString shown =
        wrap ? text : QFontMetrics(font).elidedText(text, Qt::ElideMiddle, static_cast<int>(rect.width()));
    painter.setPen(QColor(255, 255, 255, static_cast<int>(opacity * 160)));
    painter.drawText(rect.translated(0, 1), flags, shown);
    painter.setPen(QColor(0, 0, 0, static_cast<int>(opacity * 255)));
    painter.drawText(rect, flags, shown);
    painter.restore();
}

QImage qImageOf(const BitmapImage& image) {
    return QImage(image.data(), static_cast<int>(image.width()), static_cast<int>(image.height()),
                  static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32);
}

} // namespace

RecordingsViewRecordingView::RecordingsViewRecordingView(RecordingActionsTarget::Recording recording,
                                                         RecordingsView* recordingsView)
    : View(Rect(0, 0, 100, 100))
    , recording_(std::move(recording))
    , recordingsView_(recordingsView) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    openTimer_.setSingleShot(true);
    openTimer_.setInterval(200);
    QObject::connect(&openTimer_, &QTimer::timeout, this, [this] { delayedOpenPopover(); });
    spinner_.setInterval(80);
    QObject::connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update();
    });
}

RecordingsViewRecordingView::~RecordingsViewRecordingView() {
    closePopover();
}

RecordingActionsTarget* RecordingsViewRecordingView::target() const {
    return recordingsView_ ? recordingsView_->actionsTarget() : nullptr;
}

void RecordingsViewRecordingView::updateFromRecording() {
    if (recording_->needsToQueryData()) {
        if (!spinner_.isActive()) spinner_.start();
    } else {
        spinner_.stop();
    }
    update();
}

void RecordingsViewRecordingView::setMouseIsInside(bool inside) {
    if (inside == mouseIsInside_) return;
    mouseIsInside_ = inside;
    update();
}

void RecordingsViewRecordingView::closePopover() {
    openTimer_.stop();
    if (!currentPopover_) return;
    std::shared_ptr<BaseRecordWindowPopoverController> popover = std::move(currentPopover_);
    popover->setDelegate(nullptr);
    popover->close();
}

void RecordingsViewRecordingView::recordWindowPopoverWillClose(BaseRecordWindowPopoverController& popover) {
    if (currentPopover_.get() != &popover) return;
    currentPopover_->setDelegate(nullptr);
    currentPopover_.reset();
}

void RecordingsViewRecordingView::delayedOpenPopover() {
    if (!window() || !window()->isVisible()) return;
    closePopover();
    const RecordingQueriedData data = recording_->data();
    const RecordingKind kind = recording_->recordingKind();
    std::shared_ptr<BaseRecordWindowPopoverController> popover;
    if (data.isBroken)
        popover = BaseRecordWindowPopoverController::create<BrokenRecordingRecordWindowPopoverController>(
            target(), recording_);
    else if (kind == RecordingKind::Package && !data.isIOSOnlyMovie)
        popover = BaseRecordWindowPopoverController::create<RecordingPreviewRecordWindowPopoverController>(
            target(), recording_);
    else if (kind == RecordingKind::Movie || data.isIOSOnlyMovie)
        popover = BaseRecordWindowPopoverController::create<QTMoviePreviewRecordWindowPopoverController>(
            target(), recording_, data.isIOSOnlyMovie);
    if (!popover) return;
    currentPopover_ = popover;
    popover->setDelegate(this);
    popover->openAttachedToView(this);
}

QMenu* RecordingsViewRecordingView::menuForEvent() {
    auto* menu = new QMenu;
    const bool used = target() && target()->recordingIsUsedByUnsavedDocument(recording_);
    for (const RecordingMenuItem& item :
         recordingContextMenu(recording_->isBroken(), recording_->recordingKind(), used)) {
        if (item.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(QString::fromStdString(localizedString(item.titleKey)));
        action->setData(static_cast<int>(item.action));
        const RecordingMenuAction which = item.action;
        QObject::connect(action, &QAction::triggered, this, [this, which] { performMenuAction(which); });
    }
    return menu;
}

void RecordingsViewRecordingView::performMenuAction(RecordingMenuAction action) {
    RecordingActionsTarget* actions = target();
    if (!actions) return;
    // The action may remove this tile: keep what it needs.
    const RecordingActionsTarget::Recording recording = recording_;
    switch (action) {
    case RecordingMenuAction::CreateComposition:
        actions->createCompositionForRecording(recording);
        break;
    case RecordingMenuAction::Export:
        actions->exportRecording(recording);
        break;
    case RecordingMenuAction::Reveal:
        actions->revealRecordingInFinder(recording);
        break;
    case RecordingMenuAction::Delete:
        actions->deleteRecording(recording, this);
        break;
    case RecordingMenuAction::Rename:
        actions->renameRecording(recording, this);
        break;
    }
}

void RecordingsViewRecordingView::contextMenuEvent(QContextMenuEvent* event) {
    openTimer_.stop();
    std::unique_ptr<QMenu> menu(menuForEvent());
    menu->exec(event->globalPos());
}

void RecordingsViewRecordingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return View::mousePressEvent(event);
    mouseIsDown_ = true;
}

void RecordingsViewRecordingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !mouseIsDown_) return View::mouseReleaseEvent(event);
    mouseIsDown_ = false;
    if (doubleClicked_) {
        doubleClicked_ = false;
        return;
    }
    openTimer_.stop();
    // A tile still gathering its data has nothing to preview yet.
    if (rect().contains(event->position().toPoint()) && !recording_->needsToQueryData()) openTimer_.start();
}

void RecordingsViewRecordingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return View::mouseDoubleClickEvent(event);
    openTimer_.stop();
    mouseIsDown_ = true;
    doubleClicked_ = true;
    if (RecordingActionsTarget* actions = target()) {
        const RecordingActionsTarget::Recording recording = recording_;
        actions->createCompositionForRecording(recording);
    }
}

void RecordingsViewRecordingView::enterEvent(QEnterEvent* event) {
    View::enterEvent(event);
    setMouseIsInside(true);
}

void RecordingsViewRecordingView::leaveEvent(QEvent* event) {
    View::leaveEvent(event);
    setMouseIsInside(false);
}

const QPixmap& RecordingsViewRecordingView::strip(const std::vector<BitmapImage>& images, QSize size) {
    const void* first = images.empty() ? nullptr : images.front().data();
    if (size == stripSize_ && first == stripImages_ && images.size() == stripCount_ && !strip_.isNull())
        return strip_;
    stripSize_ = size;
    stripImages_ = first;
    stripCount_ = images.size();
    ++stripRenders_;
    const qreal ratio = devicePixelRatioF();
    strip_ = QPixmap(size * ratio);
    strip_.setDevicePixelRatio(ratio);
    strip_.fill(Qt::transparent);
    if (images.empty() || size.isEmpty()) return strip_;
    QPainter painter(&strip_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int segment = size.width() / static_cast<int>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        painter.drawImage(QRectF(static_cast<double>(i) * segment, 0, segment - 1, size.height()),
                          qImageOf(images[i]));
    return strip_;
}

void RecordingsViewRecordingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QRectF inner = bounds.adjusted(8, 8, -8, -8);
    const RecordingQueriedData data = recording_->data();
    const auto dashedOutline = [&](QColor color) {
        QPen pen(color, 5, Qt::CustomDashLine);
        pen.setDashPattern({1.0, 1.0});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(3, 3, -3, -3), 8, 8);
    };
    if (data.isBroken) {
        dashedOutline(QColor(255, 0, 0, mouseIsInside_ ? 51 : 13));
        QFont font = this->font();
        font.setPointSize(10);
        font.setBold(true);
        const QString hint = QString::fromStdString(fillLocalizedFormat(
            localizedString("_RecordingsView_BrokenMovieHint"), {recording_->displayName()}));
        drawEmbossedText(painter, inner.adjusted(10, 0, -10, 0), hint, font, 0.6, true);
        return;
    }
    if (data.needsToQueryData) {
        dashedOutline(QColor(0, 0, 0, 13));
        // The spinner: twelve spokes, one brighter each step.
        const QPointF centre = bounds.center();
        for (int i = 0; i < 12; ++i) {
            const double angle = (i - spinnerStep_) * M_PI / 6;
            const int alpha = 40 + ((12 + i - spinnerStep_) % 12) * 15;
            painter.setPen(QPen(QColor(0, 0, 0, std::min(alpha, 255)), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre + QPointF(std::cos(angle) * 5, std::sin(angle) * 5),
                             centre + QPointF(std::cos(angle) * 11, std::sin(angle) * 11));
        }
        return;
    }
    painter.setPen(QPen(QColor(0, 0, 0, mouseIsInside_ ? 51 : 26), 1));
    painter.setBrush(QColor(255, 255, 255, mouseIsInside_ ? 255 : 153));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const int stripHeight = std::max(0, static_cast<int>(inner.height() - 42));
    const QSize stripSize(static_cast<int>(inner.width()), stripHeight);
    painter.setOpacity(mouseIsInside_ ? 1.0 : 0.75);
    painter.drawPixmap(inner.topLeft(), strip(data.previewImages, stripSize));
    painter.setOpacity(1.0);
    QFont nameFont = font();
    nameFont.setPointSize(10);
    nameFont.setBold(true);
    QFont small = font();
    small.setPointSize(9);
    const double x = inner.x();
    const double w = inner.width();
    const double y = inner.y() + stripHeight;
    drawEmbossedText(painter, QRectF(x, y + 4, w, 12), QString::fromStdString(recording_->displayName()),
                     nameFont, 0.9, false);
    drawEmbossedText(painter, QRectF(x, y + 18, w, 12),
                     QString::fromStdString(recordingDisplaySize(data.size) + ", " +
                                            recordingDisplayByteCount(data.fileSize)),
                     small, 0.6, false);
    drawEmbossedText(painter, QRectF(x, y + 30, w, 12),
                     QString::fromStdString(recordingDisplayDuration(data.duration) + ", " +
                                            recording_->displayCreationDate()),
                     small, 0.6, false);
}

} // namespace vtl
