/*
 * Builds the bar's widgets and ties them to the window controller in both directions. A click
 * calls the controller and, apart from the two buttons that open popovers, changes no playback or
 * time display itself; the result comes back through the observers that setDocument installs.
 * Those pass time and playing changes to model_, which holds the playing flag and display mode and
 * answers with the seconds to show, or with nothing when the clock should stay as it is. Button
 * enabling reads that same playing flag, so the model has to be told of a change before the
 * buttons are refreshed. setDocument may run again, since it first drops the earlier bindings.
 */
#include "mainwindow/views/CompositionControllerBar.h"

#include "document/CompositionDocument.h"
#include "document/SpeechSynthesisTracker.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "mainwindow/views/CompositionTimeDisplay.h"
#include "mainwindow/views/ControllerBarImages.h"
#include "model/CompositionModelNotifications.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/MonotonicClock.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace vtl {

namespace {

// The parent owns the button, so the raw pointers kept as members are never deleted by hand.
QPushButton* imageButton(QWidget* parent, const char* imageName) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(30, 28);
    setControllerBarImage(*button, imageName);
    return button;
}

} // namespace

// Runs before a document is attached, so nothing here reads one; the handlers look it up when they
// are clicked.
CompositionControllerBar::CompositionControllerBar(CompositionMainWindowController& controller,
                                                   QWidget* parent)
    : QWidget(parent)
    , controller_(controller) {
    // Without this Qt would not paint the palette's Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.9f, 0.9f, 0.9f, 1.0f));
    setPalette(palette);
    // The 28-pixel buttons plus the layout's 4-pixel margins above and below need 36 pixels, which
    // fits in barHeight's 40.
    setFixedHeight(barHeight);

    beginningButton_ = imageButton(this, "ControllerBar_Begin");
    stepBackButton_ = imageButton(this, "ControllerBar_Step-1");
    playButton_ = imageButton(this, "ControllerBar_Play");
    stepForwardButton_ = imageButton(this, "ControllerBar_Step+1");
    endButton_ = imageButton(this, "ControllerBar_End");
    enableAnimationsButton_ = imageButton(this, "ControllerBar_ToggleAnims");
    enableAnimationsButton_->setCheckable(true);
    splitButton_ = imageButton(this, "ControllerBar_Split");
    deleteButton_ = imageButton(this, "ControllerBar_Delete");
    showChaptermarksButton_ = imageButton(this, "ControllerBar_Chaptermarks");
    progress_ = new QProgressBar(this);
    // Thousandths: showAudioExtractionProgress scales its fraction to this range.
    progress_->setMaximum(1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(80);
    progress_->hide();
    display_ = new CompositionTimeDisplay(this);
    display_->setFixedSize(display_->sizeHint());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
    for (QPushButton* button :
         {beginningButton_, stepBackButton_, playButton_, stepForwardButton_, endButton_})
        layout->addWidget(button);
    layout->addSpacing(12);
    for (QPushButton* button :
         {enableAnimationsButton_, splitButton_, deleteButton_, showChaptermarksButton_})
        layout->addWidget(button);
    // The stretch takes the spare width, which keeps the progress bar and the clock at the right
    // edge.
    layout->addStretch(1);
    layout->addWidget(progress_);
    layout->addWidget(display_);

    // The editing buttons follow the document once it is attached; the chapter-marks popover
    // comes with the window.
    disableToolbarButtons();
    showChaptermarksButton_->setEnabled(false);
    // The same commands, with the same enabling, as the Edit and Composition menus.
    connect(deleteButton_, &QPushButton::clicked, this, [this] { perform(WindowCommand::Delete); });
    connect(splitButton_, &QPushButton::clicked, this, [this] { perform(WindowCommand::Split); });
    // Listens to clicked, which setChecked does not emit, so reenableToolbarButtons can set the
    // check mark without running the command again.
    connect(enableAnimationsButton_, &QPushButton::clicked, this,
            [this] { perform(WindowCommand::ToggleAnimations); });

    connect(beginningButton_, &QPushButton::clicked, this,
            [this] { controller_.setCurrentTime(0, TimeChange::Manual); });
    connect(endButton_, &QPushButton::clicked, this, [this] { controller_.jumpToEnd(); });
    // One step is the document's timeScale in seconds, or 0.04 without a document. With a
    // timeScale of 0.04, stepping back adds -0.04 to the current time.
    auto step = [this](double sign) {
        CompositionDocument* document = controller_.document();
        controller_.addTimeIntervalToCurrentTime(sign * (document ? document->timeScale() : 0.04));
    };
    connect(stepBackButton_, &QPushButton::clicked, this, [step] { step(-1); });
    connect(stepForwardButton_, &QPushButton::clicked, this, [step] { step(1); });
    // Only asks for the change. The picture and the other buttons follow in isPlayingChanged once
    // the editing state reports it.
    connect(playButton_, &QPushButton::clicked, this, [this] {
        if (model_.currentlyPlaying())
            controller_.stopPlay();
        else
            controller_.startPlay();
    });

    menu_ = new QMenu(this);
    modes_ = new QActionGroup(this);
    modes_->setExclusive(true);
    const char* titles[] = {"TIME_DISPLAY_ELAPSED", "TIME_DISPLAY_REMAINING", "TIME_DISPLAY_FRAME_RATE"};
    // The tag is cast to TimeDisplayMode below, so the order of titles has to match that enum's
    // values. Tag 0, elapsed time, starts out checked.
    for (int tag = 0; tag < 3; ++tag) {
        QAction* action = menu_->addAction(QString::fromStdString(localizedString(titles[tag])));
        action->setCheckable(true);
        action->setChecked(tag == 0);
        action->setData(tag);
        modes_->addAction(action);
        connect(action, &QAction::triggered, this, [this, tag] {
            showTime(model_.chooseDisplayMode(static_cast<TimeDisplayMode>(tag), controller_.currentTime(),
                                              monotonicSeconds()));
        });
    }
    menu_->addSeparator();
    QAction* goToTime = menu_->addAction(QString::fromStdString(localizedString("TIME_DISPLAY_GO_TO_TIME")));
    goToTime->setObjectName("goToTimeAction");
    connect(goToTime, &QAction::triggered, this, [this] {
        // Tested at the click because the window sets the function after construction, and calling
        // an empty std::function throws.
        if (showGoToTime_) showGoToTime_(display_);
    });
    connect(showChaptermarksButton_, &QPushButton::clicked, this, [this] {
        if (showChapterMarks_) showChapterMarks_();
    });
    display_->setMenuProvider([this] { return menu_; });
    display_->setTime(0);
}

// An empty function disables the button, as there would be nothing to open.
void CompositionControllerBar::setShowChapterMarks(std::function<void()> show) {
    showChapterMarks_ = std::move(show);
    showChaptermarksButton_->setEnabled(static_cast<bool>(showChapterMarks_) && !model_.currentlyPlaying());
}

void CompositionControllerBar::setShowGoToTime(std::function<void(QWidget* sender)> show) {
    showGoToTime_ = std::move(show);
}

// The editing state and the speech tracker hold callbacks that capture this bar, and both outlive
// it. Their tokens are plain values that unregister nothing by themselves.
CompositionControllerBar::~CompositionControllerBar() {
    removeAllBindings();
}

void CompositionControllerBar::setDocument() {
    // Keeps a second call from registering every observer twice.
    removeAllBindings();
    EditingState& state = controller_.editingState();
    // The observers ask for no values with the change; each callback reads the current state from
    // the controller instead.
    observations_.push_back(state.addObserver(
        EditingState::currentTimeKey, KeyValueObservingOptions::none, this, [this](const KeyValueChange&) {
            showTime(model_.currentTimeChanged(controller_.currentTime(), monotonicSeconds()));
            if (!model_.currentlyPlaying()) reenableToolbarButtons();
        }));
    observations_.push_back(state.addObserver(EditingState::isPlayingKey, KeyValueObservingOptions::none,
                                              this, [this](const KeyValueChange&) { isPlayingChanged(); }));
    // Delete also takes a selected keyframe state, chapter mark or triggered state.
    for (const char* key : {EditingState::selectedObjectsKey, EditingState::selectedStateKey,
                            EditingState::selectedChaptermarksKey, EditingState::selectedTriggeredStateKey})
        observations_.push_back(
            state.addObserver(key, KeyValueObservingOptions::none, this,
                              [this](const KeyValueChange&) { reenableToolbarButtons(); }));
    if (CompositionDocument* document = controller_.document()) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        objectChanged_ = ScopedNotificationObserver(
            center, center.addObserver(objectsChangedNotification, document->objectsContainer().get(),
                                       [this](const Notification&) { reenableToolbarButtons(); }));
        SpeechSynthesisTracker& tracker = document->speechSynthesisTracker();
        // The token is kept so removeAllBindings can take the listener out again; 0 stands for no
        // listener.
        speechListener_ = tracker.addListener([this, &tracker](SpeechSynthesisTracker::Event) {
            model_.setGeneratingSpeech(tracker.currentlyGenerating());
            playButton_->setEnabled(model_.playButtonEnabled());
        });
    }
    model_.setMaxTime(controller_.maxTime(), controller_.currentTime());
    // Shows the time outright instead of using setMaxTime's optional answer, so the clock is
    // filled in even when the model sees no need for an update.
    showTime(controller_.currentTime());
    reenableToolbarButtons();
}

void CompositionControllerBar::removeAllBindings() {
    EditingState& state = controller_.editingState();
    for (ObservableObject::Token token : observations_)
        state.removeObserver(token);
    observations_.clear();
    objectChanged_.reset();
    // The tracker is reached through the controller's document; without one the token is simply
    // dropped.
    if (speechListener_ && controller_.document())
        controller_.document()->speechSynthesisTracker().removeListener(speechListener_);
    speechListener_ = 0;
}

// An empty optional means the clock keeps what it shows.
void CompositionControllerBar::showTime(std::optional<double> seconds) {
    if (seconds) display_->setTime(*seconds);
}

void CompositionControllerBar::isPlayingChanged() {
    const bool playing = controller_.isPlaying();
    const std::optional<double> shown =
        model_.playingChanged(playing, controller_.currentTime(), monotonicSeconds());
    setControllerBarImage(*playButton_, playing ? "ControllerBar_Pause" : "ControllerBar_Play");
    if (playing) {
        disableToolbarButtons();
    } else {
        showTime(shown);
        reenableToolbarButtons();
    }
    for (QPushButton* button : {stepBackButton_, stepForwardButton_, beginningButton_, endButton_})
        button->setEnabled(model_.transportButtonsEnabled());
}

void CompositionControllerBar::reenableToolbarButtons() {
    // Selection and object changes can arrive during playback; this keeps them from enabling what
    // disableToolbarButtons turned off.
    if (model_.currentlyPlaying()) return;
    deleteButton_->setEnabled(controller_.validateCommand(WindowCommand::Delete));
    splitButton_->setEnabled(controller_.validateCommand(WindowCommand::Split));
    const bool animations = controller_.validateCommand(WindowCommand::ToggleAnimations);
    enableAnimationsButton_->setEnabled(animations);
    CompositionDocument* document = controller_.document();
    // Checked only if the command is valid for the selection as well, so a disabled button never
    // looks switched on.
    enableAnimationsButton_->setChecked(animations && document && document->animationsAreEnabled());
}

void CompositionControllerBar::perform(WindowCommand command) {
    controller_.performCommand(command);
    // The click toggled the animations button itself; its state is the selection's.
    reenableToolbarButtons();
}

void CompositionControllerBar::disableToolbarButtons() {
    deleteButton_->setEnabled(false);
    enableAnimationsButton_->setEnabled(false);
    enableAnimationsButton_->setChecked(false);
    splitButton_->setEnabled(false);
}

void CompositionControllerBar::setMaxTime(double seconds) {
    showTime(model_.setMaxTime(seconds, controller_.currentTime()));
}

void CompositionControllerBar::setPlaybackFPS(double framesPerSecond) {
    showTime(model_.setPlaybackFPS(framesPerSecond));
}

void CompositionControllerBar::showCopyMediaProgress() {
    // Qt shows a busy indicator when minimum and maximum are both 0, which suits a copy whose
    // progress is not measured.
    progress_->setRange(0, 0);
    progress_->show();
}

void CompositionControllerBar::hideCopyMediaProgress() {
    progress_->setRange(0, 0);
    progress_->hide();
}

void CompositionControllerBar::prepareToShowAudioExtractionProgress() {
    // Restores the measured range, since the copy methods leave it at 0 to 0. Call this before
    // showAudioExtractionProgress, which sets only the value.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->show();
}

void CompositionControllerBar::showAudioExtractionProgress(double fraction) {
    // NaN would pass through the clamp, and converting it to int is undefined. Infinities are
    // ignored too, leaving the last value shown.
    if (!std::isfinite(fraction)) return;
    // 0.5 gives 500, while 1.7 is clamped to 1 and gives 1000.
    progress_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

} // namespace vtl
