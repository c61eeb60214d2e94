// Whether a document has unsaved changes: steps made, undone and redone against the state last
// saved, a failed save, a package read, and the announcement the window shows it by.

#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "objects/CompositionShapeObject.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/TimeMoveKeyForTests.h"

#include <fstream>

namespace vtl::test {
namespace {

class DocumentEditedState : public ::testing::Test {
protected:
    DocumentEditedState()
        : folder_(documentScratchFolder("edited"))
        , media_(folder_ / "TemporaryResources") {
        registerVisualObjectClasses();
        document_ = CompositionDocument::makeNewDocument();
        document_->setSharedMediaManager(&media_);
        auto& center = NotificationCenter::defaultCenter();
        observer_ = ScopedNotificationObserver(
            center, center.addObserver(documentEditedChangedNotification, document_.get(),
                                       [this](const Notification&) {
                                           announced_.push_back(document_->isDocumentEdited());
                                       }));
    }
    ~DocumentEditedState() override {
        observer_.reset();
        document_->tearDown();
        media_.removeEntriesForDocument(document_.get());
        docfs::remove_all(folder_);
    }

    // One edit as the user makes it: a change, then the end of the event pass closes its step.
    void edit() {
        auto shape = makeModelObject<CompositionShapeObject>(document_->objectsContainer().get(),
                                                             int32_t(ShapeKind::Rectangle));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 3);
        document_->objectsContainer()->addObject(shape);
        runMainLoopOnce(0);
    }
    Status save() { return document_->writeSafelyToURL(package_.string(), PackageIcon::Skip); }

    docfs::path folder_;
    docfs::path package_ = folder_ / "Edited.vistrelcomposition";
    SharedMediaManager media_;
    std::unique_ptr<CompositionDocument> document_;
    ScopedNotificationObserver observer_;
    std::vector<bool> announced_;
};

TEST_F(DocumentEditedState, FollowsStepsAgainstTheSavedState) {
    // e: edit, u: undo, r: redo, s: save, f: a save that fails, c: a change that coalesces with
    // the next ones, t: the coalescing time runs out.
    struct Case {
        const char* steps;
        bool edited;
    };
    for (const Case& c :
         {Case{"", false}, Case{"e", true}, Case{"eu", false}, Case{"eur", true}, Case{"es", false},
          Case{"ese", true}, Case{"eseu", false}, Case{"esu", true}, Case{"esur", false},
          Case{"eeseuur", false}, Case{"eseuurr", true}, Case{"ef", true}, Case{"esf", false},
          // A new step after undoing past the save drops the way back to it.
          Case{"esue", true}, Case{"esueu", true}, Case{"esueus", false}}) {
        SCOPED_TRACE(c.steps);
        document_->tearDown();
        media_.removeEntriesForDocument(document_.get());
        docfs::remove_all(package_);
        docfs::remove(folder_ / "blocked");
        document_ = CompositionDocument::makeNewDocument();
        document_->setSharedMediaManager(&media_);
        for (const char* step = c.steps; *step; ++step) {
            switch (*step) {
            case 'e':
                edit();
                break;
            case 'u':
                document_->undoManager()->undo();
                break;
            case 'r':
                document_->undoManager()->redo();
                break;
            case 's':
                ASSERT_TRUE(save().ok());
                break;
            case 'c':
                document_->undoManager()->customUndoGroupRegisterUndo(this, "nudge", [] {});
                break;
            case 't':
                document_->undoManager()->closeUndoGroupFromTimer();
                break;
            case 'f': {
                // Something that is not a package where the save goes.
                std::ofstream(folder_ / "blocked") << "x";
                EXPECT_FALSE(document_->writeSafelyToURL((folder_ / "blocked").string(), PackageIcon::Skip));
                break;
            }
            }
        }
        EXPECT_EQ(document_->isDocumentEdited(), c.edited);
    }
}

TEST_F(DocumentEditedState, EachChangeOfTheStateIsAnnouncedOnce) {
    edit();
    edit();
    document_->undoManager()->undo();
    ASSERT_TRUE(save().ok());
    document_->undoManager()->undo();
    document_->undoManager()->redo();
    EXPECT_EQ(announced_, (std::vector<bool>{true, false, true, false}));
}

TEST_F(DocumentEditedState, ACompositionReadFromItsPackageIsClean) {
    edit();
    ASSERT_TRUE(save().ok());
    auto opened = openCompositionPackage(package_.string(), media_);
    ASSERT_TRUE(opened) << opened.error();
    runMainLoopOnce(0);
    EXPECT_FALSE(opened.value()->isDocumentEdited());
    opened.value()->tearDown();
    media_.removeEntriesForDocument(opened.value().get());
}

} // namespace
} // namespace vtl::test
