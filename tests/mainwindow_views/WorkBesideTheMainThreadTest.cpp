// Commands whose work runs beside the main thread, in the real window: a paste from another
// composition whose media must be copied returns at once and turns no event loop of its own; while
// the copy runs, a read handed over opens its composition, and the paste is one undo step. Every
// road that closes the window (Ctrl+W, File > Close, Ctrl+Q) asks about the copy: Keep Copying
// keeps it all, Stop Copying and Close stops it and leaves the package as it was. Ctrl+S lets the
// loop run while the save waits for its write, a key typed meanwhile acts once it has ended, and a
// close meanwhile asks, then closes once the save has ended. A save that waits for a file another
// program holds says which over the window, and can be cancelled.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/DocumentOpening.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionWindows.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaFileOperations.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/WorkStop.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "support/HeldSaveWrites.h"
#include "support/KeyframedObjects.h"
#include "support/LeasedFile.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDoubleValidator>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Copies wait at a gate until the test opens it or their work is asked to stop (or, so that a
// window that waits for the copy inside its command cannot hang the test, until a deadline has
// passed).
class GatedMediaCopies final : public MediaFileOperations {
public:
    explicit GatedMediaCopies(std::chrono::seconds deadline)
        : deadline_(deadline) {}
    Status copy(const fs::path& from, const fs::path& to) override {
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            // The stop is nobody's to announce: looked at now and then.
            const auto until = std::chrono::steady_clock::now() + deadline_;
            while (!open_ && !WorkStop::requestedHere() && std::chrono::steady_clock::now() < until)
                changed_.wait_for(lock, std::chrono::milliseconds(10));
            --waiting_;
        }
        return MediaFileOperations::copy(from, to);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool copyWaiting() const {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    const std::chrono::seconds deadline_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

QMessageBox* shownQuestion(QWidget& window, const char* name) {
    QMessageBox* box = nullptr;
    test::processEventsUntil([&] {
        box = window.findChild<QMessageBox*>(name);
        return box && box->isVisible();
    });
    return box && box->isVisible() ? box : nullptr;
}

QWidget* shownProgressSheet(QWidget& window) {
    auto* sheet = window.findChild<QWidget*>("workProgressSheet");
    return sheet && sheet->isVisible() ? sheet : nullptr;
}

void clickButtonTitled(QMessageBox& box, const QString& title) {
    for (QAbstractButton* button : box.buttons())
        if (QString(button->text()).remove('&') == title) return button->click();
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Every file under the folder, with its size: what a package holds.
std::string folderListing(const fs::path& folder) {
    std::string listing;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        listing += fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file()) listing += " " + std::to_string(entry.file_size());
        listing += "\n";
    }
    return listing;
}

// A saved package with one edit since, open in its window with the keys, whose next save waits
// for the test to open the way for its write.
struct EditedWindow {
    fs::path package;
    CompositionDocument* document = nullptr;
    CompositionMainWindow* window = nullptr;
    std::shared_ptr<test::HeldSaveWrites> files = std::make_shared<test::HeldSaveWrites>();
};

// A composition with a picture to copy from, another in a window of the test's document
// controller to paste into, and one saved package to hand over as a read.
class WorkBesideTheMainThread : public ::testing::Test {
protected:
    WorkBesideTheMainThread()
        : folder_(fs::temp_directory_path() / ("vistrel-beside-" + std::to_string(::getpid())))
        , media_(folder_ / "TemporaryResources", copies_) {
        registerVisualObjectClasses();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        QImage picture(64, 48, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(QString::fromStdString((folder_ / "red.png").string()), "PNG"));
        source_.setSharedMediaManager(&media_);
        const ObjectList added = source_.addImagesFromPaths({(folder_ / "red.png").string()}, 0);
        EXPECT_EQ(added.size(), 1u);
        if (auto payload = source_.serializedTrackByTrackDataFromObjects(added))
            pasteboard_.setData(CompositionDocument::copyPasteType, *payload);
        std::unique_ptr<CompositionDocument> saved = CompositionDocument::makeNewDocument();
        EXPECT_TRUE(saved->writeSafelyToURL(handedOverPath(), PackageIcon::Skip));
    }
    ~WorkBesideTheMainThread() override {
        copies_->open();
        windows_.reset();
        media_.removeEntriesForDocument(&source_);
        source_.tearDown();
        fs::remove_all(folder_);
    }

    void openEdited(EditedWindow& edited, const std::string& name = "saved", std::int64_t keyframes = 2'000) {
        edited.package = folder_ / (name + ".vistrelcomposition");
        {
            std::unique_ptr<CompositionDocument> made = CompositionDocument::makeNewDocument();
            ASSERT_TRUE(
                test::addKeyframedObject(*made->objectsContainer(), keyframes, test::KeyframeKind::Shape));
            ASSERT_TRUE(made->writeSafelyToURL(edited.package.string(), PackageIcon::Skip));
        }
        windows_->openFiles({edited.package.string()});
        CompositionDocument*& document = edited.document;
        ASSERT_TRUE(test::processEventsUntil(
            [&] { return (document = documents_.documentForPath(edited.package.string())); }));
        edited.window = windows_->windowFor(document);
        ASSERT_NE(edited.window, nullptr);
        document->setPackageFiles(edited.files);
        auto clip = makeModelObject<CompositionRectangularObject>(document->objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 12, 14);
        document->objectsContainer()->addObject(clip);
        MainLoop::endPass();
        ASSERT_TRUE(document->isDocumentEdited());
        edited.window->activateWindow();
        ASSERT_TRUE(test::processEventsUntil([&] { return edited.window->isActiveWindow(); }));
    }

    // The same with a package that shows the red picture, whose saves write as they come; answers
    // the picture's file in the package.
    fs::path openEditedPicture(EditedWindow& edited, const std::string& name) {
        copies_->open();
        edited.files->open();
        edited.package = folder_ / (name + ".vistrelcomposition");
        {
            CompositionDocument made;
            made.setSharedMediaManager(&media_);
            EXPECT_EQ(made.addImagesFromPaths({(folder_ / "red.png").string()}, 0).size(), 1u);
            EXPECT_TRUE(made.writeSafelyToURL(edited.package.string(), PackageIcon::Skip));
            made.tearDown();
        }
        windows_->openFiles({edited.package.string()});
        CompositionDocument*& document = edited.document;
        EXPECT_TRUE(test::processEventsUntil(
            [&] { return (document = documents_.documentForPath(edited.package.string())); }));
        if (!document) return {};
        edited.window = windows_->windowFor(document);
        document->setPackageFiles(edited.files);
        auto clip = makeModelObject<CompositionRectangularObject>(document->objectsContainer().get());
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 12, 14);
        document->objectsContainer()->addObject(clip);
        MainLoop::endPass();
        EXPECT_TRUE(document->isDocumentEdited());
        edited.window->activateWindow();
        EXPECT_TRUE(test::processEventsUntil([&] { return edited.window->isActiveWindow(); }));
        fs::path picture;
        for (const auto& entry : fs::directory_iterator(edited.package / package::mediaFolderName))
            picture = entry.path();
        return picture;
    }

    std::string handedOverPath() const { return (folder_ / "handed over.vistrelcomposition").string(); }

    // The composition pasted into, shown in its window.
    CompositionDocument& target() {
        if (!target_) {
            target_ = documents_.openUntitledDocumentAndDisplay();
            target_->setSharedMediaManager(&media_);
            target_->setPasteboard(&pasteboard_);
        }
        return *target_;
    }
    CompositionMainWindow& targetWindow() { return *windows_->windowFor(&target()); }

    fs::path folder_;
    std::shared_ptr<GatedMediaCopies> copies_ = std::make_shared<GatedMediaCopies>(std::chrono::seconds(60));
    SharedMediaManager media_;
    MemoryPasteboard pasteboard_;
    CompositionDocument source_;
    CompositionDocumentController documents_;
    std::unique_ptr<CompositionWindows> windows_ = std::make_unique<CompositionWindows>(documents_);
    CompositionDocument* target_ = nullptr;
};

TEST_F(WorkBesideTheMainThread, APasteReturnsAtOnceAndAReadHandedOverOpensDuringItsCopy) {
    CompositionDocument& document = target();
    CompositionMainWindow& window = targetWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isVisible(); }));
    const std::size_t before = document.objectsContainer()->allObjects().size();
    // Where the loop stands when the next event is handled, and whether the paste had returned.
    bool pasteReturned = false;
    std::optional<int> loopLevel;
    std::optional<bool> returnedThen;
    const int outerLevel = QThread::currentThread()->loopLevel();
    QTimer::singleShot(0, [&] {
        loopLevel = QThread::currentThread()->loopLevel();
        returnedThen = pasteReturned;
    });
    document.paste();
    pasteReturned = true;
    ASSERT_TRUE(test::processEventsUntil([&] { return loopLevel.has_value(); }));
    EXPECT_EQ(returnedThen, true) << "the paste waited for its copy inside an event loop of its own";
    EXPECT_EQ(loopLevel, outerLevel);

    ASSERT_TRUE(copies_->copyWaiting());
    EXPECT_NE(shownProgressSheet(window), nullptr) << "the copy runs under the window's progress sheet";
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), before) << "nothing pasted before the copy";
    windows_->openFiles({handedOverPath()});
    ASSERT_TRUE(test::processEventsUntil([&] { return documents_.documentForPath(handedOverPath()); }));
    EXPECT_TRUE(copies_->copyWaiting()) << "the read waited for the copy";

    copies_->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return shownProgressSheet(window) == nullptr; }));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return document.objectsContainer()->allObjects().size() == before + 1; }));
    MainLoop::endPass();
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u);
    document.undoManager()->undo();
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), before) << "one step takes the paste back";
}

// The copy into a saved composition is held at the gate; the window is closed by each road in
// turn, first kept by Keep Copying, then let go by Stop Copying and Close.
TEST_F(WorkBesideTheMainThread, EveryRoadThatClosesAsksAboutTheCopyAndAStopLeavesThePackageAsItWas) {
    enum class Road { CtrlW, FileClose, CtrlQ };
    for (const Road road : {Road::CtrlW, Road::FileClose, Road::CtrlQ}) {
        SCOPED_TRACE(road == Road::CtrlW ? "Ctrl+W" : road == Road::FileClose ? "File > Close" : "Ctrl+Q");
        CompositionDocument& document = target();
        CompositionMainWindow& window = targetWindow();
        const fs::path package = folder_ / "target.vistrelcomposition";
        fs::remove_all(package);
        ASSERT_TRUE(document.writeSafelyToURL(package.string(), PackageIcon::Skip));
        document.setFileURL(package.string());
        const std::string packed = folderListing(package);
        // The application's Quit, as its menu bar gives every window.
        std::optional<bool> quit;
        QMenu* application = window.menuBar()->addMenu("Application");
        QAction* quitItem = application->addAction("Quit");
        quitItem->setShortcut(QKeySequence("Ctrl+Q"));
        QObject::connect(quitItem, &QAction::triggered,
                         [&] { documents_.closeAllDocuments([&](bool allClosed) { quit = allClosed; }); });
        window.activateWindow();
        ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
        document.paste();
        QWidget* sheet = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] {
            sheet = shownProgressSheet(window);
            return sheet && sheet->isActiveWindow() && copies_->copyWaiting();
        })) << "the copy did not wait under its sheet";
        const auto close = [&] {
            switch (road) {
            case Road::CtrlW:
                return QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
            case Road::FileClose:
                return window.actionFor(WindowCommand::Close)->trigger();
            case Road::CtrlQ:
                return QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
            }
        };

        close();
        QMessageBox* question = shownQuestion(window, "runningWorkQuestion");
        ASSERT_NE(question, nullptr) << "the close did not ask about the copy";
        clickButtonTitled(*question, "Keep Copying");
        test::processEventsFor(100);
        EXPECT_EQ(windows_->windowFor(&document), &window);
        EXPECT_TRUE(copies_->copyWaiting()) << "Keep Copying stopped the copy";
        if (road == Road::CtrlQ) {
            EXPECT_EQ(quit, false) << "the kept copy did not cancel the quit";
        }

        quit.reset();
        // Back to the sheet, as a window manager hands it the activation from the closed question
        // (here nothing does).
        sheet->activateWindow();
        ASSERT_TRUE(test::processEventsUntil([&] { return sheet->isActiveWindow(); }))
            << "the sheet did not get the keys back";
        close();
        question = shownQuestion(window, "runningWorkQuestion");
        ASSERT_NE(question, nullptr) << "the second close did not ask";
        clickButtonTitled(*question, "Stop Copying and Close");
        ASSERT_TRUE(test::processEventsUntil([&] { return windows_->windowFor(&document) == nullptr; }))
            << "the window stayed";
        for (QWidget* shown : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMessageBox*>(shown) && shown->isVisible())
                << "the stopped copy was reported: " << shown->windowTitle().toStdString();
        if (road == Road::CtrlQ) {
            EXPECT_TRUE(test::processEventsUntil([&] { return quit.has_value(); }));
            EXPECT_EQ(quit, true);
        }
        EXPECT_EQ(folderListing(package), packed) << "the stopped copy left the package changed";
        target_ = nullptr;
    }
}

TEST_F(WorkBesideTheMainThread, CtrlSLetsTheLoopRunAndTheKeysTypedMeanwhileActOnceTheSaveHasEnded) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    const fs::path& package = edited.package;
    CompositionDocument* document = edited.document;
    CompositionMainWindow* window = edited.window;
    const std::shared_ptr<test::HeldSaveWrites>& files = edited.files;

    // Once the loop runs during the save: what it finds, then Ctrl+Z typed into the window.
    std::optional<bool> editedThen;
    std::size_t objectsAfterTheKey = 0;
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] { return files->held(); }, 10000);
        editedThen = document->isDocumentEdited();
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        objectsAfterTheKey = document->objectsContainer()->allObjects().size();
        files->open();
    });
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return editedThen.has_value(); }));
    EXPECT_EQ(editedThen, true) << "the loop ran only once the save had ended";
    EXPECT_EQ(objectsAfterTheKey, 2u) << "a key acted during the save";
    // Saved with the clip, then the key held meanwhile takes it back.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return document->objectsContainer()->allObjects().size() == 1;
    })) << "the key typed during the save was lost";
    EXPECT_TRUE(document->isDocumentEdited());
    Result<std::unique_ptr<CompositionDocument>> reread = openDocument(package.string(), media_);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(reread.value()->objectsContainer()->allObjects().size(), 2u);
    media_.removeEntriesForDocument(reread.value().get());
    reread.value()->tearDown();
}

// A close while the save waits for its write asks; Close When Saved closes the window once the
// save has ended, with the composition saved.
TEST_F(WorkBesideTheMainThread, ACloseDuringASaveAsksAndClosesOnceSaved) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    CompositionMainWindow* window = edited.window;
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] { return edited.files->held(); }, 10000);
        window->close();
    });
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QMessageBox* question = shownQuestion(*window, "runningWorkQuestion");
    ASSERT_NE(question, nullptr) << "the close during the save did not ask";
    clickButtonTitled(*question, "Close When Saved");
    test::processEventsFor(100);
    EXPECT_EQ(windows_->windowFor(edited.document), window) << "closed before the save had ended";
    edited.files->open();
    ASSERT_TRUE(test::processEventsUntil([&] {
        return documents_.documentForPath(edited.package.string()) == nullptr;
    })) << "the window stayed after the save";
    Result<std::unique_ptr<CompositionDocument>> reread = openDocument(edited.package.string(), media_);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(reread.value()->objectsContainer()->allObjects().size(), 2u) << "the edit was not saved";
    media_.removeEntriesForDocument(reread.value().get());
    reread.value()->tearDown();
}

// The close question answered Save, the save it began waits for its write: another close asks
// nothing new and says it waits for that save, not for a question nobody can see; the window goes
// once the save has ended.
TEST_F(WorkBesideTheMainThread, ACloseAfterTheQuestionsSaveWaitsForThatSave) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    CompositionMainWindow* window = edited.window;
    // The save logs from its own thread.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    const LogSink previous = setLogSink([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    });
    window->close();
    QMessageBox* question = shownQuestion(*window, "saveChangesQuestion");
    ASSERT_NE(question, nullptr) << "the close did not ask to save";
    clickButtonTitled(*question, "Save");
    ASSERT_TRUE(test::processEventsUntil([&] { return edited.files->held(); }, 10000)) << "no save began";
    window->close();
    const auto said = [&](const std::string& text) {
        std::lock_guard lock(linesMutex);
        return std::ranges::find(lines, text) != lines.end();
    };
    EXPECT_TRUE(said("The close of saved waits for the one already under way."));
    EXPECT_FALSE(said("The close of saved waits for the answer to its question."));
    test::processEventsFor(100);
    for (const QMessageBox* box : window->findChildren<QMessageBox*>())
        EXPECT_FALSE(box->isVisible()) << "the close asked again: " << box->objectName().toStdString();
    EXPECT_EQ(windows_->windowFor(edited.document), window) << "closed before the save had ended";
    edited.files->open();
    ASSERT_TRUE(test::processEventsUntil([&] {
        return documents_.documentForPath(edited.package.string()) == nullptr;
    })) << "the window stayed after the save";
    setLogSink(previous);
    Result<std::unique_ptr<CompositionDocument>> reread = openDocument(edited.package.string(), media_);
    ASSERT_TRUE(reread) << reread.error();
    EXPECT_EQ(reread.value()->objectsContainer()->allObjects().size(), 2u) << "the edit was not saved";
    media_.removeEntriesForDocument(reread.value().get());
    reread.value()->tearDown();
}

// A save that waits for a file another program holds (a picture of its package) shows its sheet
// over the window with the keys, naming the file, and a Cancel. The button and Escape each end the
// save at once: the package as it was, no message, the title still marked unsaved; once the holder
// has let go, Ctrl+S saves. A close meanwhile asks from the sheet, and Close When Saved closes the
// window once the holder lets go and the save has ended.
TEST_F(WorkBesideTheMainThread, ASaveWaitingForAHeldFileSaysWhichOverTheWindowAndCanBeCancelled) {
    enum class End { CancelButton, Escape, CloseWhenSaved };
    struct Case {
        const char* name;
        End end;
    };
    for (const Case& c : {Case{"cancel", End::CancelButton}, Case{"escape", End::Escape},
                          Case{"close when saved", End::CloseWhenSaved}}) {
        SCOPED_TRACE(c.name);
        EditedWindow edited;
        const fs::path picture = openEditedPicture(edited, c.name);
        ASSERT_FALSE(::testing::Test::HasFailure());
        CompositionMainWindow* window = edited.window;
        const std::string packed = folderListing(edited.package);
        test::HeldLease lease(picture.string());
        if (!lease.held()) GTEST_SKIP() << "the file system gives no leases";

        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QProgressDialog* sheet = nullptr;
        const bool shown = test::processEventsUntil([&] {
            sheet = window->findChild<QProgressDialog*>("saveWaitSheet");
            return sheet && sheet->isVisible() && sheet->isActiveWindow();
        });
        if (!shown) {
            lease.letGo();
            test::processEventsUntil([&] { return !window->isRunningWork(); });
            FAIL() << "the save waited for the held file without a word";
        }
        EXPECT_TRUE(sheet->labelText().contains(QString::fromStdString(picture.filename().string())))
            << sheet->labelText().toStdString();
        auto* cancel = sheet->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr) << "the sheet offers no Cancel";
        EXPECT_EQ(cancel->text(), "Cancel");

        if (c.end == End::CloseWhenSaved) {
            QTest::keyClick(sheet, Qt::Key_W, Qt::ControlModifier);
            QMessageBox* question = shownQuestion(*window, "runningWorkQuestion");
            ASSERT_NE(question, nullptr) << "the close during the wait did not ask";
            clickButtonTitled(*question, "Close When Saved");
            test::processEventsFor(100);
            EXPECT_EQ(windows_->windowFor(edited.document), window) << "closed before the save had ended";
            lease.letGo();
            ASSERT_TRUE(test::processEventsUntil([&] {
                return documents_.documentForPath(edited.package.string()) == nullptr;
            })) << "the window stayed after the save";
            Result<std::unique_ptr<CompositionDocument>> reread =
                openDocument(edited.package.string(), media_);
            ASSERT_TRUE(reread) << reread.error();
            EXPECT_EQ(reread.value()->objectsContainer()->allObjects().size(), 2u)
                << "the edit was not saved";
            media_.removeEntriesForDocument(reread.value().get());
            reread.value()->tearDown();
            continue;
        }

        if (c.end == End::CancelButton)
            cancel->click();
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        ASSERT_TRUE(test::processEventsUntil([&] { return !window->isRunningWork(); }))
            << "the cancel did not end the save";
        EXPECT_FALSE(edited.document->isSaving());
        EXPECT_TRUE(test::processEventsUntil([&] {
            auto* gone = window->findChild<QProgressDialog*>("saveWaitSheet");
            return !gone || !gone->isVisible();
        })) << "the sheet stayed";
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            EXPECT_FALSE(box->isVisible())
                << "the cancelled save was reported: " << box->text().toStdString();
        EXPECT_TRUE(edited.document->isDocumentEdited());
        EXPECT_TRUE(window->isWindowModified()) << "the title lost its unsaved mark";
        EXPECT_EQ(folderListing(edited.package), packed) << "the cancelled save changed the package";

        lease.letGo();
        window->activateWindow();
        ASSERT_TRUE(test::processEventsUntil([&] { return window->isActiveWindow(); }));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(test::processEventsUntil([&] {
            return !window->isRunningWork() && !edited.document->isDocumentEdited();
        })) << "the next save did not go through";
        EXPECT_FALSE(window->isWindowModified());
        window->hide();
    }
}

// A click made during a save is let go of (a gesture handed on from copies afterwards would not
// end where it was made), and the keys typed after it still act once the save has ended.
TEST_F(WorkBesideTheMainThread, AClickDuringASaveIsLetGoOfAndTheKeysAfterItAct) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    CompositionMainWindow& window = *edited.window;
    QWidget* central = window.centralWidget();
    ASSERT_NE(central, nullptr);
    auto* button = new QPushButton("Change", central);
    button->setGeometry(4, 4, 80, 24);
    button->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    bool acted = false;
    auto* mark = new QAction(&window);
    mark->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
    window.addAction(mark);
    QObject::connect(mark, &QAction::triggered, [&] { acted = true; });
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] { return edited.files->held(); }, 10000);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        edited.files->open();
    });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return acted; })) << "the key typed during the save was lost";
    EXPECT_EQ(clicks, 0) << "a click made during the save acted afterwards";
    EXPECT_FALSE(edited.document->isDocumentEdited());
}

// Input that comes while the held input is being handed on waits behind it: a key typed as the
// first held key acts comes after the second.
TEST_F(WorkBesideTheMainThread, InputThatComesWhileHeldInputIsHandedOnWaitsBehindIt) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    CompositionMainWindow& window = *edited.window;
    std::string order;
    const auto item = [&](Qt::Key key, std::function<void()> acted) {
        auto* action = new QAction(&window);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | key));
        window.addAction(action);
        QObject::connect(action, &QAction::triggered, std::move(acted));
    };
    item(Qt::Key_J, [&] {
        order += 'J';
        QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    });
    item(Qt::Key_L, [&] { order += 'L'; });
    item(Qt::Key_K, [&] { order += 'K'; });
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] { return edited.files->held(); }, 10000);
        QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
        edited.files->open();
    });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return order.size() == 3; })) << order;
    EXPECT_EQ(order, "JLK");
}

// Ends the test program when the window has not answered by the deadline: a hand-on without end
// never comes back to the test, which would otherwise wait for the test runner's time-out.
class AnswerWatch {
public:
    explicit AnswerWatch(std::string what)
        : what_(std::move(what))
        , watch_([this] {
            std::unique_lock lock(mutex_);
            if (!answered_.wait_for(lock, std::chrono::seconds(120), [this] { return done_; })) {
                std::fprintf(stderr, "The window did not answer after its held work: %s\n", what_.c_str());
                std::_Exit(1);
            }
        }) {}
    ~AnswerWatch() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        answered_.notify_all();
        watch_.join();
    }
    AnswerWatch(const AnswerWatch&) = delete;
    AnswerWatch& operator=(const AnswerWatch&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool done_ = false;
    std::thread watch_;
};

// What the test sees of the window after a key.
struct KeyOutcome {
    QString text;
    QString selected;
    QString clipboard;
    std::size_t objects = 0;
    std::size_t selectedObjects = 0;
    bool operator==(const KeyOutcome&) const = default;
};

std::string describe(const KeyOutcome& o) {
    return "text \"" + o.text.toStdString() + "\", selected \"" + o.selected.toStdString() +
           "\", clipboard \"" + o.clipboard.toStdString() + "\", " + std::to_string(o.objects) +
           " objects, " + std::to_string(o.selectedObjects) + " selected";
}

void typeKey(QWidget* into, const QKeySequence& key) {
    const QKeyCombination chord = key[0];
    QTest::keyClick(into, chord.key(), chord.keyboardModifiers());
}

struct HeldKeyCase {
    const char* name;
    QKeySequence key;
    // Typed before the key, with the keys where the case types them: an entry holds "127" (typed
    // "7" after "12"), the composition its two objects, none selected; "5" is on the clipboard.
    std::vector<QKeySequence> before;
    // In an entry, the text the key leaves when it acts once ("" where the case does not say).
    const char* entryTextAfter;
};

std::vector<HeldKeyCase> heldKeyCases() {
    const QKeySequence selectAll(Qt::CTRL | Qt::Key_A);
    return {
        {"SelectAll", selectAll, {}, "127"},
        {"DeselectAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), {selectAll}, "127"},
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C), {selectAll}, "127"},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), {selectAll}, ""},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V), {}, "1275"},
        {"Delete", QKeySequence(Qt::Key_Delete), {selectAll}, ""},
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), {}, "12"},
        {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, "127"},
        {"Save", QKeySequence(Qt::CTRL | Qt::Key_S), {}, "127"},
    };
}

// Where the keys are when they are typed: a field of each kind, or the composition itself (the
// canvas or the timeline, which take no text).
enum class KeysIn { NumberField, OneLineEntry, MultiLineEntry, Composition };

std::string keysInName(KeysIn in) {
    switch (in) {
    case KeysIn::NumberField:
        return "NumberField";
    case KeysIn::OneLineEntry:
        return "OneLineEntry";
    case KeysIn::MultiLineEntry:
        return "MultiLineEntry";
    case KeysIn::Composition:
        return "Composition";
    }
    return "";
}

class HeldKeys : public WorkBesideTheMainThread,
                 public ::testing::WithParamInterface<std::tuple<KeysIn, HeldKeyCase>> {
protected:
    // Opens a window as `name`, with the keys where the case types them and what it types before.
    QWidget* prepare(EditedWindow& edited, const std::string& name) {
        // A few keyframes: the save waits for the test whatever it writes.
        openEdited(edited, name, 4);
        if (::testing::Test::HasFatalFailure()) return nullptr;
        CompositionMainWindow& window = *edited.window;
        QWidget* keysIn = window.centralWidget();
        entry_ = nullptr;
        switch (std::get<KeysIn>(GetParam())) {
        case KeysIn::NumberField: {
            auto* field = new QLineEdit("12", keysIn);
            field->setValidator(new QDoubleValidator(field));
            entry_ = field;
            break;
        }
        case KeysIn::OneLineEntry:
            entry_ = new QLineEdit("12", keysIn);
            break;
        case KeysIn::MultiLineEntry: {
            auto* plain = new QPlainTextEdit("12", keysIn);
            plain->moveCursor(QTextCursor::End);
            entry_ = plain;
            break;
        }
        case KeysIn::Composition:
            break;
        }
        if (entry_) {
            entry_->setGeometry(4, 4, 120, 60);
            entry_->show();
            keysIn = entry_;
        }
        keysIn->setFocusPolicy(Qt::StrongFocus);
        keysIn->setFocus();
        EXPECT_TRUE(test::processEventsUntil([&] { return keysIn->hasFocus(); }));
        if (entry_) typeKey(entry_, QKeySequence(Qt::Key_7));
        QGuiApplication::clipboard()->setText("5");
        for (const QKeySequence& key : std::get<HeldKeyCase>(GetParam()).before)
            typeKey(keysIn, key);
        MainLoop::endPass();
        return keysIn;
    }

    KeyOutcome seen(const EditedWindow& edited) const {
        KeyOutcome o;
        if (auto* line = qobject_cast<QLineEdit*>(entry_.data())) {
            o.text = line->text();
            o.selected = line->selectedText();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(entry_.data())) {
            o.text = plain->toPlainText();
            o.selected = plain->textCursor().selectedText();
        }
        o.clipboard = QGuiApplication::clipboard()->text();
        o.objects = edited.document->objectsContainer()->allObjects().size();
        o.selectedObjects = edited.window->controller().editingState().selectedObjects().size();
        return o;
    }

    QPointer<QWidget> entry_;
};

// Every editing key and Save, typed while a save holds the window's input, with the keys in each
// kind of field and in the composition: once the save has ended the window answers, and the key has
// done what it does when typed with no save running, once (a paste pasted once, an undo undid one
// step). An Edit item sends its key on to the field; kept again, that key came back to the hand-on
// without end.
TEST_P(HeldKeys, AKeyTypedDuringASaveActsOnceItHasEnded) {
    const HeldKeyCase& c = std::get<HeldKeyCase>(GetParam());
    const std::string what = c.name + std::string(" in the ") + keysInName(std::get<KeysIn>(GetParam()));

    // The key with no save running: what it does once.
    EditedWindow plain;
    QWidget* keysIn = prepare(plain, "plain");
    ASSERT_NE(keysIn, nullptr);
    plain.files->open();
    typeKey(keysIn, c.key);
    ASSERT_TRUE(test::processEventsUntil([&] { return !plain.window->isRunningWork(); }));
    MainLoop::endPass();
    const KeyOutcome once = seen(plain);
    if (entry_) {
        EXPECT_EQ(once.text.toStdString(), c.entryTextAfter);
    }
    plain.window->hide();

    EditedWindow held;
    keysIn = prepare(held, "held");
    ASSERT_NE(keysIn, nullptr);
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] { return held.files->held(); }, 10000);
        typeKey(keysIn, c.key);
        held.files->open();
    });
    AnswerWatch watch(what);
    typeKey(keysIn, QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_TRUE(test::processEventsUntil([&] { return held.files->held() && !held.window->isRunningWork(); }))
        << "the window did not end its save";
    // The kept keys are handed on from the loop once the save has ended: what they did shows then.
    test::processEventsUntil([&] { return seen(held) == once; });
    MainLoop::endPass();
    test::processEventsFor(50);
    EXPECT_EQ(seen(held), once) << "with no save running: " << describe(once)
                                << "; after the save: " << describe(seen(held));
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfField, HeldKeys,
                         ::testing::Combine(::testing::Values(KeysIn::NumberField, KeysIn::OneLineEntry,
                                                              KeysIn::MultiLineEntry, KeysIn::Composition),
                                            ::testing::ValuesIn(heldKeyCases())),
                         [](const ::testing::TestParamInfo<HeldKeys::ParamType>& info) {
                             return keysInName(std::get<KeysIn>(info.param)) + "_" +
                                    std::get<HeldKeyCase>(info.param).name;
                         });

// During a paste's media copy the window's progress sheet has the keys: every key of the table (and
// Ctrl+W, which asks about the copy; Keep Copying answers) typed there leaves the copy and
// the composition as they were; once the copy has ended the window answers and the paste is the one
// change.
TEST_F(WorkBesideTheMainThread, KeysTypedDuringAMediaCopyLeaveItAndTheWindowAnswersOnceItHasEnded) {
    CompositionDocument& document = target();
    CompositionMainWindow& window = targetWindow();
    window.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const std::size_t before = document.objectsContainer()->allObjects().size();
    document.paste();
    QWidget* sheet = nullptr;
    ASSERT_TRUE(test::processEventsUntil([&] {
        sheet = shownProgressSheet(window);
        return sheet && copies_->copyWaiting();
    })) << "the copy did not wait under its sheet";
    AnswerWatch watch("keys typed during a media copy");
    for (const HeldKeyCase& c : heldKeyCases()) {
        SCOPED_TRACE(c.name);
        typeKey(sheet, c.key);
        test::processEventsFor(20);
    }
    typeKey(sheet, QKeySequence(Qt::CTRL | Qt::Key_W));
    QMessageBox* question = shownQuestion(window, "runningWorkQuestion");
    ASSERT_NE(question, nullptr) << "Ctrl+W did not ask about the copy";
    clickButtonTitled(*question, "Keep Copying");
    EXPECT_TRUE(copies_->copyWaiting()) << "a key stopped the copy";
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), before);
    copies_->open();
    ASSERT_TRUE(test::processEventsUntil([&] { return !window.isRunningWork(); }))
        << "the window did not answer";
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return document.objectsContainer()->allObjects().size() == before + 1; }));
    MainLoop::endPass();
    EXPECT_EQ(document.undoManager()->undoStepCount(), 1u) << "a key typed during the copy acted afterwards";
    EXPECT_EQ(windows_->windowFor(&document), &window);
}

} // namespace
} // namespace vtl
