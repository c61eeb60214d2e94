/*
 * Runs the voice-over sheet: choosing an input, recording a take, playing it back, and inserting
 * it into the document. The decisions lie with VoiceOverSession; buttons, timer and device
 * announcements are passed to it, and it answers through the voiceOver… callbacks, which change
 * the widgets, start or stop playback and insert the take. The session must exist before the
 * widgets, which take their ranges and texts from it. While recording, playTimer_ drives the
 * session's clock, and levels reach the peak view through deviceRecorder. The sheet ends in
 * voiceOverClose, which hides it and calls the done callback.
 */
#include "mainwindow/views/CompositionAudioRecorder.h"

#include "audio/CompositionAudioRecordDevice.h"
#include "audio/PeakMeterScale.h"
#include "audio/SoundFilePlayback.h"
#include "audio/VoiceOverDeviceTake.h"
#include "document/CompositionDocument.h"
#include "document/UsageStatistics.h"
#include "drawing/StringAdditions.h"
#include "mainwindow/views/CompositionSimpleViewer.h"
#include "mainwindow/views/PeakView.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "platform/audio/AudioHardware.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

namespace vtl {

namespace {

QString voiceOverText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

QString clockText(double seconds) {
    return QString::fromStdString(hoursMinutesSecondsFromTime(false, seconds));
}

// The date and time in the user's locale, with seconds.
QString voiceOverDateText(const QDateTime& now) {
    const QLocale locale;
    // Short time formats usually leave out the seconds, so they are put in after the minutes:
    // "HH:mm" becomes "HH:mm:ss". A format that already has "ss" is kept.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    if (!timeFormat.contains(QLatin1String("ss")))
        timeFormat.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(now.time(), timeFormat);
}

// Reads back what voiceOverRememberDevice stored. Without a device UID there is nothing to look
// for and the result is empty; the stream ID may be missing, and then the struct keeps its
// default.
std::optional<RememberedVoiceOverDevice> rememberedVoiceOverDevice() {
    const std::optional<PlistDictionary> stored =
        UserDefaults::standard().dictionaryForKey(CompositionAudioRecorder::lastUsedDeviceDefaultsKey);
    if (!stored) return std::nullopt;
    const PropertyList* uid = stored->find("lastUsedDeviceID");
    const PropertyList* stream = stored->find("audioStreamID");
    if (!uid || !uid->stringValue()) return std::nullopt;
    RememberedVoiceOverDevice device;
    device.persistentUID = *uid->stringValue();
    const std::optional<std::int64_t> streamID = stream ? stream->integerValue() : std::nullopt;
    // The range is checked before narrowing, because the cast would wrap: 4294967296 would turn
    // into stream 0. A value outside the range is treated like a missing one.
    if (streamID && *streamID >= 0 && *streamID <= std::int64_t(UINT32_MAX))
        device.audioStreamID = static_cast<std::uint32_t>(*streamID);
    return device;
}

} // namespace

bool CompositionAudioRecorder::hasAudioInput(AudioHardware& hardware) {
    return !CompositionAudioRecordDevice::recordDevices(hardware).empty();
}

// The functions capture nothing, so the factory can be kept and used for any window and document.
// Inputs are looked up when hasAudioInput is called, not when the factory is made.
VoiceOverSheetFactory CompositionAudioRecorder::factory() {
    VoiceOverSheetFactory factory;
    factory.hasAudioInput = [] { return hasAudioInput(*AudioHardware::shared()); };
    factory.show = [](QWidget& window, CompositionDocument& document, double insertTimeSeconds,
                      std::function<void()> done) -> QWidget* {
        return showSheetInWindow(window, document, insertTimeSeconds, std::move(done));
    };
    return factory;
}

// The sheet is a Qt child of the window and is deleted with it at the latest, so the returned
// pointer does not own it. show() returns at once; the caller learns of the end through `done`.
CompositionAudioRecorder* CompositionAudioRecorder::showSheetInWindow(QWidget& window,
                                                                      CompositionDocument& document,
                                                                      double insertTimeSeconds,
                                                                      std::function<void()> done,
                                                                      Options options) {
    auto* sheet = new CompositionAudioRecorder(window, document, insertTimeSeconds, std::move(done),
                                               std::move(options));
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    sheet->recordStopOKButton_->setFocus();
    return sheet;
}

CompositionAudioRecorder::CompositionAudioRecorder(QWidget& window, CompositionDocument& document,
                                                   double insertTimeSeconds, std::function<void()> done,
                                                   Options options)
    : QDialog(&window)
    , document_(document)
    , hardware_(options.hardware ? options.hardware : AudioHardware::shared())
    , done_(std::move(done)) {
    setObjectName("voiceOverSheet");
    setWindowTitle(voiceOverText("VOICE_OVER_SHEET_TITLE"));
    setWindowModality(Qt::WindowModal);
    if (UsageStatistics* statistics = document_.statistics())
        statistics->count("CompositionAudioRecorder_init");

    const std::shared_ptr<CompositionObjectsContainer>& container = document_.objectsContainer();
    std::filesystem::path folder = options.temporaryFolder.empty()
                                       ? document_.sharedMediaManager().temporaryResourcesFolder()
                                       : std::filesystem::path(options.temporaryFolder);
    // This overload reports a failure in its argument instead of throwing, so the sheet still
    // opens when the folder cannot be made.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);

    VoiceOverSessionSetup setup;
    // A time that is infinite or not a number becomes 0, and so does a negative one: -2.5 starts
    // at 0.
    setup.insertTimeSeconds = std::isfinite(insertTimeSeconds) ? std::max(0.0, insertTimeSeconds) : 0.0;
    setup.maxTimeSeconds = container ? container->maximumTime() : 0.0;
    // Times and names are copied, so the session keeps the marks as they were when the sheet
    // opened.
    if (container)
        for (const auto& mark : container->chapterMarks())
            if (mark) setup.chapterMarks.push_back({mark->time(), mark->name()});
    // A new UUID for each sheet keeps takes apart in the shared temporary folder.
    setup.takePath =
        (folder / (QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString() + ".mov"))
            .string();
    setup.rememberedDevice = rememberedVoiceOverDevice();
    VoiceOverDeviceTakeOptions takeOptions;
    takeOptions.hardware = hardware_;
    takeOptions.peakDelegate = this;
    setup.takeFactory = VoiceOverDeviceTake::factory(takeOptions);
    VoiceOverSessionDelegate& delegate = *this;
    // The session gets this sheet as its delegate before the widgets exist. Callbacks such as
    // voiceOverStateChanged use those widgets, so they must not come before buildInterface has
    // run.
    session_ = std::make_unique<VoiceOverSession>(std::move(setup), *hardware_, delegate);

    buildInterface();
    if (container) {
        viewer_->setContainer(container);
        viewer_->setObjects(container->transitionsAndObjects());
        const Size canvas = container->canvasSize();
        // Keeps the viewer from growing past the canvas's own size, with each side capped at 4096
        // separately: 8000 × 3000 gives 4096 × 3000. An empty canvas sets no limit.
        if (canvas.width > 0 && canvas.height > 0)
            viewer_->setMaximumSize(
                QSize(int(std::min(canvas.width, 4096.0)), int(std::min(canvas.height, 4096.0))));
    }
    viewer_->setTime(session_->insertTimeSeconds());
    viewer_->setTimeHasBeenDrasticallyChanged();
    rebuildDevicesPopup();
    showFields(session_->display());
    clearFields();
    updateButtons();

    // Devices are announced on the audio layer's thread; the sheet hears of them on its own.
    deviceObserver_ = hardware_->addDeviceListObserver([this] {
        // Posting with the sheet as context moves the work to the sheet's thread, and Qt drops
        // calls still queued when the sheet is destroyed. The session updates its device list
        // first, since the menu and the buttons are then filled from it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                session_->devicesChanged();
                rebuildDevicesPopup();
                updateButtons();
            },
            Qt::QueuedConnection);
    });
}

CompositionAudioRecorder::~CompositionAudioRecorder() {
    // The observer goes first, so that no device announcement reaches a sheet being taken down.
    // The widgets are still there during this body; QDialog's base destructor deletes them later.
    hardware_->removeDeviceListObserver(deviceObserver_);
    playTimer_->stop();
    // Playback reads the take's file, so it ends before the session may delete that file.
    review_.reset();
    // Ends a take under way (capture and writer) and deletes a take that was not inserted.
    session_.reset();
}

// Needs session_, whose times set the slider. The widgets start out as for choosing an input:
// recording details, peak view and discard button are hidden until voiceOverStateChanged shows
// them.
void CompositionAudioRecorder::buildInterface() {
    auto* layout = new QVBoxLayout(this);

    viewer_ = new CompositionSimpleViewer(this);
    viewer_->setObjectName("voiceOverViewer");
    viewer_->setMinimumSize(480, 270);
    viewer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(viewer_, 1);

    timeLineView_ = new QSlider(Qt::Horizontal, this);
    // The slider is a display only. Neither mouse nor keyboard can move it; its value is set from
    // the session's times.
    timeLineView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    timeLineView_->setFocusPolicy(Qt::NoFocus);
    // The slider counts in milliseconds, so 90.5 s is 90500. The cap of 2e9 stays below the
    // largest int, 2147483647, which a very long composition would otherwise overflow.
    timeLineView_->setRange(0, int(std::min(session_->maxTimeSeconds() * 1000, 2e9)));
    timeLineView_->setValue(int(std::min(session_->insertTimeSeconds() * 1000, 2e9)));
    layout->addWidget(timeLineView_);

    metaInfoBox_ = new QWidget(this);
    auto* grid = new QGridLayout(metaInfoBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto field = [&](const char* name) {
        auto* label = new QLabel(metaInfoBox_);
        label->setObjectName(name);
        label->setFont(digits);
        return label;
    };
    timeRecordedField_ = field("timeRecordedField");
    timeToEndField_ = field("timeToEndField");
    nextChapterMarkTimeField_ = field("nextChapterMarkTimeField");
    nextChapterMarkNameField_ = new QLabel(metaInfoBox_);
    nextChapterMarkNameField_->setObjectName("nextChapterMarkNameField");
    nextChapterMarkLabel_ = new QLabel(voiceOverText("VOICE_OVER_NEXT_CHAPTER"), metaInfoBox_);
    grid->addWidget(new QLabel(voiceOverText("VOICE_OVER_RECORDED"), metaInfoBox_), 0, 0);
    grid->addWidget(timeRecordedField_, 0, 1);
    grid->addWidget(new QLabel(voiceOverText("VOICE_OVER_TO_END"), metaInfoBox_), 0, 2);
    grid->addWidget(timeToEndField_, 0, 3);
    grid->addWidget(nextChapterMarkLabel_, 1, 0);
    grid->addWidget(nextChapterMarkNameField_, 1, 1, 1, 2);
    grid->addWidget(nextChapterMarkTimeField_, 1, 3);
    layout->addWidget(metaInfoBox_);

    auto* deviceRow = new QHBoxLayout;
    choseAudioLabel_ = new QLabel(voiceOverText("VOICE_OVER_INPUT"), this);
    deviceChooser_ = new QComboBox(this);
    deviceChooser_->setObjectName("voiceOverDeviceChooser");
    deviceChooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    deviceRow->addWidget(choseAudioLabel_);
    deviceRow->addWidget(deviceChooser_, 1);
    layout->addLayout(deviceRow);
    connect(deviceChooser_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Changes made by rebuildDevicesPopup are not the user's choice, and -1 means that no
        // entry is current; neither may reach the session.
        if (rebuildingMenu_ || index < 0) return;
        session_->devices().select(std::size_t(index));
        updateButtons();
    });

    peakView_ = new PeakView(this);
    peakView_->setObjectName("voiceOverPeakView");
    layout->addWidget(peakView_);

    auto* buttons = new QHBoxLayout;
    discardAndRedoButton_ = new QPushButton(voiceOverText("VOICE_OVER_DISCARD"), this);
    cancelButton_ = new QPushButton(voiceOverText("VOICE_OVER_CANCEL"), this);
    recordStopOKButton_ = new QPushButton(voiceOverText("VOICE_OVER_RECORD"), this);
    recordStopOKButton_->setObjectName("recordStopOKButton");
    // Return always means the record / stop / insert button, whichever button has the focus.
    discardAndRedoButton_->setAutoDefault(false);
    cancelButton_->setAutoDefault(false);
    recordStopOKButton_->setDefault(true);
    buttons->addWidget(discardAndRedoButton_);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(recordStopOKButton_);
    layout->addLayout(buttons);
    discardAndRedoButton_->hide();
    metaInfoBox_->hide();
    peakView_->hide();

    connect(recordStopOKButton_, &QPushButton::clicked, this, [this] {
        session_->recordStopOK();
        updateButtons();
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
    connect(discardAndRedoButton_, &QPushButton::clicked, this, [this] {
        session_->discardAndRedo();
        updateButtons();
    });

    playTimer_ = new QTimer(this);
    playTimer_->setInterval(int(displayIntervalSeconds * 1000));
    // The tick touches no widget itself. It moves the session's clock, and the slider, viewer and
    // fields are set in voiceOverDisplayChanged.
    connect(playTimer_, &QTimer::timeout, this, [this] { session_->advanceTime(); });
}

// QDialog calls this for Escape and for closing the window, and the cancel button comes here too.
// The base version is deliberately not called: it would hide the sheet at once, while the session
// may first have to stop a take. Hiding is left to voiceOverClose.
void CompositionAudioRecorder::reject() {
    session_->cancel();
    updateButtons();
}

// Items are added in the order of the session's entries, so a menu index is also the index that
// select() takes.
void CompositionAudioRecorder::rebuildDevicesPopup() {
    // Clearing the box changes its current index, and adding the first item to an empty box makes
    // that item current. Without the flag, each rebuild would select entry 0 in the session before
    // selectedIndex is read below.
    rebuildingMenu_ = true;
    deviceChooser_->clear();
    for (const CompositionAudioRecordDevice& entry : session_->devices().entries())
        deviceChooser_->addItem(QString::fromStdString(VoiceOverDeviceChoice::title(entry)));
    const std::optional<std::size_t> selected = session_->devices().selectedIndex();
    deviceChooser_->setCurrentIndex(selected ? int(*selected) : -1);
    rebuildingMenu_ = false;
}

void CompositionAudioRecorder::updateButtons() {
    // unique_ptr clears itself before it deletes, so a state change reported while the destructor
    // ends the session arrives here with no session.
    if (!session_) return;
    recordStopOKButton_->setEnabled(session_->buttonEnabled());
    cancelButton_->setEnabled(session_->cancelEnabled());
    deviceChooser_->setEnabled(session_->state() == VoiceOverState::ChoosingInput);
}

// Fades a widget over 250 ms through an opacity effect that is made once and then reused. A widget
// fading in starts at 0 and is shown first; one fading out starts at its present opacity and is
// hidden at the end, so it keeps its place in the layout until then.
void CompositionAudioRecorder::fade(QWidget* widget, bool in) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    if (in) {
        effect->setOpacity(0);
        widget->show();
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", widget);
    animation->setDuration(250);
    animation->setStartValue(effect->opacity());
    animation->setEndValue(in ? 1.0 : 0.0);
    QPointer<QWidget> target = widget;
    connect(animation, &QPropertyAnimation::finished, widget, [target, in] {
        if (target && !in) target->hide();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sets the widgets for the state just entered. Every case ends at updateButtons, so which buttons
// are enabled is settled in one place, from the session.
void CompositionAudioRecorder::voiceOverStateChanged(VoiceOverState previous, VoiceOverState current) {
    switch (current) {
    case VoiceOverState::ChoosingInput:
        playTimer_->stop();
        // After a finished take the details are on screen and fade out. Coming from any other
        // state they are hidden at once.
        if (previous == VoiceOverState::Recorded) {
            fade(metaInfoBox_, false);
            fade(peakView_, false);
        } else {
            metaInfoBox_->hide();
            peakView_->hide();
        }
        fade(deviceChooser_, true);
        fade(choseAudioLabel_, true);
        discardAndRedoButton_->hide();
        recordStopOKButton_->setText(voiceOverText("VOICE_OVER_RECORD"));
        clearFields();
        timeLineView_->setValue(int(std::min(session_->insertTimeSeconds() * 1000, 2e9)));
        viewer_->setTime(session_->insertTimeSeconds());
        rebuildDevicesPopup();
        break;
    case VoiceOverState::Starting:
        if (UsageStatistics* statistics = document_.statistics())
            statistics->count("Recording_StartVoiceOver_Composition");
        // Minus infinity decibels is silence. Setting it before the fade keeps the last level of
        // an earlier take from showing.
        peakView_->setCurrentValueHoldValue(-INFINITY, -INFINITY);
        fade(metaInfoBox_, true);
        fade(peakView_, true);
        fade(deviceChooser_, false);
        fade(choseAudioLabel_, false);
        break;
    case VoiceOverState::Recording:
        logMessage("Recording a voice-over from " + deviceChooser_->currentText().toStdString() + ".");
        recordStopOKButton_->setText(voiceOverText("VOICE_OVER_STOP"));
        // The clock starts here and not in Starting, so the shown time does not run while the
        // device is still being opened.
        playTimer_->start();
        break;
    case VoiceOverState::StoppingAfterStop:
        playTimer_->stop();
        fade(peakView_, false);
        break;
    case VoiceOverState::StoppingAfterCancel:
    case VoiceOverState::CancelledAfterStopping:
        playTimer_->stop();
        break;
    case VoiceOverState::Recorded:
        logMessage("The voice-over take is ready: " + session_->takePath() + ".");
        recordStopOKButton_->setText(voiceOverText("VOICE_OVER_INSERT"));
        discardAndRedoButton_->show();
        break;
    case VoiceOverState::Failed:
        playTimer_->stop();
        // The beep is all that happens here; the alert, and the cancel that follows it, come from
        // voiceOverFailed.
        QApplication::beep();
        break;
    }
    updateButtons();
}

void CompositionAudioRecorder::voiceOverDisplayChanged(const VoiceOverDisplay& display) {
    timeLineView_->setValue(int(std::clamp(display.compositionTimeSeconds * 1000, 0.0, 2e9)));
    viewer_->setTime(display.compositionTimeSeconds);
    // While an input is being chosen nothing has been recorded, so the times stay blank instead of
    // showing zeros. The slider and viewer above still follow the time.
    if (session_ && session_->state() == VoiceOverState::ChoosingInput) {
        clearFields();
        return;
    }
    showFields(display);
}

// The three chapter widgets appear together, when there is a mark to come. A mark without a
// countdown shows zero.
void CompositionAudioRecorder::showFields(const VoiceOverDisplay& display) {
    timeRecordedField_->setText(clockText(display.elapsedSeconds));
    timeToEndField_->setText(clockText(display.timeToEndSeconds));
    const bool hasMark = display.nextMarkName.has_value();
    nextChapterMarkLabel_->setVisible(hasMark);
    nextChapterMarkNameField_->setVisible(hasMark);
    nextChapterMarkTimeField_->setVisible(hasMark);
    if (hasMark) {
        nextChapterMarkNameField_->setText(QString::fromStdString(*display.nextMarkName));
        nextChapterMarkTimeField_->setText(clockText(display.nextMarkCountdownSeconds.value_or(0)));
    }
}

// Blanks the times but not the chapter name. It reads the session's own display, so session_ must
// be set; voiceOverDisplayChanged checks that before it calls.
void CompositionAudioRecorder::clearFields() {
    timeRecordedField_->clear();
    timeToEndField_->clear();
    nextChapterMarkTimeField_->clear();
    const VoiceOverDisplay& display = session_->display();
    // The mark to come is named before recording starts; without one the chapter fields hide.
    nextChapterMarkNameField_->setText(QString::fromStdString(display.nextMarkName.value_or(std::string())));
    const bool hasMark = display.nextMarkName.has_value();
    nextChapterMarkLabel_->setVisible(hasMark);
    nextChapterMarkNameField_->setVisible(hasMark);
    nextChapterMarkTimeField_->setVisible(hasMark);
}

void CompositionAudioRecorder::voiceOverTimeJumped() {
    viewer_->setTimeHasBeenDrasticallyChanged();
}

// Writes the two keys that rememberedVoiceOverDevice reads. The stream ID is stored as a 64-bit
// signed integer so that the whole unsigned 32-bit range, up to 4294967295, survives. A failed
// write is logged and does not disturb the recording.
void CompositionAudioRecorder::voiceOverRememberDevice(const RememberedVoiceOverDevice& device) {
    PlistDictionary stored;
    stored.set("lastUsedDeviceID", PropertyList(device.persistentUID));
    stored.set("audioStreamID", PropertyList(std::int64_t(device.audioStreamID)));
    if (Status saved =
            UserDefaults::standard().set(lastUsedDeviceDefaultsKey, PropertyList(std::move(stored)));
        !saved)
        logMessage("The voice-over input is not remembered: " + saved.error());
}

// Plays the take from its file on the sheet's hardware. The callback given to start is empty, so
// nothing here follows from it. When playback cannot start, the player is dropped and the session
// is not told.
void CompositionAudioRecorder::voiceOverReviewTake(const std::string& path) {
    review_ = std::make_unique<SoundFilePlayback>(path, hardware_, 0);
    if (Status started = review_->start([] {}); !started) {
        logMessage("The voice-over cannot be played back: " + started.error());
        review_.reset();
    }
}

// May be called with no playback under way, as after a failed start, which leaves review_ empty.
void CompositionAudioRecorder::voiceOverStopReview() {
    if (review_) review_->stop();
    review_.reset();
}

// open() does not block: this returns while the alert is still up, and `then` runs once it is
// dismissed. The sheet is the connection's context, so `then` is not called after the sheet is
// gone. The box deletes itself on closing.
void CompositionAudioRecorder::showAlert(const std::string& title, const std::string& text,
                                         std::function<void()> then) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString::fromStdString(title),
                                QMessageBox::Ok, this);
    box->setInformativeText(QString::fromStdString(text));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    if (then) connect(box, &QMessageBox::finished, this, [then = std::move(then)] { then(); });
    box->open();
}

// The given message is not shown; the user sees a general localized text. Cancelling waits for the
// alert to be dismissed, so the sheet does not close underneath it.
void CompositionAudioRecorder::voiceOverFailed(const std::string&) {
    showAlert(localizedString("VOICE_OVER_ERROR_TITLE"), localizedString("VOICE_OVER_ERROR_MSG"), [this] {
        session_->cancel();
        updateButtons();
    });
}

// There is no follow-up, so dismissing this alert leaves the session's state alone.
void CompositionAudioRecorder::voiceOverInputStopped() {
    showAlert(localizedString("VOICE_OVER_INPUT_STOPPED_TITLE"),
              localizedString("VOICE_OVER_INPUT_STOPPED_MSG"), nullptr);
}

// Returns the number of objects the document made. Without a container, or when the document
// reports an error, that is 0; the error is only logged here, and the notice to the user is
// voiceOverInsertMadeNothing's task.
int CompositionAudioRecorder::voiceOverInsert(const std::string& path, double insertTimeSeconds) {
    const std::shared_ptr<CompositionObjectsContainer>& container = document_.objectsContainer();
    if (!container) return 0;
    const std::string name = localizedString("VOICE_OVER_NAME") + " " +
                             voiceOverDateText(QDateTime::currentDateTime()).toStdString();
    const Result<ObjectList> made =
        document_.addVoiceOverFromPath(path, insertTimeSeconds, name, localizedString("VOICE_OVER_NAME"));
    if (!made) {
        logMessage("The voice-over could not be inserted: " + made.error());
        return 0;
    }
    const int count = int(made.value().size());
    if (count > 0)
        logMessage("Inserted the voice-over at " + QString::number(insertTimeSeconds, 'f', 2).toStdString() +
                   " s.");
    return count;
}

void CompositionAudioRecorder::voiceOverInsertMadeNothing(const std::string& path) {
    // The sheet is closing: the notice goes on the window.
    QWidget* window = parentWidget();
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                voiceOverText("VOICE_OVER_INSERT_NOTHING_TITLE"), QMessageBox::Ok, window);
    // The localized text holds "%@" where the take's path belongs.
    box->setInformativeText(
        voiceOverText("VOICE_OVER_INSERT_NOTHING_MSG").replace("%@", QString::fromStdString(path)));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void CompositionAudioRecorder::voiceOverClose() {
    playTimer_->stop();
    hide();
    // The callback is moved out of done_ before it runs, so it is called at most once, even if it
    // leads back here.
    if (auto done = std::exchange(done_, nullptr)) done();
}

// Levels arrive as amplitudes and the view takes decibels, the scale in which Starting sets
// silence.
void CompositionAudioRecorder::deviceRecorder(VTLAudioDeviceRecorder&, float peak, float hold) {
    peakView_->setCurrentValueHoldValue(peakmeter::decibelsFromAmplitude(peak),
                                        peakmeter::decibelsFromAmplitude(hold));
}

} // namespace vtl
