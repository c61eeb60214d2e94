#pragma once
// Whether a composition may close: a window whose work runs beside the main thread first asks
// whether to stop it (a media copy) or to close once it has ended (a save), or keep the window; a
// document being exported then asks whether to stop the export or keep the window; a document with
// unsaved changes then asks the user to save them, don't save them, or keep the window. The window
// puts the questions, ends the work and does the saving; the order of things lives here. Main
// thread only.

#include <array>
#include <functional>
#include <string>

namespace vtl {

class CompositionDocument;

enum class SaveChangesAnswer { Save, DontSave, Cancel };

struct SaveChangesQuestion {
    std::string message;
    std::string informative;
    // Save (the default), Don't Save, Cancel.
    std::array<std::string, 3> buttons;
};

struct StopExportQuestion {
    std::string message;
    std::string informative;
    // Stop the export and close, keep exporting (the default).
    std::array<std::string, 2> buttons;
};

// What a window runs beside the main thread, which a close asks about first.
enum class WindowWork {
    None,
    // A copy of media under the window's progress sheet (a paste's, a snippet's): a close may stop
    // it, which takes back what it copied.
    MediaCopy,
    // A save: it is not stopped, the close waits for its end.
    Save,
};

struct RunningWorkQuestion {
    std::string message;
    std::string informative;
    // Close (stopping the copy, or once the save has ended), keep the window.
    std::array<std::string, 2> buttons;
    // Whether the first button is the default (a close that loses nothing), else the second.
    bool closeIsDefault = false;
};

// The name the user knows the document by: its package's name, else "Untitled".
std::string documentDisplayName(const CompositionDocument& document);
SaveChangesQuestion saveChangesQuestionFor(const CompositionDocument& document);
StopExportQuestion stopExportQuestionFor(const CompositionDocument& document);
RunningWorkQuestion runningWorkQuestionFor(const CompositionDocument& document, WindowWork work);

struct CloseAsking {
    // Puts the question (it may answer later).
    std::function<void(const SaveChangesQuestion& question, std::function<void(SaveChangesAnswer)> answered)>
        ask;
    // Saves the document, asking for a place when it has none; tells whether it was saved (it may
    // tell later).
    std::function<void(std::function<void(bool saved)> done)> save;
    // Asks whether to stop the running export (it may answer later); `answered(true)` stops it.
    std::function<void(const StopExportQuestion& question, std::function<void(bool stop)> answered)>
        askToStopExport;
    // What the window runs beside the main thread now.
    std::function<WindowWork()> runningWork;
    // Asks whether to close anyway (it may answer later); `answered(true)` goes on closing.
    std::function<void(const RunningWorkQuestion& question, std::function<void(bool close)> answered)>
        askAboutRunningWork;
    // Ends `work` (a copy is asked to stop, a save runs on) and calls `ended` once no work runs.
    std::function<void(WindowWork work, std::function<void()> ended)> endRunningWork;
};

// `decided(true)` when the document may close: no work running beside the main thread, or the user
// lets it end; no export running or the user lets it stop; and nothing unsaved, saved, or the user
// let the changes go. Once a work has ended the questions start again from the top (the work may
// have changed the composition, or left another running). A clean document that is not exported
// and runs no work decides at once without asking. The document must outlive the questions.
void askToCloseDocument(CompositionDocument& document, const CloseAsking& asking,
                        std::function<void(bool mayClose)> decided);

} // namespace vtl
