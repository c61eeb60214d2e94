#pragma once
// Whether a composition may close: a document being exported first asks whether to stop the
// export or keep the window; a document with unsaved changes then asks the user to save them,
// don't save them, or keep the window. The window puts the questions and does the saving; the
// order of things lives here. Main thread only.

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

// The name the user knows the document by: its package's name, else "Untitled".
std::string documentDisplayName(const CompositionDocument& document);
SaveChangesQuestion saveChangesQuestionFor(const CompositionDocument& document);
StopExportQuestion stopExportQuestionFor(const CompositionDocument& document);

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
};

// `decided(true)` when the document may close: no export running or the user lets it stop, and
// nothing unsaved, saved, or the user let the changes go. A clean document that is not exported
// decides at once without asking. The document must outlive the questions.
void askToCloseDocument(CompositionDocument& document, const CloseAsking& asking,
                        std::function<void(bool mayClose)> decided);

} // namespace vtl
