// What keeps a document, an undo manager, a container or a model object without owning it: each
// registry's owner goes first, then everything that reads the registry runs. A reader that still
// reached the owner would read freed memory (the sanitizer build reports it); one that still
// counted it would answer for something that is not there.

#include "document/CompositionDocument.h"
#include "export/VTLRecordingExporter.h"
#include "model/CompositionChapterMark.h"
#include "model/CompositionModelNotifications.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "recordui/VTLRecordingsLibraryController.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/GeneratedSpeech.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// A list following the recordings library, as the record window's and the media library's do.
class FollowingList : public VTLRecordingsLibraryControllerDelegate {
public:
    // Both callbacks write to a member of the list, so a library that called a list already freed
    // would touch freed memory instead of passing unnoticed.
    void recordingsLibraryControllerDidChangeAvailableRecordings(VTLRecordingsLibraryController&) override {
        ++changes;
    }
    void recordingsLibraryControllerDidUpdateRecording(
        VTLRecordingsLibraryController&,
        const std::shared_ptr<VTLRecordingsLibraryControllerRecording>&) override {
        ++changes;
    }
    int changes = 0;
};

// What a row leaves behind: the owner, let go first, and the readers that run once it has gone.
struct Outlived {
    // Holding the owner as void lets a row hand over a document, an exporter, an object or a list
    // alike. The deleter is taken from the real type at construction, so reset() still runs the
    // right destructor.
    std::shared_ptr<void> owner;
    // The closure must not capture the owner by a strong reference. If it did, dropping owner
    // would free nothing and the checks would run against a living object.
    std::function<void()> readers;
};

// The rows reach the fixture's helpers from their own functions.
class RegistryLifetimes : public ::testing::Test {
public:
    // The initialisers of root and media have run before this body, so the media manager is built
    // from a path whose parent directory is created only here.
    RegistryLifetimes() {
        registerVisualObjectClasses();
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // A destructor's body runs before its members are destroyed, so the folder goes while the
    // media manager still exists.
    ~RegistryLifetimes() override { fs::remove_all(root); }

    // An untitled document whose media go to the test's registry.
    std::unique_ptr<CompositionDocument> makeDocument() {
        auto document = std::make_unique<CompositionDocument>();
        // The document gets a plain pointer to a member of the fixture, so a document made here
        // must be gone before the fixture is.
        document->setSharedMediaManager(&media);
        return document;
    }

    std::string makeFile(const std::string& name) {
        const fs::path path = root / name;
        // The unnamed stream closes at the end of this statement, so the content is on disk before
        // the path is handed to a registry.
        std::ofstream(path) << "frames";
        return path.string();
    }

    // Writes a small recording package and returns its path. At 5 frames per second for 1 second
    // it asks for about five frames, which the exporter row then really exports.
    std::string makeRecording(const std::string& name) {
        const fs::path package = root / name;
        SyntheticRecordingSettings settings;
        settings.screen.width = 160;
        settings.screen.height = 96;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        settings.encodeThreads = 1;
        fs::create_directories(package);
        const auto written = writeSyntheticRecording(package.string(), settings);
        // A function that returns a value can't use the ASSERT macros, so a failed write is
        // recorded here and the row carries on with the path.
        EXPECT_TRUE(written) << written.error();
        return package.string();
    }

    // An observer of the sender's notification that reads the sender, as the program's do; counts
    // its calls.
    template <typename Sender>
    std::shared_ptr<ScopedNotificationObserver> observe(const char* name, Sender* sender,
                                                        std::function<void(Sender&)> read, int& calls) {
        NotificationCenter& center = NotificationCenter::defaultCenter();
        // The observer is shared so that a copyable reader closure can hold it. Its callback keeps
        // the sender as a plain pointer and the counter by reference, so the counter must live as
        // long as the observer, while a call after the sender has gone would read freed memory.
        return std::make_shared<ScopedNotificationObserver>(
            center, center.addObserver(name, sender, [sender, read, &calls](const Notification&) {
                ++calls;
                read(*sender);
            }));
    }

    // Readers of the registry of media, for a file that only a document that has gone used.
    void readMediaOfGoneDocument(const std::shared_ptr<CompositionMediaEntry>& entry,
                                 const std::string& path) {
        // The rows register the file for a document that has since been freed, so a count above 0
        // would mean the registry still counts that document.
        EXPECT_EQ(media.countInUnsavedDocumentsForResourceWithPath(path), 0u);
        // Asking for nullptr is a real case: the entry's own document is null by now, so an entry
        // left in the registry would match a lookup that merely compares documents.
        EXPECT_TRUE(media.entriesForDocument(nullptr).empty());
        EXPECT_EQ(media.entryForResourceWithRelativeFilePath(entry->relativePathFromDocumentRoot(), nullptr),
                  nullptr);
        EXPECT_EQ(media.sizeOfAllResourcesInDocument(nullptr), 0u);
        EXPECT_FALSE(media.needsToCopyMediaForDocument(nullptr, root / "elsewhere"));
        // The entry itself is still alive, held by the reader. It must report that it has no
        // document and refuse to copy, yet still answer for its data path and its description.
        EXPECT_EQ(entry->document(), nullptr);
        EXPECT_FALSE(entry->canCopyToDocument());
        EXPECT_FALSE(entry->dataPath().empty());
        EXPECT_FALSE(entry->description().empty());
        // A use by an object that outlived its document (the clipboard, an undo step) does not
        // bring the entry back as an entry of nobody's.
        entry->addToUsageCounter(1);
        EXPECT_FALSE(media.isRegistered(entry.get()));
        // The entry is no longer registered at this point, so these two calls check that removing
        // it once more and cleaning up do no harm. The lookups below then show that the registry
        // still works.
        media.removedMediaEntry(entry);
        media.cleanupUnusedMedia();
        // Another document gets an entry of its own for the same file.
        std::unique_ptr<CompositionDocument> next = makeDocument();
        // The same path must not revive the old entry. The new document gets a different one, and
        // the count rises from 0 to 1 for that document alone.
        auto again = media.entryForResourceWithFileSystemPath(path, next.get(),
                                                              SharedMediaManager::ResourceCopy::None);
        EXPECT_NE(again, entry);
        EXPECT_EQ(media.countInUnsavedDocumentsForResourceWithPath(path), 1u);
        // The entries are taken out while their document still lives. The exporter row calls this
        // function repeatedly with one path, and each call begins by expecting a count of 0.
        media.removeEntriesForDocument(next.get());
    }

    // The unique part of the name keeps runs at the same time out of each other's folders. This
    // member must stay above media, whose initialiser uses it, because members are initialised in
    // the order of their declaration.
    const fs::path root = fs::temp_directory_path() / ("registry-lifetimes-" + makeGloballyUniqueString());
    SharedMediaManager media{root / "TemporaryResources"};
};

// The rows run in order on one fixture and share its media registry, so an entry that a row leaves
// registered could be seen by the rows after it.
TEST_F(RegistryLifetimes, EveryReaderRunsSafelyOnceTheOwnerHasGone) {
    const struct {
        const char* registry;
        // Builds the row's objects and returns them with the owner still alive. The fixture comes
        // in as t, and readers may keep a reference to it because it outlives the loop.
        std::function<Outlived(RegistryLifetimes&)> arrange;
    } cases[] = {
        {"the registry of media and the entries of a document freed without being closed",
         [](RegistryLifetimes& t) {
             std::unique_ptr<CompositionDocument> document = t.makeDocument();
             const std::string path = t.makeFile("movie.mov");
             auto entry = t.media.entryForResourceWithFileSystemPath(path, document.get(),
                                                                     SharedMediaManager::ResourceCopy::None);
             entry->addToUsageCounter(1);
             // The hash has to be taken while the document lives, since the reader can look the
             // document up by nothing else afterwards.
             const std::string hash = t.media.hashStringForDocument(document.get());
             // A count of 1 here gives the later 0 its meaning: the entry was registered, and
             // freeing the document is what took it out.
             EXPECT_EQ(t.media.countInUnsavedDocumentsForResourceWithPath(path), 1u);
             // The unique pointer moves into the owner, leaving the row's function with no
             // document of its own. The closure takes the entry, the path and the hash, none of
             // which owns the document.
             return Outlived{std::shared_ptr<void>(std::move(document)), [&t, entry, path, hash] {
                                 EXPECT_EQ(t.media.documentForHashString(hash), nullptr);
                                 t.readMediaOfGoneDocument(entry, path);
                             }};
         }},
        {"the recording exporter's own document, freed with the exporter once its export ended",
         [](RegistryLifetimes& t) {
             const std::string package = t.makeRecording("Meeting.vistrelRecord");
             // The exporter makes its own document but uses the test's registry, so the entries it
             // adds can be read after it has gone.
             auto exporter = std::make_shared<VTLRecordingExporter>(package, t.media);
             exporter->setExportPath((t.root / "meeting.m4v").string());
             const Status started = exporter->beginExport();
             EXPECT_TRUE(started) << started.error();
             // There is no movie exporter to wait for if the start failed. Otherwise the wait ends
             // the export first, so that dropping the exporter doesn't happen in the middle of
             // one.
             if (VTLMovieExporter* running = exporter->movieExporter()) {
                 const Status done = running->waitUntilFinished();
                 EXPECT_TRUE(done) << done.error();
             }
             MediaEntryList entries = t.media.mediaEntries();
             // With an empty list the reader's loop would check nothing and the row would pass
             // without proof.
             EXPECT_FALSE(entries.empty());
             // What an export or the renderer may still hold of the composition.
             std::shared_ptr<CompositionObjectsContainer> container = exporter->objectsContainer();
             return Outlived{exporter, [&t, entries, package, container] {
                                 // Entries that have a super entry are passed over; the others are
                                 // checked against the path of the package.
                                 for (const auto& entry : entries)
                                     if (!entry->hasSuperEntry()) t.readMediaOfGoneDocument(entry, package);
                                 ASSERT_TRUE(container);
                                 EXPECT_EQ(container->document(), nullptr);
                                 EXPECT_EQ(container->undoManager(), nullptr);
                             }};
         }},
        {"a container, its chapter marks and styles, kept by an export or an undo step",
         [](RegistryLifetimes& t) {
             std::unique_ptr<CompositionDocument> document = t.makeDocument();
             // The container is held by a shared pointer and so outlives the document, which is
             // what the readers depend on.
             std::shared_ptr<CompositionObjectsContainer> container = document->objectsContainer();
             std::shared_ptr<CompositionChapterMark> mark = container->createChapterMarkAtTime(1);
             auto style = makeModelObject<TextVisualization>();
             style->setDocument(document.get());
             return Outlived{std::shared_ptr<void>(std::move(document)), [container, mark, style] {
                                 EXPECT_EQ(container->document(), nullptr);
                                 EXPECT_EQ(container->undoManager(), nullptr);
                                 // The undo manager is null by now, so these writes have nowhere
                                 // to register a step. Changing the scale and adding a mark must
                                 // work all the same.
                                 container->setAudioExtentScale(2);
                                 EXPECT_TRUE(container->createChapterMarkAtTime(2));
                                 ASSERT_TRUE(mark);
                                 EXPECT_EQ(mark->undoManager(), nullptr);
                                 mark->setTime(3);
                                 EXPECT_EQ(style->undoManager(), nullptr);
                             }};
         }},
        {"a speech text kept by the clipboard or an undo step",
         [](RegistryLifetimes& t) {
             std::unique_ptr<CompositionDocument> document = t.makeDocument();
             auto speech = std::make_shared<GeneratedSpeech>(document.get(), nullptr, "English");
             speech->setFileIdentifier("5C3E0F4E-7E52-4D8A-9B4B-0A1B2C3D4E5F.aiff");
             // The path is not empty while the document lives, so the empty path read later comes
             // from the loss of the document and not from a missing identifier.
             EXPECT_FALSE(speech->fullPath().empty());
             return Outlived{std::shared_ptr<void>(std::move(document)), [speech] {
                                 EXPECT_EQ(speech->document(), nullptr);
                                 EXPECT_EQ(speech->fullPath(), "");
                                 EXPECT_EQ(speech->undoManager(), nullptr);
                                 // With no document the path is empty, so there is nowhere to put
                                 // the audio and the call must report failure.
                                 EXPECT_FALSE(speech->synthesizeMissingFile());
                             }};
         }},
        {"observers of a document by sender",
         [](RegistryLifetimes& t) {
             std::unique_ptr<CompositionDocument> document = t.makeDocument();
             // The counter is on the heap because the callback refers to it after this function
             // has returned.
             auto calls = std::make_shared<int>(0);
             auto observer = t.observe<CompositionDocument>(
                 documentEditedChangedNotification, document.get(),
                 [](CompositionDocument& sender) { EXPECT_FALSE(sender.isDocumentEdited()); }, *calls);
             // The address serves just to name the sender in a later post. It is never read
             // through as a document.
             const void* sender = document.get();
             // The closure holds the observer to keep it registered. Were it to end with this
             // function, a count of 0 would prove nothing.
             return Outlived{std::shared_ptr<void>(std::move(document)), [calls, observer, sender] {
                                 // Another document made later at the same address posts.
                                 NotificationCenter::defaultCenter().post(documentEditedChangedNotification,
                                                                          sender);
                                 // The count covers the whole time since registration, so a
                                 // notification posted while the document was being destroyed
                                 // would fail here too.
                                 EXPECT_EQ(*calls, 0);
                             }};
         }},
        {"observers of an undo manager by sender",
         [](RegistryLifetimes& t) {
             auto manager = std::make_shared<CompositionUndoManager>();
             auto calls = std::make_shared<int>(0);
             auto observer = t.observe<CompositionUndoManager>(
                 UndoManager::didUndoChangeNotification, manager.get(),
                 [](CompositionUndoManager& sender) { EXPECT_EQ(sender.groupingLevel(), 0); }, *calls);
             const void* sender = manager.get();
             // The local pointer goes when this function returns, which leaves the owner as the
             // only strong reference held by the row.
             return Outlived{manager, [calls, observer, sender] {
                                 NotificationCenter::defaultCenter().post(
                                     UndoManager::didUndoChangeNotification, sender);
                                 EXPECT_EQ(*calls, 0);
                             }};
         }},
        {"observers of a container by sender",
         [](RegistryLifetimes& t) {
             // The container is made without a document, so it is freed as soon as the row's owner
             // is let go.
             auto container = makeModelObject<CompositionObjectsContainer>();
             auto calls = std::make_shared<int>(0);
             auto observer = t.observe<CompositionObjectsContainer>(
                 objectChangedNotificationName, container.get(),
                 [](CompositionObjectsContainer& sender) { EXPECT_EQ(sender.document(), nullptr); }, *calls);
             const void* sender = container.get();
             return Outlived{container, [calls, observer, sender] {
                                 NotificationCenter::defaultCenter().post(objectChangedNotificationName,
                                                                          sender);
                                 EXPECT_EQ(*calls, 0);
                             }};
         }},
        {"an undo step whose keyframe outlived its object",
         [](RegistryLifetimes& t) {
             // Here the document is shared because the reader needs its undo manager. The owner
             // that goes first in this row is the object.
             auto document = std::shared_ptr<CompositionDocument>(t.makeDocument());
             CompositionObjectsContainer* container = document->objectsContainer().get();
             CompositionUndoManager& undo = *document->undoManager();
             auto object = makeModelObject<CompositionRectangularObject>(container);
             object->setStartTimeEndTime(test::timeMoveKey(), 0, 4);
             container->addObject(object);
             auto state = makeModelObject<CompositionRectangularState>(object.get());
             state->setTime(1);
             state->setOpacity(1.0f);
             object->addNewState(state);
             runMainLoopOnce(0);
             // Clears the steps left by the set-up, so that the change of opacity from 1 to 0.25
             // is what the later undo takes back.
             undo.removeAllActions();
             state->setOpacity(0.25f);
             runMainLoopOnce(0);
             // Removed without a step of its own: only the keyframe's step is left.
             undo.disableUndoRegistration();
             container->removeObject(object.get());
             undo.enableUndoRegistration();
             EXPECT_TRUE(undo.canUndo());
             std::weak_ptr<CompositionBaseObject> gone = object;
             return Outlived{object, [document, state, gone] {
                                 // The row has a point only if the object has really gone, so a
                                 // leftover strong reference stops the reader here.
                                 ASSERT_TRUE(gone.expired()) << "something else keeps the object";
                                 // The step writes the opacity back to a keyframe whose object is
                                 // freed. The keyframe must report no object and still return from
                                 // 0.25 to 1.
                                 document->undoManager()->undo();
                                 EXPECT_EQ(state->baseObject(), nullptr);
                                 EXPECT_FLOAT_EQ(state->opacity(), 1.0f);
                             }};
         }},
        {"the recordings library's lists, one gone without stopping",
         [](RegistryLifetimes& t) {
             fs::create_directories(t.root / "Library");
             auto library =
                 std::make_shared<VTLRecordingsLibraryController>([&t] { return t.root / "Library"; });
             auto list = std::make_shared<FollowingList>();
             // The library gets a plain pointer and doesn't own the list, so it has to notice by
             // other means that the list has gone.
             library->startWithDelegate(list.get());
             EXPECT_TRUE(library->folderWatchIsRunning());
             return Outlived{list, [&t, library] {
                                 // A new package in the folder gives the update a change to
                                 // announce, at a time when its only list has been freed without
                                 // stopping.
                                 fs::create_directories(t.root / "Library" / "New.vistrelRecord");
                                 library->updateRecordingsIfNecessary();
                                 // The watch ran for that single list, so it must end once the
                                 // library finds that nobody follows it.
                                 EXPECT_FALSE(library->folderWatchIsRunning());
                             }};
         }},
        {"a list that outlives the recordings library it follows",
         [](RegistryLifetimes& t) {
             fs::create_directories(t.root / "Library");
             auto library =
                 std::make_shared<VTLRecordingsLibraryController>([&t] { return t.root / "Library"; });
             auto list = std::make_shared<FollowingList>();
             library->startWithDelegate(list.get());
             // The closure is mutable because it lets go of its own captured pointer below.
             return Outlived{library, [list]() mutable {
                                 // The media library's list stops following as it goes.
                                 list->stopFollowingLibraries();
                                 // This destroys the list with the library already gone, so
                                 // neither the call before it nor the destructor may reach for the
                                 // library.
                                 list.reset();
                             }};
         }},
    };
    for (const auto& registry : cases) {
        SCOPED_TRACE(registry.registry);
        Outlived outlived = registry.arrange(*this);
        // A fatal failure inside a called function leaves just that function, so the test has to
        // stop itself. The flag covers the whole test, so a fatal failure in an earlier row's
        // readers also ends it here.
        ASSERT_FALSE(HasFatalFailure());
        // With a null owner the reset would free nothing and the readers would prove nothing.
        ASSERT_TRUE(outlived.owner);
        // This has to drop the last strong reference. The readers run on the next line, in the
        // state they are meant to meet.
        outlived.owner.reset();
        outlived.readers();
    }
}

} // namespace
} // namespace vtl
