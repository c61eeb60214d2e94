// Closing a composition with unsaved changes: who is asked, what each answer does (a save that
// fails or is given no place keeps the window), the question's texts, work running beside the main
// thread asked about first, and quitting with several documents open.

#include "mainwindow/DocumentCloseQuestion.h"

#include "MediaFixtures.h"
#include "document/CompositionDocumentController.h"
#include "mainwindow/CompositionMainWindowController.h"
#include "model/SharedMediaManager.h"
#include "model/support/ModelFixture.h"
#include "support/TimeMoveKeyForTests.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// One folder under the scratch folder serves all the tests here. The fixture empties it before
// each test and removes it after, so a package saved by one test is not there for the next.
fs::path closeQuestionFolder() {
    return fs::path(test::scratchFolder()) / "close-question";
}

// A new composition on its own media folder; edits and saves as the user makes them.
class QuestionDocument {
public:
    QuestionDocument()
        : media_(closeQuestionFolder() / "TemporaryResources") {
        registerVisualObjectClasses();
        document_ = CompositionDocument::makeNewDocument();
        document_->setSharedMediaManager(&media_);
    }
    // The window and the document point at each other, so both links are cut before either goes.
    // The media entries are removed by the document's address, while the document still exists:
    // its owner lets go of it after this body has run.
    ~QuestionDocument() {
        if (window_) {
            window_->setDocument(nullptr);
            document_->setWindow(nullptr);
        }
        document_->tearDown();
        media_.removeEntriesForDocument(document_.get());
    }
    CompositionDocument& operator*() { return *document_; }
    CompositionDocument* get() { return document_.get(); }
    // A window controller without widgets, as quitting closes documents through their windows.
    void giveWindow() {
        // The views are set before the document, so the controller has something to talk to when
        // the document arrives. Both links are needed: the window knows its document and the
        // document its window.
        window_ = std::make_unique<CompositionMainWindowController>();
        window_->setViews(&views_);
        window_->setDocument(document_.get());
        document_->setWindow(window_.get());
    }

    // Adds one object lasting from 0 to 2 s and lets the main loop run once. The tests count on
    // each call being an undo step of its own: in "eseu" the single undo must take back the second
    // object and leave the first, which was saved.
    void edit() {
        auto object = makeModelObject<CompositionRectangularObject>(document_->objectsContainer().get());
        object->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        document_->objectsContainer()->addObject(object);
        runMainLoopOnce(0);
    }
    bool saveTo(const fs::path& package) {
        return document_->writeSafelyToURL(package.string(), PackageIcon::Skip).ok();
    }

private:
    // Overrides nothing, so whatever the controller asks of its window falls to the base class's
    // own bodies.
    class NoWindowViews : public CompositionMainWindowViews {};
    // The document holds a pointer to this, so it is declared first and destroyed last.
    SharedMediaManager media_;
    std::unique_ptr<CompositionDocument> document_;
    NoWindowViews views_;
    // Declared after the views and the document it points at, and so destroyed before them.
    std::unique_ptr<CompositionMainWindowController> window_;
};

class DocumentCloseQuestion : public ::testing::Test {
protected:
    // Clearing here as well as in the destructor covers a run that ended before its cleanup and
    // left packages behind.
    DocumentCloseQuestion() {
        fs::remove_all(closeQuestionFolder());
        fs::create_directories(closeQuestionFolder());
    }
    ~DocumentCloseQuestion() override { fs::remove_all(closeQuestionFolder()); }
};

// Each case plays its steps on a fresh document, then closes it with a fixed answer. Both
// callbacks answer before they return, so the result is known as soon as askToCloseDocument()
// comes back.
TEST_F(DocumentCloseQuestion, AsksOnlyWithUnsavedChangesAndClosesByTheAnswer) {
    // What the save callback does: Nowhere reports failure without writing, as when no place is
    // chosen; Fine and Fails both try a real write and report its result.
    enum class SaveGoes { Nowhere, Fine, Fails };
    struct Case {
        const char* name;
        const char* steps; // e: edit, s: save, u: undo
        SaveChangesAnswer answer;
        SaveGoes save;
        bool asked;
        bool closes;
        // Closing and being clean are separate: "don't save" lets the window close while the
        // document still counts as edited, and a failed save leaves it edited too.
        bool editedAfter;
    };
    // The cases that expect no question carry the answer Cancel, so a question asked by mistake
    // would also keep the window open and fail the second check. "eseu" edits, saves, edits and
    // undoes, which ends at the saved state: no question, and it closes.
    const Case cases[] = {
        {"clean", "", SaveChangesAnswer::Cancel, SaveGoes::Fine, false, true, false},
        {"undone back to the save", "eseu", SaveChangesAnswer::Cancel, SaveGoes::Fine, false, true, false},
        {"edited, cancel", "e", SaveChangesAnswer::Cancel, SaveGoes::Fine, true, false, true},
        {"edited, don't save", "e", SaveChangesAnswer::DontSave, SaveGoes::Fine, true, true, true},
        {"edited, saved", "e", SaveChangesAnswer::Save, SaveGoes::Fine, true, true, false},
        {"saved then edited", "ese", SaveChangesAnswer::Cancel, SaveGoes::Fine, true, false, true},
        {"save fails", "e", SaveChangesAnswer::Save, SaveGoes::Fails, true, false, true},
        {"no place chosen", "e", SaveChangesAnswer::Save, SaveGoes::Nowhere, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case names differ, so each case writes into a folder of its own and finds no package
        // from an earlier one.
        const fs::path folder = closeQuestionFolder() / c.name;
        fs::create_directories(folder);
        QuestionDocument document;
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'e') document.edit();
            if (*step == 's') {
                ASSERT_TRUE(document.saveTo(folder / "Kept.vistrelcomposition"));
            }
            if (*step == 'u') (*document).undoManager()->undo();
        }
        int questions = 0;
        CloseAsking asking;
        asking.ask = [&](const SaveChangesQuestion&, std::function<void(SaveChangesAnswer)> answered) {
            ++questions;
            answered(c.answer);
        };
        asking.save = [&](std::function<void(bool)> done) {
            switch (c.save) {
            case SaveGoes::Nowhere:
                return done(false);
            case SaveGoes::Fine:
                return done(document.saveTo(folder / "Saved.vistrelcomposition"));
            case SaveGoes::Fails:
                // An ordinary file now stands where the package should go, which makes the write
                // fail. The unnamed stream closes at the end of this statement, so the file is
                // complete before saveTo() meets it.
                std::ofstream(folder / "Blocked") << "not a package";
                return done(document.saveTo(folder / "Blocked"));
            }
            // The listed values all return above. This keeps the promise to call back for a value
            // outside them, since a close waiting for its answer would otherwise never end.
            done(false);
        };
        // Starts empty, and an empty optional equals neither true nor false, so a close that never
        // calls back fails the check below as well.
        std::optional<bool> mayClose;
        askToCloseDocument(*document, asking, [&](bool may) { mayClose = may; });
        EXPECT_EQ(questions, c.asked ? 1 : 0);
        EXPECT_EQ(mayClose, c.closes);
        EXPECT_EQ((*document).isDocumentEdited(), c.editedAfter);
    }
}

// The checks look for the quoted name and leave the rest of the wording free. The buttons are
// compared in order, because their places stand for the three answers.
TEST_F(DocumentCloseQuestion, TheQuestionNamesTheDocument) {
    QuestionDocument untitled;
    const SaveChangesQuestion question = saveChangesQuestionFor(*untitled);
    EXPECT_NE(question.message.find("\"Untitled\""), std::string::npos) << question.message;
    EXPECT_FALSE(question.informative.empty());
    EXPECT_EQ(question.buttons, (std::array<std::string, 3>{"Save", "Don't Save", "Cancel"}));

    QuestionDocument saved;
    ASSERT_TRUE(saved.saveTo(closeQuestionFolder() / "Holiday Trip.vistrelcomposition"));
    // The closing quote must follow the name directly, so a title that kept the package's
    // extension would not be found.
    EXPECT_NE(saveChangesQuestionFor(*saved).message.find("\"Holiday Trip\""), std::string::npos);
}

// The export question comes first, and keeping the export ends the matter: "exporting and edited,
// kept" records "x" and no "s". When the export may stop, the unsaved changes still get their own
// question, and Cancel there keeps the window: "xs", not closed.
TEST_F(DocumentCloseQuestion, ARunningExportIsAskedAboutBeforeTheChanges) {
    struct Case {
        const char* name;
        bool exporting;
        bool edited;
        bool stop;
        SaveChangesAnswer answer;
        const char* asked; // x: the export question, s: the save question, in order
        bool closes;
    };
    const Case cases[] = {
        {"exporting, kept", true, false, false, SaveChangesAnswer::DontSave, "x", false},
        {"exporting, stopped", true, false, true, SaveChangesAnswer::DontSave, "x", true},
        {"exporting and edited, kept", true, true, false, SaveChangesAnswer::DontSave, "x", false},
        {"exporting and edited, stopped, changes dropped", true, true, true, SaveChangesAnswer::DontSave,
         "xs", true},
        // The export goes on: it ends only with the window.
        {"exporting and edited, stopped, then cancelled", true, true, true, SaveChangesAnswer::Cancel, "xs",
         false},
        {"edited, no export", false, true, true, SaveChangesAnswer::DontSave, "s", true},
        {"clean, no export", false, false, true, SaveChangesAnswer::DontSave, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionDocument document;
        if (c.edited) document.edit();
        // Puts the document into the state of an export without running one; isCurrentlyInExport()
        // reports it until the freeze is ended.
        if (c.exporting) (*document).objectsContainer()->beginExportFreeze();
        std::string asked;
        CloseAsking asking;
        asking.ask = [&](const SaveChangesQuestion&, std::function<void(SaveChangesAnswer)> answered) {
            asked += 's';
            answered(c.answer);
        };
        asking.askToStopExport = [&](const StopExportQuestion&, std::function<void(bool)> answered) {
            asked += 'x';
            answered(c.stop);
        };
        std::optional<bool> mayClose;
        askToCloseDocument(*document, asking, [&](bool may) { mayClose = may; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(mayClose, c.closes);
        // The close gives a verdict and leaves the freeze as it found it, even when the answer was
        // to stop. Ending the export is up to whoever acts on that verdict.
        EXPECT_EQ((*document).isCurrentlyInExport(), c.exporting) << "asking stops nothing itself";
        // Pairs with the freeze begun above, before the document is torn down at the end of this
        // round.
        if (c.exporting) (*document).objectsContainer()->endExportFreeze();
    }
}

TEST_F(DocumentCloseQuestion, TheExportQuestionNamesTheDocument) {
    QuestionDocument saved;
    ASSERT_TRUE(saved.saveTo(closeQuestionFolder() / "Holiday Trip.vistrelcomposition"));
    const StopExportQuestion question = stopExportQuestionFor(*saved);
    EXPECT_NE(question.message.find("\"Holiday Trip\""), std::string::npos) << question.message;
    EXPECT_FALSE(question.informative.empty());
    EXPECT_EQ(question.buttons, (std::array<std::string, 2>{"Stop Export and Close", "Keep Exporting"}));
}

// Each case is a script of what is running. In "sc-" the close sees the save, asks, ends it, sees
// the copy, asks again, ends that, and then sees nothing: asked "ww", ended "sc", closed.
TEST_F(DocumentCloseQuestion, WorkBesideTheMainThreadIsAskedAboutFirstAndEndedBeforeTheRest) {
    struct Case {
        const char* name;
        // The works running at each look, one letter each: c a copy, s a save, - none.
        const char* running;
        bool edited;
        // The one answer given to each work question of the case. With false nothing is ended, so
        // those scripts need a single letter.
        bool close;
        const char* asked; // w: the work question, s: the save question, in order
        const char* ended; // the works ended by the close, in order
        bool closes;
    };
    const Case cases[] = {
        {"copy, kept", "c", false, false, "w", "", false},
        {"copy, stopped", "c-", false, true, "w", "c", true},
        {"copy stopped, then the edits asked about", "c-", true, true, "ws", "c", true},
        {"save, kept", "s", true, false, "w", "", false},
        {"closed once saved", "s-", false, true, "w", "s", true},
        // What the window held during the save starts a copy as the save ends: asked again.
        {"a copy after the save", "sc-", false, true, "ww", "sc", true},
        {"no work, edited", "-", true, true, "s", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuestionDocument document;
        if (c.edited) document.edit();
        const char* running = c.running;
        std::string asked, ended;
        CloseAsking asking;
        asking.ask = [&](const SaveChangesQuestion&, std::function<void(SaveChangesAnswer)> answered) {
            asked += 's';
            answered(SaveChangesAnswer::DontSave);
        };
        // Looking does not move the script on, so the close may look as often as it likes and sees
        // the same work until that work is ended.
        asking.runningWork = [&] {
            return *running == 'c'   ? WindowWork::MediaCopy
                   : *running == 's' ? WindowWork::Save
                                     : WindowWork::None;
        };
        asking.askAboutRunningWork = [&](const RunningWorkQuestion&, std::function<void(bool)> answered) {
            asked += 'w';
            answered(c.close);
        };
        asking.endRunningWork = [&](WindowWork work, std::function<void()> done) {
            ended += work == WindowWork::MediaCopy ? 'c' : 's';
            // The script must move on before done() is called: the close goes on from there and
            // looks again, and would otherwise find the work it has just ended.
            ++running;
            done();
        };
        std::optional<bool> mayClose;
        askToCloseDocument(*document, asking, [&](bool may) { mayClose = may; });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(mayClose, c.closes);
    }
}

TEST_F(DocumentCloseQuestion, TheWorkQuestionSaysWhatTheCloseDoes) {
    QuestionDocument saved;
    ASSERT_TRUE(saved.saveTo(closeQuestionFolder() / "Holiday Trip.vistrelcomposition"));
    const RunningWorkQuestion copy = runningWorkQuestionFor(*saved, WindowWork::MediaCopy);
    EXPECT_NE(copy.message.find("\"Holiday Trip\""), std::string::npos) << copy.message;
    EXPECT_FALSE(copy.informative.empty());
    EXPECT_EQ(copy.buttons, (std::array<std::string, 2>{"Stop Copying and Close", "Keep Copying"}));
    // Stopping a copy loses work under way, so Return must not choose it. Closing after a save
    // merely waits for the save to finish, and there the close is the default.
    EXPECT_FALSE(copy.closeIsDefault) << "Return would stop the copy";
    const RunningWorkQuestion save = runningWorkQuestionFor(*saved, WindowWork::Save);
    EXPECT_NE(save.message.find("\"Holiday Trip\""), std::string::npos) << save.message;
    EXPECT_EQ(save.buttons, (std::array<std::string, 2>{"Close When Saved", "Keep Open"}));
    EXPECT_TRUE(save.closeIsDefault);
}

// The documents are added as kept, dropped, clean, and the edited ones are asked from the last
// added back. The changes of "dropped" are given up and it closes; "kept" answers Cancel, which
// ends the quit with both remaining documents still in the list, in their old order.
TEST_F(DocumentCloseQuestion, QuittingAsksEachEditedDocumentAndStopsAtCancel) {
    CompositionDocumentController controller;
    QuestionDocument clean, dropped, kept;
    dropped.edit();
    kept.edit();
    for (QuestionDocument* document : {&kept, &dropped, &clean}) {
        document->giveWindow();
        controller.addDocument(document->get());
    }
    std::vector<std::string> asked;
    controller.setWindowCloser([&](CompositionDocument& document, std::function<void(bool)> closed) {
        CloseAsking asking;
        asking.ask = [&, target = &document](const SaveChangesQuestion&,
                                             std::function<void(SaveChangesAnswer)> answered) {
            // Whatever is not "dropped" is noted as "kept", so a question about the clean document
            // would show up as an extra entry.
            asked.push_back(target == dropped.get() ? "dropped" : "kept");
            answered(target == dropped.get() ? SaveChangesAnswer::DontSave : SaveChangesAnswer::Cancel);
        };
        askToCloseDocument(document, asking, [&document, &controller, closed](bool may) {
            // The document leaves the controller before the answer is passed on. A refusal is
            // passed on too, since that is how the controller learns to stop.
            if (may) controller.closeDocument(&document);
            closed(may);
        });
    });
    std::optional<bool> allClosed;
    controller.closeAllDocuments([&](bool all) { allClosed = all; });
    EXPECT_EQ(asked, (std::vector<std::string>{"dropped", "kept"}));
    EXPECT_EQ(allClosed, false);
    // The edited ones are asked before the clean one closes: the cancelled quit leaves it open.
    EXPECT_EQ(controller.documents(), (std::vector<CompositionDocument*>{kept.get(), clean.get()}));
    // The controller was declared first and so outlives the documents. The two it still lists are
    // taken out here, before they are destroyed; "dropped" left the list when it closed.
    controller.removeDocument(kept.get());
    controller.removeDocument(clean.get());
}

} // namespace
} // namespace vtl
