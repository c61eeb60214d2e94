/*
 * Joins the record window, its controller and its device search into one object that the
 * application shell can drive. The constructor hands the shell's callbacks on to the window and
 * adds the conversions for archived colours and fonts. Window and device search both work on the
 * one controller, which is therefore built first and destroyed last. The remaining methods pass
 * their calls straight to the window.
 */
#include "RecordWindowOnScreen.h"

#include "app/AppDefaults.h"
#include "platform/foundation/UserDefaults.h"
#include "recordui/RecordWindowController.h"
#include "recordui/RecordWindowDeviceSearch.h"
#include "recordui/views/RecordWindow.h"

namespace vtl {

RecordWindowOnScreen::RecordWindowOnScreen(RecordWindowApplication& application,
                                           RecordWindowMenuActions actions)
    : controller_(std::make_unique<RecordWindowController>(application, UserDefaults::standard())) {
    RecordWindowActions windowActions;
    // The callbacks are moved one by one from the by-value parameter; a callback added to the menu
    // actions reaches the window only with a line of its own here.
    windowActions.recordFullScreen = std::move(actions.recordFullScreen);
    windowActions.pauseResume = std::move(actions.pauseResume);
    windowActions.stop = std::move(actions.stop);
    windowActions.quit = std::move(actions.quit);
    windowActions.closeRequested = std::move(actions.closeRequested);
    windowActions.isIdle = std::move(actions.isIdle);
    windowActions.isPaused = std::move(actions.isPaused);
    windowActions.countStatistic = std::move(actions.countStatistic);
    windowActions.averageStatistic = std::move(actions.averageStatistic);
    windowActions.createCompositionForRecording = std::move(actions.createCompositionForRecording);
    windowActions.recordingIsUsedByUnsavedDocument = std::move(actions.recordingIsUsedByUnsavedDocument);
    // Filled by position: reading and writing a colour, then reading and writing a font. The
    // lambdas take the archived structs apart, because the writing functions want single
    // components.
    windowActions.styleCodec = ArchivedStyleCodec{
        colorFromDefaultData,
        [](const ArchivedColor& c) { return colorDefaultData(c.red, c.green, c.blue, c.alpha); },
        fontFromDefaultData, [](const ArchivedFont& f) { return fontDefaultData(f.name, f.pointSize); }};
    // The actions are moved away here, so each of them must be set above this line.
    window_ = std::make_unique<RecordWindow>(*controller_, std::move(windowActions));
    devices_ = std::make_unique<RecordWindowDeviceSearch>(*controller_);
}

RecordWindowOnScreen::~RecordWindowOnScreen() {
    // The device search goes first, then the window; the controller that both were given is
    // destroyed after this body, with the members.
    devices_.reset();
    window_.reset();
}

void RecordWindowOnScreen::open() {
    window_->openRecordWindow();
}

void RecordWindowOnScreen::hide() {
    window_->hide();
}

void RecordWindowOnScreen::activate() {
    // Raising only changes the stacking order; keyboard focus needs the separate activation.
    // Neither shows a hidden window.
    window_->raise();
    window_->activateWindow();
}

void RecordWindowOnScreen::recordSingleWindow(int source) {
    window_->recordSingleWindow(source);
}

void RecordWindowOnScreen::recordAreaFromHotKey() {
    window_->recordAreaFromHotKey();
}

QWidget* RecordWindowOnScreen::widget() {
    // The pointer is lent: the window stays owned here and ends with this object.
    return window_.get();
}

RecordWindowFactory RecordWindowOnScreen::factory() {
    return [](RecordWindowApplication& application, RecordWindowMenuActions actions) {
        return std::make_unique<RecordWindowOnScreen>(application, std::move(actions));
    };
}

} // namespace vtl
