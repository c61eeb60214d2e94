// Commands whose work runs beside the main thread, in the real window: a paste from another
// composition whose media must be copied returns at once and turns no event loop of its own; while
// the copy runs, a read handed over opens its composition, Ctrl+Q is not lost but carried out once
// the copy has ended (asking about the unsaved paste), and the paste is one undo step. Ctrl+S lets
// the loop run while the save waits for its write, and a key typed meanwhile acts once it has ended.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionWindows.h"
#include "model/CompositionObjectsContainer.h"
#include "model/MediaFileOperations.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "support/KeyframedObjects.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <span>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

// Copies wait at a gate until the test opens it (or, so that a window that waits for the copy
// inside its command cannot hang the test, until a deadline has passed).
class GatedMediaCopies final : public MediaFileOperations {
public:
    explicit GatedMediaCopies(std::chrono::seconds deadline)
        : deadline_(deadline) {}
    Status copy(const fs::path& from, const fs::path& to) override {
        {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait_for(lock, deadline_, [this] { return open_; });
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

// Writes a package's "composition" only once the test opens the way (or after ten seconds, so that
// a save held on the main thread cannot hang the test).
class HeldSaveWrites final : public DocumentPackageFiles {
public:
    Status writeFileAtomically(const fs::path& path, std::span<const std::uint8_t> bytes) override {
        if (path.filename() == package::compositionFileName) {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
        }
        return DocumentPackageFiles::writeFileAtomically(path, bytes);
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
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

// A saved package with one edit since, open in its window with the keys, whose next save waits
// for the test to open the way for its write.
struct EditedWindow {
    fs::path package;
    CompositionDocument* document = nullptr;
    CompositionMainWindow* window = nullptr;
    std::shared_ptr<HeldSaveWrites> files = std::make_shared<HeldSaveWrites>();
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

    void openEdited(EditedWindow& edited) {
        edited.package = folder_ / "saved.vistrelcomposition";
        {
            std::unique_ptr<CompositionDocument> made = CompositionDocument::makeNewDocument();
            ASSERT_TRUE(
                test::addKeyframedObject(*made->objectsContainer(), 2'000, test::KeyframeKind::Shape));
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

TEST_F(WorkBesideTheMainThread, CtrlQDuringTheCopyQuitsOnceTheCopyHasEnded) {
    CompositionDocument& document = target();
    CompositionMainWindow& window = targetWindow();
    // The application's Quit, as its menu bar gives every window.
    std::optional<bool> quit;
    bool quitChosen = false;
    QMenu* application = window.menuBar()->addMenu("Application");
    QAction* quitItem = application->addAction("Quit");
    quitItem->setShortcut(QKeySequence("Ctrl+Q"));
    QObject::connect(quitItem, &QAction::triggered, [&] {
        quitChosen = true;
        documents_.closeAllDocuments([&](bool allClosed) { quit = allClosed; });
    });
    window.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    const std::size_t before = document.objectsContainer()->allObjects().size();
    QWidget* sheet = nullptr;
    bool pressedDuringCopy = false;
    // Ctrl+Q once the sheet has the keys, while the copy still waits.
    QTimer::singleShot(0, [&] {
        test::processEventsUntil([&] {
            sheet = shownProgressSheet(window);
            return sheet && sheet->isActiveWindow();
        });
        if (!sheet) return;
        pressedDuringCopy = copies_->copyWaiting();
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    });
    document.paste();
    ASSERT_TRUE(test::processEventsUntil([&] { return pressedDuringCopy; }));
    EXPECT_TRUE(quitChosen) << "Ctrl+Q on the sheet did not reach the Quit item";
    test::processEventsFor(100);
    EXPECT_FALSE(quit.has_value()) << "the quit waits for the copy";
    EXPECT_EQ(windows_->windowFor(&document), &window);

    copies_->open();
    QMessageBox* question = shownQuestion(window, "saveChangesQuestion");
    ASSERT_NE(question, nullptr) << "the quit was lost, or did not ask about the unsaved paste";
    EXPECT_EQ(document.objectsContainer()->allObjects().size(), before + 1) << "the paste ended first";
    for (QAbstractButton* button : question->buttons())
        if (QString(button->text()).remove('&') == "Don't Save") button->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return quit.has_value(); }));
    EXPECT_EQ(quit, true);
    EXPECT_TRUE(documents_.documents().empty());
    target_ = nullptr;
}

TEST_F(WorkBesideTheMainThread, CtrlSLetsTheLoopRunAndTheKeysTypedMeanwhileActOnceTheSaveHasEnded) {
    EditedWindow edited;
    ASSERT_NO_FATAL_FAILURE(openEdited(edited));
    const fs::path& package = edited.package;
    CompositionDocument* document = edited.document;
    CompositionMainWindow* window = edited.window;
    const std::shared_ptr<HeldSaveWrites>& files = edited.files;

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

} // namespace
} // namespace vtl
