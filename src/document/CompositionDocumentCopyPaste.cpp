// Copy and paste of composition objects: the archive of the copied objects grouped by track, and
// pasting it into the same document or another one of the same run. The payload comes from the
// pasteboard, so it is read as untrusted: every class, type, time and link is checked before
// anything changes.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/DocumentPackage.h"
#include "document/ObjectMediaEntries.h"
#include "editing/EditTransaction.h"
#include "editing/EditingState.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionMediaEntry.h"
#include "model/CompositionModelArchiving.h"
#include "model/CompositionRectangularState.h"
#include "model/MediaTrackCapability.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/CompositionTransition.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListBinaryWriter.h"
#include "platform/foundation/WorkStop.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vtl {

namespace {

// serializedTrackByTrackDataFromObjects writes under these keys and readCopyPayload looks for the
// same ones; changing one side alone makes each copy refused when pasted.
constexpr const char* launchIdentifierKey = "LaunchIdentifier";
constexpr const char* documentHashKey = "DocumentHash";
constexpr const char* groupsKey = "objectDictionaryRepresentations";
constexpr const char* uniqueObjectIDsKey = "uniqueObjectIDs";

// One entry of the payload, checked: a clip, or a transition with both its clips.
struct CopyEntry {
    // For a transition entry this is the transition itself, the same object as in the transition
    // field, so code that treats all entries alike can work on this field.
    std::shared_ptr<CompositionBaseObject> object;
    // The identifier the object had when it was copied. Placing gives the object a new one and
    // keeps this as its old one, which is how a paste finds the original.
    std::string objectID;
    std::shared_ptr<CompositionTransition> transition;
    std::shared_ptr<CompositionBaseObject> from, to;
    std::string fromID, toID;
};

struct CopyPayload {
    std::string launchIdentifier;
    std::string documentHash;
    // One inner list for each track the objects were copied from, in the order the copy wrote
    // them.
    std::vector<std::vector<CopyEntry>> groups;
    std::vector<std::string> uniqueObjectIDs;
};

// An object on no track counts as track 0, so it sorts and groups with those numbered 0.
int32_t trackNumberOf(const CompositionBaseObject& object) {
    return object.containerTrack() ? object.containerTrack()->trackNumber() : 0;
}

// A NaN would pass through later sums and comparisons without any error, so it is stopped here. A
// media track has its movie times checked as well.
bool hasFiniteTimes(const CompositionBaseObject& object) {
    if (!std::isfinite(object.startTime()) || !std::isfinite(object.endTime())) return false;
    if (const MediaTrackCapability* media = object.asMediaTrack())
        return std::isfinite(media->movieStartTime()) && std::isfinite(media->movieEndTime());
    return true;
}

// Null both for a missing key and for a value that is no string, so callers have one case to
// refuse. The pointer refers into the dictionary and must not outlive it.
const std::string* stringAt(const ArchivedValue& dictionary, const char* key) {
    const ArchivedValue* value = dictionary.get(key);
    return value ? value->stringValue() : nullptr;
}

// A timeline object that is no transition, with sound times, seen once in the payload.
Result<std::shared_ptr<CompositionBaseObject>> clipAt(const ArchivedValue& entry, const char* key,
                                                      std::set<const void*>& seen) {
    // A missing key and an object of another class both end as null here and are refused with the
    // same message.
    const ArchivedValue* value = entry.get(key);
    auto object = value ? value->objectAs<CompositionBaseObject>() : nullptr;
    if (!object) return fail(std::string("An entry has no object under \"") + key + "\".");
    if (object->isTransition()) return fail("A transition stands where a clip belongs.");
    if (!hasFiniteTimes(*object)) return fail("An object has a time that is not a number.");
    // The insertion fails when the address is already in the set. Without this, an object named by
    // two entries would be given two identities and put into the container twice.
    if (!seen.insert(object.get()).second) return fail("An object appears twice.");
    return object;
}

// The classes a payload may hold: composition objects, their states, media and what they carry.
// Anything else in a payload is refused as an unknown class.
const ArchiveClassRegistry& pasteClassRegistry() {
    static ArchiveClassRegistry registry;
    // The lambda is the initialiser of a static, so C++ runs it a single time, on the first call,
    // even with several threads. A class that is to be pasted must be registered here.
    static const bool filled = [] {
        registerCompositionModelClasses(registry);
        registerVisualObjectClasses(registry);
        CompositionVistrelTrack::registerClasses(registry);
        CompositionMovieTrackObject::registerClasses(registry);
        CompositionAudioTrackObject::registerClasses(registry);
        CompositionGeneratedSpeechTrackObject::registerClasses(registry);
        return true;
    }();
    (void)filled;
    return registry;
}

// Whether every string and key is text a composition can store again: a pasted name the saver
// refuses would leave a composition that no longer saves.
bool holdsOnlyStorableText(const PropertyList& root) {
    // An explicit stack in place of recursion, so deeply nested lists do not use up the call
    // stack. The order of visits does not matter, since one bad string settles the answer.
    std::vector<const PropertyList*> pending{&root};
    while (!pending.empty()) {
        const PropertyList* value = pending.back();
        pending.pop_back();
        if (const std::string* text = value->stringValue()) {
            if (!plist_detail::isStorableText(*text)) return false;
        } else if (const PlistArray* array = value->arrayValue()) {
            for (const PropertyList& item : *array)
                pending.push_back(&item);
        } else if (const PlistDictionary* dictionary = value->dictionaryValue()) {
            for (const auto& [key, item] : *dictionary) {
                // Only values are put on the stack, so a key has to be checked here or it would be
                // missed.
                if (!plist_detail::isStorableText(key)) return false;
                pending.push_back(&item);
            }
        }
    }
    return true;
}

// Turns the bytes into checked entries without touching a document: a failed check returns at once
// and drops what was decoded so far. Both insertObjectsFromData and paste read through here, so a
// rule added here holds for both.
Result<CopyPayload> readCopyPayload(std::span<const std::uint8_t> bytes) {
    // Tested before parsing, so the limit also bounds the work of all later steps.
    if (bytes.size() > CompositionDocument::maximumPasteBytes) return fail("The copied data is too large.");
    // Read once: the text check and the unarchiver share the parsed list.
    Result<PropertyList> plist = PropertyList::fromBytes(bytes);
    if (!plist) return plist.asFailure();
    if (!holdsOnlyStorableText(plist.value())) return fail("The copied data holds text that is not UTF-8.");
    KeyedUnarchiver coder(pasteClassRegistry());
    if (Status opened = coder.openPropertyList(std::move(plist).value()); !opened) return opened.asFailure();
    std::optional<ArchivedDictionary> root = coder.decodeDictionaryForKey(KeyedArchiver::rootKey);
    // Asked before root is looked at, so that a decoding error is reported as itself and not as a
    // missing dictionary.
    if (Status done = coder.finishDecoding(); !done) return done.asFailure();
    if (!root) return fail("The copied data holds no dictionary.");
    const ArchivedValue rootValue(std::move(*root));

    CopyPayload payload;
    const std::string* launch = stringAt(rootValue, launchIdentifierKey);
    const std::string* hash = stringAt(rootValue, documentHashKey);
    if (!launch || !hash) return fail("The copied data does not say where it comes from.");
    payload.launchIdentifier = *launch;
    payload.documentHash = *hash;
    // A paste into the same document uses this list to see whether the originals can still be
    // found.
    const ArchivedValue* ids = rootValue.get(uniqueObjectIDsKey);
    if (!ids || !ids->arrayValue()) return fail("The copied data lists no identifiers.");
    for (const ArchivedValue& id : *ids->arrayValue()) {
        if (!id.stringValue()) return fail("An identifier is not a string.");
        payload.uniqueObjectIDs.push_back(*id.stringValue());
    }
    const ArchivedValue* groups = rootValue.get(groupsKey);
    if (!groups || !groups->arrayValue()) return fail("The copied data holds no objects.");
    // Shared by all groups, so a repeat is caught across tracks, and also between a clip with its
    // own entry and one carried by a transition.
    std::set<const void*> seen;
    for (const ArchivedValue& group : *groups->arrayValue()) {
        if (!group.arrayValue()) return fail("A track group is not a list.");
        // The reference stays valid while the group is filled, because payload.groups grows again
        // only when the next group begins.
        std::vector<CopyEntry>& entries = payload.groups.emplace_back();
        for (const ArchivedValue& value : *group.arrayValue()) {
            if (!value.dictionaryValue()) return fail("An entry is not a dictionary.");
            const ArchivedValue* flag = value.get("isTransition");
            // The copy writes a boolean and this reads it as a number; any value other than 0
            // means a transition.
            const std::optional<double> isTransition = flag ? flag->numberValue() : std::nullopt;
            const std::string* objectID = stringAt(value, "objectID");
            if (!isTransition || !objectID) return fail("An entry lacks its kind or identifier.");
            CopyEntry entry;
            entry.objectID = *objectID;
            if (*isTransition != 0) {
                const ArchivedValue* object = value.get("object");
                // clipAt cannot be used here, as it refuses transitions, so the checks of class,
                // repetition and times are made one by one.
                entry.transition = object ? object->objectAs<CompositionTransition>() : nullptr;
                if (!entry.transition) return fail("A transition entry holds no transition.");
                if (!seen.insert(entry.transition.get()).second) return fail("An object appears twice.");
                if (!hasFiniteTimes(*entry.transition))
                    return fail("An object has a time that is not a number.");
                // The two clips pass the same checks as clips with entries of their own, since
                // they go into the container just like them.
                auto from = clipAt(value, "from", seen);
                if (!from) return from.asFailure();
                auto to = clipAt(value, "to", seen);
                if (!to) return to.asFailure();
                const std::string* fromID = stringAt(value, "fromID");
                const std::string* toID = stringAt(value, "toID");
                if (!fromID || !toID) return fail("A transition entry lacks the identifiers of its clips.");
                entry.from = from.value();
                entry.to = to.value();
                entry.fromID = *fromID;
                entry.toID = *toID;
                entry.object = entry.transition;
            } else {
                auto object = clipAt(value, "object", seen);
                if (!object) return object.asFailure();
                entry.object = object.value();
            }
            entries.push_back(std::move(entry));
        }
    }
    return payload;
}

// The size a pasted object shows at, to compare with the canvas.
Size pastedPictureSize(const CompositionBaseObject& object) {
    // A track gives its own size and an image the size of its picture; other objects are measured
    // by the rectangle of their state without animation. An object with no such state gives 0 by
    // 0.
    if (const auto* track = dynamic_cast<const CompositionTrackObject*>(&object)) return track->size();
    if (const auto* image = dynamic_cast<const CompositionImageObject*>(&object))
        return image->originalImageSize();
    const auto* state = dynamic_cast<const CompositionRectangularState*>(object.noneAnimationState().get());
    return state ? state->rect().size : Size{0, 0};
}

} // namespace

// A pasteboard set on the document takes the place of the general one, for copying and pasting
// alike.
Pasteboard& CompositionDocument::pasteboard() const {
    return pasteboard_ ? *pasteboard_ : generalPasteboard();
}

// --- Copying

std::optional<std::vector<std::uint8_t>>
CompositionDocument::serializedTrackByTrackDataFromObjects(const ObjectList& objects,
                                                           ObjectList* serialized) {
    // Nulls and repeats are dropped first, because the reader refuses a payload in which an object
    // appears twice.
    ObjectList list;
    for (const auto& object : objects)
        if (object && std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
    auto listed = [&list](const std::shared_ptr<CompositionBaseObject>& object) {
        return object && std::find(list.begin(), list.end(), object) != list.end();
    };
    // A transition travels only with both its clips, and then carries them.
    std::erase_if(list, [&](const auto& object) {
        // With clips A and B and their transition T in the list, T stays. With only A and T, T is
        // dropped and A is copied alone.
        auto* transition = dynamic_cast<CompositionTransition*>(object.get());
        return transition && (!listed(transition->fromObject()) || !listed(transition->toObject()));
    });
    // Clips of a kept transition lose their own entry: of A, B and T only T is left, and it writes
    // A and B under "from" and "to". Otherwise they would stand in the payload twice and the
    // reader would refuse it.
    ObjectList carried;
    for (const auto& object : list)
        if (auto* transition = dynamic_cast<CompositionTransition*>(object.get())) {
            carried.push_back(transition->fromObject());
            carried.push_back(transition->toObject());
        }
    std::erase_if(list, [&](const auto& object) {
        return std::find(carried.begin(), carried.end(), object) != carried.end();
    });
    if (list.empty()) return std::nullopt;
    // The grouping below compares only neighbours, so objects of one track must stand side by
    // side. A stable sort keeps the order they came in within each track.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return trackNumberOf(*a) < trackNumberOf(*b); });

    ArchivedArray groups;
    ArchivedArray ids;
    ObjectList collected;
    // Empty at first, so the first object opens a group whatever its track number, 0 included.
    // Objects on tracks 2, 1 and 2 are sorted to 1, 2, 2 and give two groups.
    std::optional<int32_t> groupTrack;
    // Gathers what will be written, clips of transitions included, for the switch of serialization
    // mode and for the caller's list. An object with an empty identifier is written but left out
    // of the identifiers.
    auto collect = [&](const std::shared_ptr<CompositionBaseObject>& object) {
        collected.push_back(object);
        if (!object->uniqueID().empty()) ids.emplace_back(object->uniqueID());
    };
    for (const auto& object : list) {
        if (!groupTrack || *groupTrack != trackNumberOf(*object)) {
            groups.emplace_back(ArchivedArray{});
            groupTrack = trackNumberOf(*object);
        }
        ArchivedDictionary entry;
        auto* transition = dynamic_cast<CompositionTransition*>(object.get());
        entry.set("isTransition", ArchivedValue(transition != nullptr));
        entry.set("object", ArchivedValue(object));
        entry.set("objectID", ArchivedValue(object->uniqueID()));
        collect(object);
        if (transition) {
            const auto from = transition->fromObject(), to = transition->toObject();
            entry.set("from", ArchivedValue(from));
            entry.set("fromID", ArchivedValue(from->uniqueID()));
            entry.set("to", ArchivedValue(to));
            entry.set("toID", ArchivedValue(to->uniqueID()));
            collect(from);
            collect(to);
        }
        // back() and its array exist here, because the first round of the loop has opened a group.
        groups.back().arrayValue()->emplace_back(std::move(entry));
    }
    ArchivedDictionary root;
    // The launch identifier and the document hash let paste tell whether the copy comes from this
    // run and from which document.
    root.set(launchIdentifierKey, ArchivedValue(sharedMediaManager().uniqueLaunchIdentifier()));
    root.set(documentHashKey, ArchivedValue(sharedMediaManager().hashStringForDocument(this)));
    root.set(groupsKey, ArchivedValue(std::move(groups)));
    root.set(uniqueObjectIDsKey, ArchivedValue(std::move(ids)));

    // The mode is state on the live objects. It is set for the encoding alone and put back to Full
    // before the result is looked at, so a failed copy does not leave them in Copy mode.
    for (const auto& object : collected)
        object->setSerializationMode(SerializationMode::Copy);
    package::registerDocumentClasses();
    KeyedArchiver archiver;
    archiver.encodeObject(KeyedArchiver::rootKey, ArchivedValue(std::move(root)));
    Result<PlistBytes> bytes = archiver.finishEncoding();
    for (const auto& object : collected)
        object->setSerializationMode(SerializationMode::Full);
    if (!bytes.ok()) {
        logMessage("The objects could not be copied: " + bytes.error());
        return std::nullopt;
    }
    // Filled on success only. It names transitions as well as their clips, and lacks the
    // transitions dropped above.
    if (serialized) *serialized = collected;
    return std::move(bytes).value();
}

// When nothing is selected or the encoding fails, the pasteboard keeps what it held before.
void CompositionDocument::copy() {
    const ObjectList selected = window_ ? window_->editingState().selectedObjects() : ObjectList{};
    std::optional<std::vector<std::uint8_t>> bytes = serializedTrackByTrackDataFromObjects(selected);
    if (!bytes) {
        if (window_) window_->beep();
        return;
    }
    pasteboard().setData(copyPasteType, *bytes);
}

void CompositionDocument::cut() {
    if (!window_) return;
    window_->stopPlay();
    copy();
    deleteSelection();
}

// --- Inserting

namespace {

// Moves the object, not yet inserted, by the offset whole.
void moveWholeInTime(CompositionBaseObject& object, double delta) {
    logIfFailed(TimelineModel::shiftNew(object, delta), "Paste");
}

// Gives the objects their place in the container: new identities, the offset, a track per group.
CompositionDocument::InsertedObjects placePayload(const CopyPayload& payload,
                                                  CompositionObjectsContainer& container,
                                                  CompositionDocument::InsertRun run, double timeDeltaToAdd) {
    // Puts the payload's own objects into the container, not copies of them, so a payload can be
    // placed only once.
    CompositionDocument::InsertedObjects inserted;
    auto takeMedia = [&inserted](const CompositionBaseObject& object) {
        if (auto entry = mediaEntryOfObject(object)) inserted.mediaEntries.push_back(entry);
    };
    for (const auto& entries : payload.groups) {
        ObjectList group;
        for (const CopyEntry& entry : entries) {
            // The new identity keeps the pasted object apart from an original in the same
            // document. The old one is kept so that placePastedObjects can look that original up.
            entry.object->regenerateIDAndSetOld(entry.objectID);
            entry.object->setObjectsContainer(&container);
            if (entry.transition) {
                entry.from->regenerateIDAndSetOld(entry.fromID);
                entry.to->regenerateIDAndSetOld(entry.toID);
                entry.from->setObjectsContainer(&container);
                entry.to->setObjectsContainer(&container);
                // Sets the links to the two checked clips, whatever the decoded transition pointed
                // at.
                entry.transition->setFromObject(entry.from);
                entry.transition->setToObject(entry.to);
                group.insert(group.end(), {entry.from, entry.to, entry.transition});
                takeMedia(*entry.from);
                takeMedia(*entry.to);
                // The added list takes the clips without their transition, while placed takes all
                // three. Media, naming and selection after a paste go by added and so concern
                // clips only.
                inserted.added.push_back(entry.from);
                inserted.added.push_back(entry.to);
                // The clips move with their transition, which then follows them.
                if (timeDeltaToAdd != 0) {
                    // With an offset of 3, clips from 2 s to 6 s and from 5 s to 9 s move to 5 s
                    // to 9 s and 8 s to 12 s. Both must have moved before setupTimes, because the
                    // transition takes its times from them.
                    moveWholeInTime(*entry.from, timeDeltaToAdd);
                    moveWholeInTime(*entry.to, timeDeltaToAdd);
                    entry.transition->setupTimes();
                }
            } else {
                group.push_back(entry.object);
                takeMedia(*entry.object);
                inserted.added.push_back(entry.object);
                if (timeDeltaToAdd != 0) moveWholeInTime(*entry.object, timeDeltaToAdd);
            }
        }
        // A dry run tears the objects down in place of handing them to the container. The lists
        // added and mediaEntries are filled all the same, while placed stays empty.
        if (run == CompositionDocument::InsertRun::DryRun) {
            for (const auto& object : group)
                object->tearDown();
        } else {
            // One call for each group, so that objects copied from one track are placed together.
            container.addObjectsOnNextFreeTrack(group);
            inserted.placed.insert(inserted.placed.end(), group.begin(), group.end());
        }
    }
    return inserted;
}

} // namespace

Result<CompositionDocument::InsertedObjects>
CompositionDocument::insertObjectsFromData(std::span<const std::uint8_t> bytes, InsertRun run,
                                           double timeDeltaToAdd) {
    if (!std::isfinite(timeDeltaToAdd)) return fail("The time offset is not a number.");
    // A dry run is let through during an export, because it adds nothing to the composition.
    if (run == InsertRun::Insert && !canChangeComposition())
        return fail("The composition cannot be changed while it is being exported.");
    Result<CopyPayload> payload = readCopyPayload(bytes);
    if (!payload) return payload.asFailure();
    return placePayload(payload.value(), *container_, run, timeDeltaToAdd);
}

void CompositionDocument::runBesideMainThread(const std::string& titleKey, std::function<Status()> work,
                                              std::function<void(Status)> finished) {
    // Without a window the work runs on the calling thread, and finished has already been called
    // when this returns. With one, the method returns first and finished comes later on the main
    // queue, so callers must allow for both orders.
    if (!window_) {
        Status outcome = work();
        if (finished) finished(std::move(outcome));
        return;
    }
    auto stop = std::make_shared<WorkStop>();
    besideWorkStops_.push_back(stop);
    window_->beginProgressSheet(titleKey);
    // The block itself uses nothing of the document on the worker and only passes the pointer on.
    // The weak pointer tells the main queue later whether the document still exists.
    DispatchQueue::globalQueue()->async([this, alive = std::weak_ptr<bool>(alive_), stop,
                                         work = std::move(work), finished = std::move(finished)]() mutable {
        auto outcome = std::make_shared<Status>();
        {
            WorkStop::Scope stopping(*stop);
            *outcome = work();
        }
        DispatchQueue::mainQueue()->async([this, alive, stop, outcome, finished = std::move(finished)] {
            // The weak pointer is tested first, since reading tornDown_ of a freed document would
            // be undefined. In either case finished is not called, so callers cannot count on it
            // for clearing up.
            if (alive.expired() || tornDown_) return;
            std::erase(besideWorkStops_, stop);
            if (window_) window_->endProgressSheet();
            if (finished) finished(std::move(*outcome));
        });
    });
}

// Only asks and does not wait: a stop stays in the list until its completion on the main queue
// removes it.
void CompositionDocument::stopWorkBesideMainThread() {
    for (const std::shared_ptr<WorkStop>& stop : besideWorkStops_)
        stop->request();
}

// Plans all transfers first, carries them out through runBesideMainThread and updates the entries
// last. A saved document copies the files into itself, an unsaved one moves them to the temporary
// place; entries already there are passed over.
void CompositionDocument::copyMediaFromElsewhere(const MediaEntryList& entries,
                                                 std::function<void(Status)> finished) {
    const bool saved = documentHasBeenSaved();
    struct Planned {
        std::shared_ptr<CompositionMediaEntry> entry;
        // The entry whose file the transfer moves.
        const CompositionMediaEntry* owner;
        CompositionMediaEntry::FileTransfer transfer;
    };
    auto planned = std::make_shared<std::vector<Planned>>();
    for (const auto& entry : entries) {
        if (!entry || (saved ? entry->hasBeenCopiedToDocument() : entry->isInTmp())) continue;
        Result<CompositionMediaEntry::FileTransfer> transfer =
            saved ? entry->planCopyToDocument() : entry->planMoveToTmp();
        // A failed plan ends the call before any file has moved, so there is nothing to take back.
        if (!transfer) {
            if (finished) finished(transfer.asFailure());
            return;
        }
        // Entries inside one recording package move it once.
        const CompositionMediaEntry* owner = entry.get();
        // Climbs to the outermost entry, so two entries anywhere inside one package compare as
        // having the same owner.
        while (owner->superEntry())
            owner = owner->superEntry().get();
        const bool again = std::any_of(planned->begin(), planned->end(),
                                       [&](const Planned& other) { return other.owner == owner; });
        if (!transfer->empty() && !again) planned->push_back({entry, owner, transfer.value()});
    }
    // Success is reported at once, without a progress sheet, so callers need no case of their own
    // for media already in place.
    if (planned->empty()) {
        if (finished) finished({});
        return;
    }
    MediaFileOperations& files = sharedMediaManager().files();
    auto copy = [planned, &files]() -> Status {
        for (std::size_t done = 0; done < planned->size(); ++done) {
            Status one = CompositionMediaEntry::carryOut(files, (*planned)[done].transfer);
            if (one) continue;
            // Takes back, in reverse, what was done before the failure: if transfer 2 fails, done
            // is 2 and the loop undoes 1 and then 0. The failed transfer itself is not undone
            // here. The unsigned counter wraps after the last round, which does not matter because
            // the return follows.
            while (done-- > 0) {
                if (Status back = CompositionMediaEntry::takeBack(files, (*planned)[done].transfer); !back)
                    logMessage(back.error());
            }
            // The error that stopped the copy is the one returned; errors met while taking back
            // are only logged.
            return one;
        }
        return {};
    };
    runBesideMainThread("_CompositionDocument_CopyingMedia", copy,
                        [planned, finished = std::move(finished)](Status copied) {
                            // The entries take their new place only after all transfers have
                            // succeeded, so after a failure they still name the old one.
                            if (copied) {
                                for (const Planned& one : *planned)
                                    one.entry->takeTransfer(one.transfer);
                            }
                            if (finished) finished(std::move(copied));
                        });
}

// --- Pasting

namespace {

// The pasted entries' replacements in the target document, by the entry the archive carried.
using PastedEntryMap = std::map<const CompositionMediaEntry*, std::shared_ptr<CompositionMediaEntry>>;

// Puts the pasted objects into the document as one undo step: each takes its media entry (that of
// the object it was copied from in the same document, else its mapped one), speech is made again,
// the copies are named, the canvas question comes for a larger picture, and they end selected.
void placePastedObjects(CompositionDocument& document, const CopyPayload& payload,
                        const PastedEntryMap* mapped) {
    CompositionDocumentWindow* window = document.window();
    CompositionObjectsContainer& container = *document.objectsContainer();
    // A null map marks a paste into the same document. For any other document paste passes a map,
    // even when it is empty.
    const bool sameDocument = mapped == nullptr;
    EditTransaction edit(container, "Paste");
    CompositionDocument::InsertedObjects inserted =
        placePayload(payload, container, CompositionDocument::InsertRun::Insert, 0.0);
    // The entries decoded from the archive leave the manager here, because the loop below gives
    // the objects entries of the target document instead.
    document.sharedMediaManager().removeMediaEntriesWithoutSideEffects(inserted.mediaEntries);
    std::optional<Size> wantedCanvas;
    for (const auto& object : inserted.added) {
        if (sameDocument) {
            auto original = container.objectWithID(object->originalObjectUniqueID());
            auto entry = original ? mediaEntryOfObject(*original) : nullptr;
            // The copy takes over the original's entry, so no file has to be copied within one
            // document. An object without media, or one whose original has none, is left as it is.
            if (entry && mediaEntryOfObject(*object)) replaceMediaEntryKeepingTimes(*object, entry);
            // This also passes over the canvas question, which therefore comes only for objects
            // from another document.
            continue;
        }
        if (auto entry = mediaEntryOfObject(*object)) {
            auto found = mapped->find(entry.get());
            if (found != mapped->end()) replaceMediaEntryKeepingTimes(*object, found->second);
        }
        const VisualCapability* visual = object->asVisual();
        if (!visual || !visual->drawsInPreviewView()) continue;
        const Size size = pastedPictureSize(*object);
        if (!container.wouldIncreaseCanvasSize(size)) continue;
        // Each side grows on its own, so one question covers all pictures. On a 1280 by 720
        // canvas, pictures of 1920 by 600 and 800 by 1080 ask first for 1920 by 720 and in the end
        // for 1920 by 1080.
        const Size current = wantedCanvas.value_or(container.canvasSize());
        wantedCanvas = Size{std::max(current.width, size.width), std::max(current.height, size.height)};
    }
    // A second loop, so that speech files, thumbnails and names are made only when all objects
    // have their final media entries.
    for (const auto& object : inserted.added) {
        if (auto* speech = dynamic_cast<CompositionGeneratedSpeechTrackObject*>(object.get())) {
            speech->propagateDocument();
            speech->regenerateAllSpeechFiles();
        }
        if (auto* shape = dynamic_cast<CompositionShapeObject*>(object.get())) shape->regenerateThumb();
        if (auto* text = dynamic_cast<CompositionTextObject*>(object.get())) text->regenerateThumb();
        object->setName(container.nameOfCopyForObject(*object));
    }
    // Without a window the canvas stays as it is. Declining leaves it too, and unlike in
    // addImagesFromPaths nothing is then scaled to fit.
    if (wantedCanvas && window) {
        DocumentAlert alert;
        alert.messageKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Title";
        alert.informativeKey = "_CompositionDocument_AddTrack_IncreaseCanvasSize_Msg";
        alert.buttonKeys = {"_CompositionDocument_AddTrack_IncreaseCanvasSize_Increase",
                            "_CompositionDocument_AddTrack_IncreaseCanvasSize_DontIncrease"};
        alert.showsSuppressionBox = true;
        if (window->runAlert(alert).buttonIndex == 0) container.setCanvasSize(*wantedCanvas);
    }
    // Returns before the selection is touched, so objects that did not get in are never selected.
    if (Status done = edit.commit(); !done) {
        logMessage("Paste: " + done.error());
        return;
    }
    if (!window) return;
    window->editingState().setSelectedObjects(inserted.added);
    if (!inserted.added.empty()) window->animatedScrollToObject(inserted.added.back());
}

} // namespace

void CompositionDocument::paste() {
    if (!window_) return;
    if (window_->isPlaying()) window_->stopPlay();
    // For refusals before any media entry has been made; an empty reason only beeps and is not
    // logged. Once entries may exist, giveUp below takes its place.
    auto refuse = [this](const std::string& why) {
        if (!why.empty()) logMessage(why);
        window_->beep();
    };
    if (!canChangeComposition()) return refuse({});
    Pasteboard& board = pasteboard();
    if (!board.hasType(copyPasteType)) return refuse({});
    std::optional<std::vector<std::uint8_t>> bytes = board.dataForType(copyPasteType);
    if (!bytes) return refuse({});
    Result<CopyPayload> read = readCopyPayload(*bytes);
    if (!read) return refuse("The pasted objects are refused: " + read.error());
    // Shared, because the completion of the media copy may run after paste has returned.
    auto payload = std::make_shared<const CopyPayload>(std::move(read).value());
    SharedMediaManager& media = sharedMediaManager();
    // The hash is looked up among the documents of this run, so a payload from an earlier launch
    // is turned away before it is used.
    if (payload->launchIdentifier != media.uniqueLaunchIdentifier())
        return refuse("Objects on pasteboard were written on a previous launch of Vistrel. Ignoring.");
    CompositionDocumentServices* source = media.documentForHashString(payload->documentHash);
    if (!source) return refuse("The document the objects were copied from is closed.");
    const bool sameDocument = source == this;
    if (sameDocument) {
        // Pasted objects take their media from the originals, so each original must be found in
        // the container; if one is not, the paste only beeps.
        for (const std::string& id : payload->uniqueObjectIDs)
            if (!container_->objectWithID(id)) return refuse({});
        placePastedObjects(*this, *payload, nullptr);
        return;
    }

    // Another document's files become entries of this one, each copied once, before anything of
    // the composition changes: the copy runs beside the main thread, the paste ends once it has,
    // and a failed copy leaves the composition as it was.
    auto mapped = std::make_shared<PastedEntryMap>();
    auto made = std::make_shared<MediaEntryList>();
    std::string failure;
    auto migrate = [&](const CompositionBaseObject& object) {
        auto entry = mediaEntryOfObject(object);
        // An entry used by several clips is migrated once. After the first failure the remaining
        // objects are passed over, and the failure is handled when the loop is done.
        if (!entry || mapped->count(entry.get()) || !failure.empty()) return;
        // Set before the path or the migration is asked for, because the decoded entry belongs to
        // the document copied from and not to this one.
        entry->setDocument(source);
        // An entry inside another one is looked up by its path with no copy requested; one that
        // stands alone is migrated by the manager.
        std::shared_ptr<CompositionMediaEntry> target =
            entry->hasSuperEntry() ? media.entryForResourceWithFileSystemPath(
                                         entry->dataPath(), this, SharedMediaManager::ResourceCopy::None)
                                   : media.migratedMediaEntry(entry, this);
        if (!target) {
            failure = "The media of a pasted object could not be found.";
            return;
        }
        (*mapped)[entry.get()] = target;
        // Two entries can lead to the same target, and listing it once lets giveUp remove it once.
        if (std::find(made->begin(), made->end(), target) == made->end()) made->push_back(target);
    };
    for (const auto& entries : payload->groups)
        for (const CopyEntry& entry : entries) {
            if (entry.transition) {
                migrate(*entry.from);
                migrate(*entry.to);
            } else {
                migrate(*entry.object);
            }
        }
    // Removes the entries made for this document before telling the user. It holds the list by
    // shared pointer, so it also works from the completion, and it looks at window_ again because
    // the window may be gone by then.
    auto giveUp = [this, made](const std::string& why) {
        for (const auto& target : *made)
            sharedMediaManager().removedMediaEntry(target);
        logMessage(why);
        if (!window_) return;
        DocumentAlert alert;
        alert.messageKey = "_CompositionDocument_Paste_Failed_Title";
        alert.informativeKey = why;
        alert.buttonKeys = {"OK"};
        window_->runAlert(alert);
    };
    if (!failure.empty()) return giveUp(failure);
    // Up to the completion only media entries have been made, so each way out before
    // placePastedObjects needs no more than giveUp.
    copyMediaFromElsewhere(*made, [this, payload, mapped, giveUp](Status copied) {
        if (!copied) return giveUp("The media of the pasted objects could not be copied: " + copied.error());
        // Looked at again: the composition may have been given to an export meanwhile.
        if (!window_ || !canChangeComposition()) return giveUp("The composition cannot be changed now.");
        // The capture keeps the map alive until here, and a map that is not null marks the objects
        // as coming from another document.
        placePastedObjects(*this, *payload, mapped.get());
    });
}

} // namespace vtl
