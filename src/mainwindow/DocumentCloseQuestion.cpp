/*
 * Decides whether a composition may close by chaining up to three questions, each put through a
 * callback that may answer later. Running work comes first, then a running export, then unsaved
 * changes; a refusal at one stage ends the chain with decided(false). The builders turn the
 * document's name and localized texts into the question the window shows. Since answers can arrive
 * after the asking function has returned, the continuations hold copies of the callbacks but only
 * a reference to the document, which has to stay alive until the decision.
 */
#include "mainwindow/DocumentCloseQuestion.h"

#include "document/CompositionDocument.h"
#include "platform/foundation/Localization.h"

#include <filesystem>
#include <utility>

namespace vtl {

// A document with a file path is named after it without folder and extension; one without a path
// gets the localized untitled name.
std::string documentDisplayName(const CompositionDocument& document) {
    if (const auto& path = document.fileURL()) {
        std::filesystem::path package(*path);
        // A path ending in a separator has an empty filename, so its stem would be empty too.
        // Stepping to the parent drops just the separator: "/a/Clip.ext/" becomes "/a/Clip.ext",
        // whose stem is "Clip".
        if (!package.has_filename()) package = package.parent_path();
        return package.stem().string();
    }
    return localizedString("WINDOW_UNTITLED");
}

SaveChangesQuestion saveChangesQuestionFor(const CompositionDocument& document) {
    SaveChangesQuestion question;
    question.message = localizedString("CLOSE_SAVE_CHANGES_MESSAGE");
    const std::string name = documentDisplayName(document);
    // Replaces the first "%@" only, and searches just once, so a document name that itself
    // contains "%@" is left as it is. A translation without the placeholder is shown unchanged.
    if (const std::size_t at = question.message.find("%@"); at != std::string::npos)
        question.message.replace(at, 2, name);
    question.informative = localizedString("CLOSE_SAVE_CHANGES_INFORMATIVE");
    // The order matches the answers Save, DontSave and Cancel.
    question.buttons = {localizedString("CLOSE_SAVE"), localizedString("CLOSE_DONT_SAVE"),
                        localizedString("CLOSE_CANCEL")};
    return question;
}

StopExportQuestion stopExportQuestionFor(const CompositionDocument& document) {
    StopExportQuestion question;
    question.message = localizedString("CLOSE_STOP_EXPORT_MESSAGE");
    const std::string name = documentDisplayName(document);
    if (const std::size_t at = question.message.find("%@"); at != std::string::npos)
        question.message.replace(at, 2, name);
    question.informative = localizedString("CLOSE_STOP_EXPORT_INFORMATIVE");
    question.buttons = {localizedString("CLOSE_STOP_EXPORT"), localizedString("CLOSE_KEEP_EXPORTING")};
    return question;
}

// Every work other than MediaCopy gets the texts for a save, so a new kind of work needs its own
// branch here.
RunningWorkQuestion runningWorkQuestionFor(const CompositionDocument& document, WindowWork work) {
    RunningWorkQuestion question;
    const bool copy = work == WindowWork::MediaCopy;
    question.message = localizedString(copy ? "CLOSE_STOP_COPY_MESSAGE" : "CLOSE_WHILE_SAVING_MESSAGE");
    const std::string name = documentDisplayName(document);
    if (const std::size_t at = question.message.find("%@"); at != std::string::npos)
        question.message.replace(at, 2, name);
    question.informative =
        localizedString(copy ? "CLOSE_STOP_COPY_INFORMATIVE" : "CLOSE_WHILE_SAVING_INFORMATIVE");
    // Both arms spell out the array type because a bare brace list cannot be an operand of the
    // conditional operator.
    question.buttons = copy ? std::array<std::string, 2>{localizedString("CLOSE_STOP_COPY"),
                                                         localizedString("CLOSE_KEEP_COPYING")}
                            : std::array<std::string, 2>{localizedString("CLOSE_WHEN_SAVED"),
                                                         localizedString("CLOSE_KEEP_OPEN")};
    // Waiting for a save loses nothing; stopping a copy undoes what the user asked for.
    question.closeIsDefault = !copy;
    return question;
}

namespace {

// The last stage of the chain. The open undo step is ended before the edited state is read,
// because the order decides whether those edits are seen.
void askAboutUnsavedChanges(CompositionDocument& document, const CloseAsking& asking,
                            std::function<void(bool mayClose)> decided) {
    // Edits still gathering in a coalescing step count as well.
    if (CompositionUndoManager* manager = document.undoManager()) manager->endCustomUndoIfNecessary();
    // Without an ask callback there is nobody to put the question to, and the close goes ahead as
    // for an unedited document.
    if (!document.isDocumentEdited() || !asking.ask) {
        decided(true);
        return;
    }
    // The save callback is copied into the answer handler, since the asking reference may be gone
    // by the time the user answers.
    asking.ask(saveChangesQuestionFor(document),
               [save = asking.save, decided = std::move(decided)](SaveChangesAnswer answer) {
                   switch (answer) {
                   case SaveChangesAnswer::Save:
                       // With no way to save, choosing Save keeps the window open instead of
                       // dropping the changes.
                       if (!save) {
                           decided(false);
                           return;
                       }
                       // The close follows the outcome of the save: a save reported as not done
                       // counts as a refusal.
                       save([decided](bool saved) { decided(saved); });
                       return;
                   case SaveChangesAnswer::DontSave:
                       decided(true);
                       return;
                   case SaveChangesAnswer::Cancel:
                       decided(false);
                       return;
                   }
               });
}

} // namespace

void askToCloseDocument(CompositionDocument& document, const CloseAsking& asking,
                        std::function<void(bool mayClose)> decided) {
    const WindowWork work = asking.runningWork ? asking.runningWork() : WindowWork::None;
    // All three callbacks are needed for this stage; if one is missing, running work is passed
    // over and the chain goes on to the export.
    if (work != WindowWork::None && asking.askAboutRunningWork && asking.endRunningWork) {
        asking.askAboutRunningWork(runningWorkQuestionFor(document, work),
                                   [&document, asking, work, decided = std::move(decided)](bool close) {
                                       if (!close) {
                                           decided(false);
                                           return;
                                       }
                                       // The restart calls this function afresh, so runningWork is
                                       // read again: a second work found then brings up its own
                                       // question, and with none left the chain reaches the export
                                       // check.
                                       asking.endRunningWork(work, [&document, asking, decided] {
                                           askToCloseDocument(document, asking, decided);
                                       });
                                   });
        return;
    }
    // An export the user started does not end unasked; it stops only when the window goes, so a
    // Cancel of the next question keeps it running.
    if (!document.isCurrentlyInExport() || !asking.askToStopExport) {
        askAboutUnsavedChanges(document, asking, std::move(decided));
        return;
    }
    // Agreeing to stop only moves on to the unsaved changes; the export itself is not touched
    // here.
    asking.askToStopExport(stopExportQuestionFor(document),
                           [&document, asking, decided = std::move(decided)](bool stop) {
                               if (!stop) {
                                   decided(false);
                                   return;
                               }
                               askAboutUnsavedChanges(document, asking, decided);
                           });
}

} // namespace vtl
