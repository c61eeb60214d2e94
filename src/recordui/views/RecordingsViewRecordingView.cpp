/*
 * Shows one recording as a tile and answers the mouse on it. A click starts a single-shot timer
 * that opens a popover suited to the recording; a double click stops that timer and asks the
 * target for a composition, and the context menu sends its choices to the same target. paintEvent
 * picks one of three looks from the queried data: broken, still being queried, or ready, with a
 * filmstrip above three lines of text. The ready look's background, strip and text layouts are
 * kept between paints, so each has a check that decides when it must be made again.
 */
#include "recordui/views/RecordingsViewRecordingView.h"

#include "platform/foundation/Localization.h"
#include "recordui/RecordingsListLayout.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"
#include "recordui/views/BrokenRecordingRecordWindowPopoverController.h"
#include "recordui/views/QTMoviePreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingPreviewRecordWindowPopoverController.h"
#include "recordui/views/RecordingsView.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <cmath>

namespace vtl {

namespace {

// Dark text over a one-point light shadow below it.
void drawEmbossedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      double opacity) {
    painter.save();
    painter.setFont(font);
    const int flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::AlignVCenter;
    // At an opacity of 0.6 the shadow gets alpha 96 and the text 153. The shadow goes first so
    // that the dark text covers it.
    painter.setPen(QColor(255, 255, 255, static_cast<int>(opacity * 160)));
    painter.drawText(rect.translated(0, 1), flags, text);
    painter.setPen(QColor(0, 0, 0, static_cast<int>(opacity * 255)));
    painter.drawText(rect, flags, text);
    painter.restore();
}

QImage qImageOf(const BitmapImage& image) {
    // Wraps the pixels without copying them, so the BitmapImage must outlive the result; strip
    // uses it just for the length of one draw call. RGB32 ignores the alpha byte.
    return QImage(image.data(), static_cast<int>(image.width()), static_cast<int>(image.height()),
                  static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32);
}

// Corner radius 8 plus the half-point inset and the line.
constexpr int tileBackgroundMargin = 9;

// The ready tile's rounded background, drawn once for each look and stretched over a tile of any
// size by its nine parts: an antialiased rounded rectangle is the costliest thing a tile paints.
const QPixmap& tileBackground(bool mouseInside, qreal ratio) {
    // Shared by all tiles, with one entry per hover state. An entry is drawn again when asked for
    // at another pixel ratio, so use the returned reference at once and don't keep it.
    static QPixmap looks[2];
    QPixmap& look = looks[mouseInside ? 1 : 0];
    if (look.isNull() || look.devicePixelRatio() != ratio) {
        // Two margins of 9 and a middle of 2 make 20: the corners stay whole and the 2 points
        // between them are what drawTileBackground stretches.
        const int side = 2 * tileBackgroundMargin + 2;
        // Allocated in device pixels, 40 by 40 at a ratio of 2. Once the ratio is set, the painter
        // below works in the 20 by 20 logical units.
        look = QPixmap(QSize(side, side) * ratio);
        look.setDevicePixelRatio(ratio);
        look.fill(Qt::transparent);
        QPainter painter(&look);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, mouseInside ? 51 : 26), 1));
        painter.setBrush(QColor(255, 255, 255, mouseInside ? 255 : 153));
        // The half-point inset centres the one-point line inside the outermost row and column, so
        // none of it is cut off at the edge.
        painter.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 8, 8);
    }
    return look;
}

// The background over any tile: the look's corners as they are, its edges stretched, and the
// middle (most of the tile) as a plain fill.
void drawTileBackground(QPainter& painter, const QRect& target, bool mouseInside, qreal ratio) {
    const QPixmap& look = tileBackground(mouseInside, ratio);
    const int m = tileBackgroundMargin;
    const int side = 2 * m + 2;
    const int w = target.width();
    const int h = target.height();
    // Below 20 points in either direction the corners would overlap and the edges get negative
    // lengths, so the whole look is scaled instead.
    if (w < side || h < side) {
        painter.drawPixmap(target, look);
        return;
    }
    // Takes both rectangles in logical units. The source is multiplied by the ratio because
    // drawPixmap reads it in the pixmap's own pixels: the right corner's 11 becomes 22 at a ratio
    // of 2.
    const auto part = [&](int x, int y, int width, int height, int sx, int sy, int sw, int sh) {
        painter.drawPixmap(QRectF(target.x() + x, target.y() + y, width, height), look,
                           QRectF(sx * ratio, sy * ratio, sw * ratio, sh * ratio));
    };
    part(0, 0, m, m, 0, 0, m, m);
    part(w - m, 0, m, m, side - m, 0, m, m);
    part(0, h - m, m, m, 0, side - m, m, m);
    part(w - m, h - m, m, m, side - m, side - m, m, m);
    // The edges stretch along one direction only: on a tile 200 wide, the 2 points of the top edge
    // are drawn over 182.
    part(m, 0, w - 2 * m, m, m, 0, 2, m);
    part(m, h - m, w - 2 * m, m, m, side - m, 2, m);
    part(0, m, m, h - 2 * m, 0, m, m, 2);
    part(w - m, m, m, h - 2 * m, side - m, m, m, 2);
    // Must use the same colours as the brush in tileBackground, or the middle would stand out from
    // the edges.
    painter.fillRect(QRect(target.x() + m, target.y() + m, w - 2 * m, h - 2 * m),
                     QColor(255, 255, 255, mouseInside ? 255 : 153));
}

} // namespace

// One line of text under the filmstrip, laid out once and again only when its text, or the room
// it has while it does not fit, changes.
struct RecordingsViewRecordingView::TextLine {
    QString text;
    // Width of the full text, while shownWidth below is that of the possibly shortened text;
    // drawTextLine compares the two to tell whether the line is elided.
    double naturalWidth = 0;
    // Negative until the first layout, which makes drawTextLine build the line even when its text
    // is empty.
    int room = -1;
    QStaticText shown;
    double shownWidth = 0;
};

RecordingsViewRecordingView::RecordingsViewRecordingView(RecordingActionsTarget::Recording recording,
                                                         RecordingsView* recordingsView)
    : View(Rect(0, 0, 100, 100))
    , recording_(std::move(recording))
    , recordingsView_(recordingsView) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    openTimer_.setSingleShot(true);
    // The wait leaves time for a second click: a double click arriving within 200 ms stops the
    // timer before the popover opens.
    openTimer_.setInterval(200);
    QObject::connect(&openTimer_, &QTimer::timeout, this, [this] { delayedOpenPopover(); });
    spinner_.setInterval(80);
    QObject::connect(&spinner_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        update();
    });
}

RecordingsViewRecordingView::~RecordingsViewRecordingView() {
    // Also clears the popover's delegate, which would otherwise go on pointing at a destroyed
    // tile.
    closePopover();
}

RecordingActionsTarget* RecordingsViewRecordingView::target() const {
    return recordingsView_ ? recordingsView_->actionsTarget() : nullptr;
}

void RecordingsViewRecordingView::updateFromRecording() {
    if (recording_->needsToQueryData()) {
        // Calling start() on a running timer would begin its interval anew, so frequent updates
        // could keep it from firing.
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
    // The member is emptied before the close, so a call to recordWindowPopoverWillClose from
    // inside it finds nothing to do. The local pointer keeps the popover alive until close
    // returns.
    std::shared_ptr<BaseRecordWindowPopoverController> popover = std::move(currentPopover_);
    popover->setDelegate(nullptr);
    popover->close();
}

void RecordingsViewRecordingView::recordWindowPopoverWillClose(BaseRecordWindowPopoverController& popover) {
    // A popover that is no longer the current one must not clear its successor.
    if (currentPopover_.get() != &popover) return;
    currentPopover_->setDelegate(nullptr);
    // May release the last reference, so `popover` must not be used after this.
    currentPopover_.reset();
}

void RecordingsViewRecordingView::delayedOpenPopover() {
    // The window may have been hidden during the timer's wait.
    if (!window() || !window()->isVisible()) return;
    closePopover();
    const RecordingQueriedData data = recording_->data();
    const RecordingKind kind = recording_->recordingKind();
    std::shared_ptr<BaseRecordWindowPopoverController> popover;
    // The order matters: a broken recording gets its own popover whatever its kind, and a package
    // flagged isIOSOnlyMovie passes over the package preview to the movie one. What fits no branch
    // opens nothing.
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
    // Stored and given its delegate before it opens, so a close during opening is already handled.
    currentPopover_ = popover;
    popover->setDelegate(this);
    popover->openAttachedToView(this);
}

// The caller owns the returned menu, which has no parent; contextMenuEvent holds it in a
// unique_ptr.
QMenu* RecordingsViewRecordingView::menuForEvent() {
    auto* menu = new QMenu;
    const bool used = target() && target()->recordingIsUsedByUnsavedDocument(recording_);
    for (const RecordingMenuItem& item :
         recordingContextMenu(recording_->isBroken(), recording_->recordingKind(), used)) {
        if (item.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(QString::fromStdString(localizedString(item.titleKey)));
        action->setData(static_cast<int>(item.action));
        // The handler runs long after this loop, so it captures a copy of the action and not the
        // loop's reference.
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
    // exec runs its own event loop, in which a pending click timer would open a popover while the
    // menu is up.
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
    // This release ends a double click. Without the flag it would count as a plain click and start
    // the timer again.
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
    // Qt delivers the second press as this event and not as mousePressEvent. The flag has to be
    // set here, or the release handler would return early and leave doubleClicked_ set for the
    // next click.
    mouseIsDown_ = true;
    doubleClicked_ = true;
    if (RecordingActionsTarget* actions = target()) {
        // A copy, for the same reason as in performMenuAction: the call may end with this tile
        // removed.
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

// Returns the cached strip while the size, the image count and the address of the first image's
// pixels are unchanged. The pixels themselves are not compared.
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
    // Leaves a blank strip when there is nothing to draw, and keeps the division below from
    // dividing by zero.
    if (images.empty() || size.isEmpty()) return strip_;
    QPainter painter(&strip_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Whole-number division: five images in a width of 184 get 36 points each, 35 of them painted
    // and one left as a gap, with 4 points unused at the right.
    const int segment = size.width() / static_cast<int>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
        painter.drawImage(QRectF(static_cast<double>(i) * segment, 0, segment - 1, size.height()),
                          qImageOf(images[i]));
    return strip_;
}

// The index, 0 to 2, picks the cached line. The font is not part of the check for changes, so an
// index must be given the same font in every paint.
void RecordingsViewRecordingView::drawTextLine(QPainter& painter, int index, const QString& text,
                                               const QFont& font, const QRectF& rect, double opacity) {
    if (!textLines_) textLines_ = std::make_unique<std::array<TextLine, 3>>();
    TextLine& line = (*textLines_)[static_cast<std::size_t>(index)];
    const int room = static_cast<int>(rect.width());
    const bool textChanged = text != line.text;
    if (textChanged) {
        line.text = text;
        line.naturalWidth = QFontMetricsF(font).horizontalAdvance(text);
    }
    // A line that fits stays as it is whatever room it gets.
    const bool fits = line.naturalWidth <= room;
    // For a text 80 wide, going from a room of 100 to 120 keeps the layout. Shrinking to 60 elides
    // it, and growing back to 100 builds it in full again, because shownWidth is then less than
    // naturalWidth.
    if (textChanged || line.room < 0 ||
        (room != line.room && (!fits || line.shownWidth < line.naturalWidth))) {
        line.room = room;
        const QString shown = fits ? text : QFontMetrics(font).elidedText(text, Qt::ElideMiddle, room);
        line.shown = QStaticText(shown);
        // Keeps a name that contains markup characters from being read as rich text.
        line.shown.setTextFormat(Qt::PlainText);
        line.shown.prepare(QTransform(), font);
        line.shownWidth = fits ? line.naturalWidth : QFontMetricsF(font).horizontalAdvance(shown);
    }
    painter.setFont(font);
    // Rounded down so the offset from the left is whole: 101 points of text in 184 leave 41.5 and
    // start at 41.
    const QPointF at(rect.x() + std::floor((rect.width() - line.shownWidth) / 2), rect.y());
    painter.setPen(QColor(255, 255, 255, static_cast<int>(opacity * 160)));
    painter.drawStaticText(at + QPointF(0, 1), line.shown);
    painter.setPen(QColor(0, 0, 0, static_cast<int>(opacity * 255)));
    painter.drawStaticText(at, line.shown);
}

void RecordingsViewRecordingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    const QRectF inner = bounds.adjusted(8, 8, -8, -8);
    // Read once, so the choice of look and the queried values drawn come from the same state.
    const RecordingQueriedData data = recording_->data();
    const auto dashedOutline = [&](QColor color) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color, 5, Qt::CustomDashLine);
        // Dash lengths count in pen widths, so these are 5 points on and 5 off. The inset of 3
        // below leaves room for the half of the line, 2.5, that falls outside its path.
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
        drawEmbossedText(painter, inner.adjusted(10, 0, -10, 0), hint, font, 0.6);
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
    drawTileBackground(painter, rect(), mouseIsInside_, devicePixelRatioF());
    // The text takes 42 points: the last line starts 30 below the strip and is 12 high. A tile 150
    // high has 134 inside the margins and a strip of 92; one under 58 gets none.
    const int stripHeight = std::max(0, static_cast<int>(inner.height() - 42));
    const QSize stripSize(static_cast<int>(inner.width()), stripHeight);
    // Dims the strip alone while the mouse is outside; the opacity goes back to 1 before the text
    // is drawn.
    painter.setOpacity(mouseIsInside_ ? 1.0 : 0.75);
    painter.drawPixmap(inner.topLeft(), strip(data.previewImages, stripSize));
    painter.setOpacity(1.0);
    // Made at the first ready paint and reused, which also gives drawTextLine the fixed font per
    // line that its cache relies on.
    if (!fonts_) {
        fonts_ = std::make_unique<std::array<QFont, 2>>();
        (*fonts_)[0] = font();
        (*fonts_)[0].setPointSize(10);
        (*fonts_)[0].setBold(true);
        (*fonts_)[1] = font();
        (*fonts_)[1].setPointSize(9);
    }
    const double x = inner.x();
    const double w = inner.width();
    const double y = inner.y() + stripHeight;
    drawTextLine(painter, 0, QString::fromStdString(recording_->displayName()), (*fonts_)[0],
                 QRectF(x, y + 4, w, 12), 0.9);
    drawTextLine(painter, 1,
                 QString::fromStdString(recordingDisplaySize(data.size) + ", " +
                                        recordingDisplayByteCount(data.fileSize)),
                 (*fonts_)[1], QRectF(x, y + 18, w, 12), 0.6);
    const std::string duration = recordingDisplayDuration(data.duration);
    const std::string date = recording_->displayCreationDate();
    const QFontMetricsF metrics((*fonts_)[1]);
    // The callback measures candidate texts in the font they will be drawn in, so the helper can
    // fit them to the width without knowing about fonts.
    std::string durationAndDate = recordingTileDurationAndDate(
        duration, date, static_cast<int>(w), [&metrics](const std::string& text) {
            return metrics.horizontalAdvance(QString::fromStdString(text));
        });
    // An empty result falls back to the full text, which drawTextLine then shortens in the middle
    // if it is too wide.
    if (durationAndDate.empty()) durationAndDate = duration + ", " + date;
    drawTextLine(painter, 2, QString::fromStdString(durationAndDate), (*fonts_)[1], QRectF(x, y + 30, w, 12),
                 0.6);
}

QString RecordingsViewRecordingView::tileDateText(const QDateTime& date, const QLocale& locale) {
    // The C locale's short forms are long ones ("12 Dec 2026 18:17:08"): numbers instead.
    if (locale.language() == QLocale::C) return date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Date and time are formatted apart, each in the locale's own short form, and joined by a
    // single space.
    return locale.toString(date.date(), QLocale::ShortFormat) + ' ' +
           locale.toString(date.time(), QLocale::ShortFormat);
}

} // namespace vtl
