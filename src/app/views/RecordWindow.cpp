/*
 * Shows the recording state as a line of text and offers it as menu commands, all through the
 * callbacks it was constructed with. The window holds no recording state of its own: refresh()
 * asks the callbacks each time and derives the enabled entries and the text from the answers. It
 * runs on a timer, when the recording menu opens and when the document count changes.
 */
#include "app/views/RecordWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace vtl {

RecordWindow::RecordWindow(RecordWindowActions actions)
    : actions_(std::move(actions)) {
    setWindowTitle("Vistrel");
    resize(480, 200);
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    setCentralWidget(status_);

    QMenu* file = menuBar()->addMenu("&File");
    QAction* quit = file->addAction("Quit Vistrel");
    quit->setShortcut(QKeySequence::Quit);
    // Application-wide, so the shortcut also works while another window of the application has the
    // focus.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (actions_.quit) actions_.quit();
    });

    // No shortcuts: the global hot keys serve while recording.
    QMenu* recording = menuBar()->addMenu("&Recording");
    record_ = recording->addAction("Record Full Screen");
    pauseResume_ = recording->addAction("Pause/Resume");
    stop_ = recording->addAction("Stop Recording");
    connect(record_, &QAction::triggered, this, [this] {
        if (actions_.recordFullScreen) actions_.recordFullScreen();
    });
    connect(pauseResume_, &QAction::triggered, this, [this] {
        if (actions_.pauseResume) actions_.pauseResume();
    });
    connect(stop_, &QAction::triggered, this, [this] {
        if (actions_.stop) actions_.stop();
    });
    // The timer's last pass may be half a second old; this brings the entries up to date before
    // they are seen.
    connect(recording, &QMenu::aboutToShow, this, [this] { refresh(); });
    auto* refresher = new QTimer(this);
    connect(refresher, &QTimer::timeout, this, [this] { refresh(); });
    refresher->start(500);
    refresh();
}

void RecordWindow::refresh() {
    // Without an isIdle callback the window counts as idle, and without isPaused as not paused.
    const bool idle = !actions_.isIdle || actions_.isIdle();
    const bool paused = actions_.isPaused && actions_.isPaused();
    record_->setEnabled(idle);
    pauseResume_->setEnabled(!idle);
    stop_->setEnabled(!idle);
    QString text = idle ? "Ready to record. Ctrl+Alt+F records the full screen."
                        : (paused ? "The recording is paused." : "Recording…");
    if (openDocuments_ > 0) text += QString("\n%1 composition(s) open.").arg(openDocuments_);
    status_->setText(text);
}

void RecordWindow::setOpenDocumentCount(std::size_t count) {
    openDocuments_ = count;
    refresh();
}

void RecordWindow::closeEvent(QCloseEvent* event) {
    // The application decides: it quits when idle, the window only hides while recording.
    event->ignore();
    // With the event ignored Qt leaves the window open, so hiding or quitting is up to this
    // callback.
    if (actions_.closeRequested) actions_.closeRequested();
}

} // namespace vtl
