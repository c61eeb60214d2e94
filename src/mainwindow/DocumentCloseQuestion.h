#pragma once
// Whether a composition may close: a document with unsaved changes first asks the user to save
// them, don't save them, or keep the window. The window puts the question and does the saving;
// the order of things lives here. Main thread only.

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

// The name the user knows the document by: its package's name, else "Untitled".
std::string documentDisplayName(const CompositionDocument& document);
SaveChangesQuestion saveChangesQuestionFor(const CompositionDocument& document);

struct CloseAsking {
    // Puts the question (it may answer later).
    std::function<void(const SaveChangesQuestion& question, std::function<void(SaveChangesAnswer)> answered)>
        ask;
    // Saves the document, asking for a place when it has none; whether it was saved.
    std::function<bool()> save;
};

// `decided(true)` when the document may close: nothing unsaved, saved, or the user let the changes
// go. A clean document decides at once without asking.
void askToCloseDocument(CompositionDocument& document, const CloseAsking& asking,
                        std::function<void(bool mayClose)> decided);

} // namespace vtl
