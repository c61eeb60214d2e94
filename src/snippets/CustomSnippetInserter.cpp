/*
 * Inserts a stored snippet in two phases. The first leaves the composition alone: a dry run of the
 * data yields the snippet's time span and its objects, and each object with media is matched to a
 * copy on disk. The second, run once the document holds those media files, splits the timeline if
 * needed and places the objects inside one edit transaction. A completion closure joins the two
 * and may run during the call or after it, so it shares the result state instead of pointing at
 * the inserter. Media entries taken on the way are given back when a later step fails.
 */
#include "snippets/CustomSnippetInserter.h"

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/ObjectMediaEntries.h"
#include "editing/EditTransaction.h"
#include "editing/timeline/TransitionRules.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionModelNotifications.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "snippets/SnippetInsertionSplit.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetMediaCopies.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace vtl {

namespace {

// The beep and the notice that say which snippet could not be inserted.
void reportMissingData(CompositionDocument& document, const std::string& snippetName) {
    CompositionDocumentWindow* window = document.window();
    // A document without a window gets neither beep nor notice; the reason still travels in the
    // failure the callers build themselves.
    if (!window) return;
    window->beep();
    DocumentAlert alert;
    alert.messageKey = "_Snippet_Missing_Data_Title";
    alert.informativeKey = "_Snippet_Missing_Data_Message";
    alert.buttonKeys = {"OK"};
    alert.details = snippetName;
    window->runAlert(alert);
}

// Runs for each placed object inside the edit step, after its container and media entry are set.
// The type checks are independent of each other, and an object that matches none of them is left
// as it is.
void refreshInsertedObject(const std::shared_ptr<CompositionBaseObject>& object,
                           CompositionObjectsContainer& container) {
    if (auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(object.get())) {
        speech->propagateDocument();
        speech->regenerateAllSpeechFiles();
        NotificationCenter::defaultCenter().post(objectLanguageChangedNotification, &container,
                                                 NotificationUserInfo{{compositionObjectKey, object}});
    }
    if (auto* shape = dynamic_cast<CompositionShapeObject*>(object.get())) shape->regenerateThumb();
    if (auto* text = dynamic_cast<CompositionTextObject*>(object.get())) text->regenerateThumb();
}

// The snippet's objects into the composition as one undo step, each taking the document's entry
// for its media copy.
Status placeCustomSnippet(CompositionDocument& document, const std::string& snippetName,
                          const SnippetBuildContext& context, const PlistBytes& data, double start,
                          double end, const std::map<std::string, std::string>& copyByObjectID,
                          std::map<std::string, std::shared_ptr<CompositionMediaEntry>>& entryByPath,
                          const std::function<void()>& giveBack, CustomSnippetInserter::Inserted& state) {
    CompositionObjectsContainer& container = *document.objectsContainer();
    SharedMediaManager& media = document.sharedMediaManager();
    double time = context.insertTimeSeconds;
    EditTransaction edit(container, "Insert Snippet");
    if (context.insertMode == SnippetInsertMode::Insert) {
        // The snippet cannot start before the composition does.
        const double transition = std::min(context.transitionTimeSeconds, time);
        // The split gets the insert time before it is moved back, together with the snippet's
        // whole length, so it has to run ahead of the line that changes the time.
        edit.step([&] {
            return splitForSnippetInsertionIfNecessary(container, SnippetInsertMode::Insert, transition,
                                                       end - start, time, {});
        });
        // With an insert time of 5 and a transition of 1 the snippet starts at 4. With 0.4 and 1
        // the cap above makes the transition 0.4, and the start becomes 0.
        time = std::max(0.0, time - transition);
    }
    CompositionDocument::InsertedObjects inserted;
    // The last argument shifts the stored times: a snippet stored from 12 on and placed at 5 is
    // moved by -7, so its earliest object lands on the insert time and the others keep their
    // distance to it.
    edit.step([&]() -> Status {
        Result<CompositionDocument::InsertedObjects> placed =
            document.insertObjectsFromData(data, CompositionDocument::InsertRun::Insert, time - start);
        if (!placed) return placed.asFailure();
        inserted = std::move(placed).value();
        // The entries that came in with the stored data are taken out again, because the objects
        // are switched to the entries gathered before the edit began.
        media.removeMediaEntriesWithoutSideEffects(inserted.mediaEntries);
        for (const auto& object : inserted.added) {
            object->setObjectsContainer(&container);
            // The original identifier links these objects to those of the dry run: both runs read
            // the same data, so a key stored there is found again here.
            auto copy = copyByObjectID.find(object->originalObjectUniqueID());
            if (copy != copyByObjectID.end() && mediaEntryOfObject(*object))
                replaceMediaEntryKeepingTimes(*object, entryByPath[copy->second]);
            refreshInsertedObject(object, container);
        }
        // A second pass, so that each clip is checked against the complete set of new clips and
        // not against a half filled composition.
        const TransitionRules transitions(container);
        for (const auto& object : inserted.added)
            transitions.insertIfNecessaryTransitionForClip(object);
        return {};
    });
    // The steps' results are not looked at one by one; a failure among them shows here, and the
    // media entries taken for the insertion then go back to the manager.
    if (Status done = edit.commit(); !done) {
        giveBack();
        return fail("the snippet \"" + snippetName + "\" could not be inserted: " + done.error());
    }
    // The new clips' strips are made here; a recording's click dots read the track's clicks as they
    // paint, so they need no hand-over of their own.
    document.updateSequencerView();
    // Set only after a successful commit, so a failed insertion leaves the list empty. The handler
    // runs before the caller stores the returned status, so lastInsertion() is still empty inside
    // it.
    state.objects = inserted.added;
    if (state.handler) state.handler(state.objects);
    return {};
}

} // namespace

Status CustomSnippetInserter::insertCustomSnippet(const SnippetItem& item,
                                                  const SnippetBuildContext& context) {
    // The previous outcome is cleared before the first check, so an insertion refused by a check
    // shows no objects and no ending of its own.
    state_->objects.clear();
    state_->ended.reset();
    CompositionDocument* document = context.document;
    if (!document) return fail("There is no composition to insert the snippet into.");
    // Common way out for a snippet that cannot be used: it logs the reason, tells the user the
    // name and makes the failure to return.
    auto missing = [&](const std::string& why) {
        logMessage("The snippet \"" + item.name() + "\" (" + item.identifier() +
                   ") cannot be inserted: " + why);
        reportMissingData(*document, item.name());
        return fail("the snippet \"" + item.name() + "\" cannot be inserted: " + why);
    };
    const std::optional<PlistBytes> data = catalog_.dataForSnippetID(item.identifier());
    if (!data) return missing("its data is missing.");
    // A shift of 0 keeps the stored times, so the span measured below is the snippet's own.
    Result<CompositionDocument::InsertedObjects> dry =
        document->insertObjectsFromData(*data, CompositionDocument::InsertRun::DryRun, 0);
    if (!dry) return missing("its data is damaged (" + dry.error() + ")");
    if (dry.value().added.empty()) return missing("it holds no objects.");

    // Every media object's copy must be one of the snippet's own and still be there.
    const std::map<std::string, std::string> mapping = item.objectResourceMapping();
    std::map<std::string, std::string> copyByObjectID;
    double start = 0, end = 0;
    bool first = true;
    for (const auto& object : dry.value().added) {
        // The first object sets both ends instead of being compared with the initial 0; otherwise
        // a snippet stored from 12 to 15 would seem to start at 0 and be placed 12 seconds late.
        start = first ? object->snapStartTime() : std::min(start, object->snapStartTime());
        end = first ? object->snapEndTime() : std::max(end, object->snapEndTime());
        first = false;
        // Objects without media need no copy, but they have already been counted in the span
        // above.
        if (!mediaEntryOfObject(*object)) continue;
        auto found = mapping.find(object->originalObjectUniqueID());
        if (found == mapping.end()) return missing("a media file of it was never copied.");
        if (!snippetMediaEntryForPath(catalog_.snippetsMediaPath(), item.identifier(), found->second))
            return missing("it names " + found->second + ", which is none of its media copies.");
        // With the error code overload a file system error does not throw; it reads as a missing
        // copy.
        std::error_code error;
        if (!std::filesystem::exists(found->second, error))
            return missing("its media copy " + found->second + " is missing.");
        copyByObjectID[found->first] = found->second;
    }

    // The document's own entries, their files brought in beside the main thread before the
    // composition changes; the insertion ends once they are.
    SharedMediaManager& media = document->sharedMediaManager();
    // Held by shared pointer because the closure below may need the map and the list after this
    // method has returned.
    auto entryByPath = std::make_shared<std::map<std::string, std::shared_ptr<CompositionMediaEntry>>>();
    auto made = std::make_shared<MediaEntryList>();
    auto giveBack = [&media, made] {
        for (const auto& entry : *made)
            media.removedMediaEntry(entry);
    };
    // Several objects may show the same copy, so an entry is asked for once per path.
    for (const auto& [objectID, path] : copyByObjectID) {
        if (entryByPath->count(path)) continue;
        auto entry =
            media.entryForResourceWithFileSystemPath(path, document, SharedMediaManager::ResourceCopy::None);
        if (!entry) {
            giveBack();
            return missing("its media copy " + path + " cannot be used.");
        }
        (*entryByPath)[path] = entry;
        // Different paths may yield the same entry; listing it once means it is copied once and
        // given back once.
        if (std::find(made->begin(), made->end(), entry) == made->end()) made->push_back(entry);
    }
    // An insertion that ends after this has returned has nobody to hand its failure to but the log.
    auto returned = std::make_shared<bool>(false);
    document->copyMediaFromElsewhere(*made, [document, name = item.name(), context, data = *data, start, end,
                                             copyByObjectID, entryByPath, giveBack, state = state_,
                                             returned](Status copied) {
        if (!copied) {
            giveBack();
            reportMissingData(*document, name);
            state->ended =
                fail("the media of the snippet \"" + name + "\" could not be copied: " + copied.error());
        } else {
            state->ended = placeCustomSnippet(*document, name, context, data, start, end, copyByObjectID,
                                              *entryByPath, giveBack, *state);
        }
        if (*returned && !*state->ended) logMessage(state->ended->error());
    });
    *returned = true;
    // Ended already where nothing was copied beside the main thread.
    return state_->ended.value_or(Status());
}

} // namespace vtl
