/*
 * Builds the preview's widgets once, then keeps them in step with a player by polling it.
 * createContentView asks the subclass for a player, falls back to a still picture without one, and
 * connects the buttons and the slider. When playbackReady reports a playable player and the
 * popover is open, playback and a 50 ms timer start; syncFromPlayback then carries the player's
 * time and state to the labels, the slider and the play button, while dragging the slider sends a
 * time back. Closing stops the timer and pauses the player.
 */
#include "recordui/views/BaseRecordingPreviewRecordWindowPopoverController.h"

#include "platform/foundation/Localization.h"
#include "recordui/RecordingsLibraryFormat.h"
#include "recordui/VTLRecordingsLibraryControllerRecording.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace vtl {

namespace {

QString localizedQ(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// The picture area without a player: the recording's preview images side by side.
class PreviewStillView : public QWidget {
public:
    explicit PreviewStillView(RecordingQueriedData data)
        : data_(std::move(data)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Black goes down first, so it forms the bars beside a picture of another shape and is all
        // there is when there are no preview images.
        painter.fillRect(rect(), Qt::black);
        if (data_.previewImages.empty()) return;
        const BitmapImage& image = data_.previewImages.front();
        // Wraps the first image's bytes without copying them; the view's own data_ keeps them
        // alive while painting.
        const QImage picture(image.data(), static_cast<int>(image.width()), static_cast<int>(image.height()),
                             static_cast<qsizetype>(image.bytesPerRow()), QImage::Format_RGB32);
        // The largest size of the same shape that fits, then centred. A 1600 by 1200 picture in a
        // 440 by 248 area becomes 330 by 248, drawn from x = 55, y = 0.
        const QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(
            QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), picture);
    }

private:
    RecordingQueriedData data_;
};

// Keeps the play button over the whole picture.
class PictureArea : public QWidget {
public:
    using QWidget::QWidget;
    // Either may be null; resizeEvent gives those that are set the full area, so they overlap
    // exactly.
    QWidget* picture = nullptr;
    QWidget* button = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (picture) picture->setGeometry(rect());
        if (button) button->setGeometry(rect());
    }
};

} // namespace

// The recording must not be null, as createContentView dereferences it. The target may be: it is
// tested before each use here.
BaseRecordingPreviewRecordWindowPopoverController::BaseRecordingPreviewRecordWindowPopoverController(
    RecordingActionsTarget* target, RecordingActionsTarget::Recording recording, bool iOSOnly)
    : target_(target)
    , recording_(std::move(recording))
    , iOSOnlyRecording_(iOSOnly) {}

BaseRecordingPreviewRecordWindowPopoverController::~BaseRecordingPreviewRecordWindowPopoverController() {
    sync_.stop();
}

void BaseRecordingPreviewRecordWindowPopoverController::createContentView() {
    auto* content = new QWidget;
    content->resize(460, 360);
    auto* column = new QVBoxLayout(content);
    nameLabel_ = new QLabel(QString::fromStdString(recording_->displayName()));
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    column->addWidget(nameLabel_);

    auto* area = new PictureArea;
    area->setMinimumSize(440, 248);
    pictureArea_ = area;
    // Asked for here and not in the constructor, where a virtual call could not reach the subclass
    // yet.
    playback_ = makePlayback();
    QWidget* picture = playback_ ? playback_->widget() : new PreviewStillView(recording_->data());
    picture->setParent(area);
    area->picture = picture;
    // Created after the picture has joined the area, because Qt stacks later children on top; the
    // other way round the picture would cover the button.
    playButton_ = new MouseOverPlayButton(area);
    playButton_->setDelegate(this);
    area->button = playButton_;
    // Starts visible with the pause bars: playback starts at once.
    playButton_->setCurrentlyDraws(true);
    playButton_->setDrawPlay(false);
    column->addWidget(area, 1);

    auto* timeRow = new QHBoxLayout;
    // Digits of one width keep the time labels from shifting as the seconds change.
    const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    minTimeLabel_ = new QLabel("00:00:00");
    maxTimeLabel_ = new QLabel(QString::fromStdString(recording_->displayDuration()));
    for (QLabel* label : {minTimeLabel_, maxTimeLabel_}) {
        QFont font = digits;
        font.setPointSize(9);
        label->setFont(font);
    }
    timeSlider_ = new QSlider(Qt::Horizontal);
    // An empty range keeps the slider at 0 until playbackReady knows the duration.
    timeSlider_->setRange(0, 0);
    timeRow->addWidget(minTimeLabel_);
    timeRow->addWidget(timeSlider_, 1);
    timeRow->addWidget(maxTimeLabel_);
    column->addLayout(timeRow);

    auto* buttons = new QHBoxLayout;
    auto* create = new QPushButton(localizedQ("_RecordingPreview_CreateComposition"));
    exportButton_ = new QPushButton(localizedQ("_RecordingPreview_Export"));
    deleteButton_ = new QPushButton(localizedQ("_RecordingPreview_Delete"));
    renameButton_ = new QPushButton(localizedQ("_RecordingPreview_Rename"));
    auto* reveal = new QPushButton(localizedQ("_RecordingPreview_Reveal"));
    for (QPushButton* button : {create, exportButton_, deleteButton_, renameButton_, reveal})
        buttons->addWidget(button);
    column->addLayout(buttons);

    // Each action may close this popover: the handlers keep it alive while they run.
    std::weak_ptr<BaseRecordWindowPopoverController> weak = shared_from_this();
    // Wraps a handler so that it holds the controller while it runs and does nothing once the
    // controller is gone. The stored pointer is weak because a strong one, kept in a button's
    // connection, would keep the controller alive as long as its own button.
    const auto act = [weak](auto action) {
        return [weak, action] {
            std::shared_ptr<BaseRecordWindowPopoverController> hold = weak.lock();
            if (hold) action(static_cast<BaseRecordingPreviewRecordWindowPopoverController&>(*hold));
        };
    };
    QObject::connect(create, &QPushButton::clicked, content, act([](auto& self) {
                         self.close();
                         if (self.target_) self.target_->createCompositionForRecording(self.recording_);
                     }));
    // Goes through the virtual exportAction, so a subclass can replace what exporting does.
    QObject::connect(exportButton_, &QPushButton::clicked, content,
                     act([](auto& self) { self.exportAction(); }));
    QObject::connect(deleteButton_, &QPushButton::clicked, content, act([](auto& self) {
                         // Read before close(), which clears the attached view; afterwards the
                         // target would get null.
                         View* at = self.currentAttachedView();
                         self.close();
                         if (self.target_) self.target_->deleteRecording(self.recording_, at);
                     }));
    QObject::connect(renameButton_, &QPushButton::clicked, content, act([](auto& self) {
                         View* at = self.currentAttachedView();
                         self.close();
                         if (self.target_) self.target_->renameRecording(self.recording_, at);
                     }));
    // Revealing leaves the popover open, unlike the other four actions.
    QObject::connect(reveal, &QPushButton::clicked, content, act([](auto& self) {
                         if (self.target_) self.target_->revealRecordingInFinder(self.recording_);
                     }));
    // While the thumb is held, syncFromPlayback leaves the slider alone; otherwise each tick would
    // pull it back to the player's time during a drag.
    QObject::connect(timeSlider_, &QSlider::sliderPressed, content, [this] { sliderDown_ = true; });
    QObject::connect(timeSlider_, &QSlider::sliderReleased, content, [this] { sliderDown_ = false; });
    // The slider counts milliseconds and the player seconds: a drag to 1500 seeks to 1.5.
    QObject::connect(timeSlider_, &QSlider::valueChanged, content, [this](int value) {
        if (playback_ && sliderDown_) playback_->setCurrentTime(value / 1000.0);
    });
    // With a null target both buttons stay enabled, but their handlers then only close the
    // popover.
    if (target_ && target_->recordingIsUsedByUnsavedDocument(recording_)) {
        deleteButton_->setEnabled(false);
        renameButton_->setEnabled(false);
    }
    sync_.setInterval(50);
    QObject::connect(&sync_, &QTimer::timeout, content, [this] { syncFromPlayback(); });
    // Wide enough for every button's title.
    content->resize(content->sizeHint().expandedTo(QSize(460, 360)));
    // The base class reads this after the call and opens nothing if it is null.
    contentView_ = content;
}

void BaseRecordingPreviewRecordWindowPopoverController::playbackReady(bool playable) {
    if (!playback_ || !playable) return;
    const double duration = playback_->duration();
    // The range must be set before the sync below, since QSlider clamps values to it: with 0 to 0,
    // a time of 2 s would show as 0. A negative duration counts as 0.
    timeSlider_->setRange(0, static_cast<int>(std::floor(std::max(duration, 0.0) * 1000)));
    maxTimeLabel_->setText(QString::fromStdString(recordingDisplayDuration(duration)));
    // A player may become ready after the popover has closed; it must not start playing unseen.
    if (isOpen()) {
        playback_->setPlaying(true);
        sync_.start();
    }
    syncFromPlayback();
}

void BaseRecordingPreviewRecordWindowPopoverController::syncFromPlayback() {
    if (!playback_) return;
    const double time = playback_->currentTime();
    minTimeLabel_->setText(QString::fromStdString(recordingDisplayDuration(time)));
    if (!sliderDown_) {
        // Following the player is not a user's change, so valueChanged is kept quiet. A time of
        // 2.75 s sets the value 2750.
        const QSignalBlocker block(timeSlider_);
        timeSlider_->setValue(static_cast<int>(std::floor(time * 1000)));
    }
    // Read back from the player and not remembered from play() or pause(), so the button also
    // follows a player that stopped by itself.
    playButton_->setDrawPlay(!playback_->isPlaying());
}

void BaseRecordingPreviewRecordWindowPopoverController::play() {
    if (playback_) playback_->setPlaying(true);
    // Updates the button at once instead of at the next tick.
    syncFromPlayback();
}

void BaseRecordingPreviewRecordWindowPopoverController::pause() {
    if (playback_) playback_->setPlaying(false);
    syncFromPlayback();
}

void BaseRecordingPreviewRecordWindowPopoverController::exportAction() {
    // close() may drop the last owner, and target_ and recording_ are read after it. The button's
    // handler holds the controller too, but a direct caller may not.
    const std::shared_ptr<BaseRecordWindowPopoverController> hold = shared_from_this();
    close();
    if (target_) target_->exportRecording(recording_);
}

// Called by the base class before the popover closes. The last sync comes after the pause, so the
// button is left showing the player's paused state.
void BaseRecordingPreviewRecordWindowPopoverController::popoverWillCloseHook() {
    sync_.stop();
    if (playback_) playback_->setPlaying(false);
    syncFromPlayback();
}

} // namespace vtl
