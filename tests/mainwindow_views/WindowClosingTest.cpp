// Every road that closes a composition window (its Close item, Ctrl+W, the window manager's close,
// quitting), untouched, edited or playing, with a second composition holding an unsaved edit: the
// window and its document go only after the event that closed them, nothing of the window acts
// once it has closed, and the other composition stays until its question is answered. A running
// export is asked about before it stops. A closed window's thousands of objects go in turns after
// it. The menu bar opens by Alt and a letter, and Left and Right go from menu to menu.

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentController.h"
#include "document/DocumentOpening.h"
#include "mainwindow/MenuMnemonics.h"
#include "mainwindow/PlaybackPowerAssertion.h"
#include "mainwindow/views/CompositionMainWindow.h"
#include "mainwindow/views/CompositionWindows.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionUndoManager.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "support/NoPowerAssertion.h"
#include "support/TimeMoveKeyForTests.h"
#include "ui/WidgetsTestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<CompositionRectangularObject> addClip(CompositionDocument& document) {
    auto clip = makeModelObject<CompositionRectangularObject>(document.objectsContainer().get());
    clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
    document.objectsContainer()->addObject(clip);
    // The loop going idle ends the pass, which closes the change's undo step.
    MainLoop::endPass();
    return clip;
}

// A package holding one 10 s clip, saved: opened, it is not edited.
class SavedPackage {
public:
    SavedPackage()
        : folder_(fs::temp_directory_path() / ("vistrel-closing-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
        std::unique_ptr<CompositionDocument> made = CompositionDocument::makeNewDocument();
        addClip(*made);
        saved_ = made->writeSafelyToURL(path(), PackageIcon::Skip).ok();
    }
    ~SavedPackage() { fs::remove_all(folder_); }
    bool saved() const { return saved_; }
    std::string path() const { return (folder_ / "clip.vistrelcomposition").string(); }

private:
    fs::path folder_;
    bool saved_ = false;
};

// The question of that name the window shows, once it does.
QMessageBox* questionOf(QWidget& window, const char* name) {
    QMessageBox* box = nullptr;
    test::processEventsUntil([&] {
        box = window.findChild<QMessageBox*>(name);
        return box && box->isVisible();
    });
    return box && box->isVisible() ? box : nullptr;
}

void answer(QMessageBox& box, const QString& button) {
    for (QAbstractButton* candidate : box.buttons())
        if (QString(candidate->text()).remove(QLatin1Char('&')) == button) {
            candidate->click();
            return;
        }
    ADD_FAILURE() << "no button " << button.toStdString();
}

bool anyCompositionWindowLeft() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<CompositionMainWindow*>(top)) return true;
    return false;
}

enum class Road { CloseItem, CtrlW, WindowManager, Quit };
enum class Before { Untouched, Edited, Playing };

TEST(WindowClosing, EveryRoadLeavesTheProgramAndTheOtherCompositionsUnsavedEdit) {
    registerVisualObjectClasses();
    struct Case {
        const char* what;
        Road road;
        Before before;
    };
    const Case cases[] = {
        {"Close item, untouched", Road::CloseItem, Before::Untouched},
        {"Close item, edited", Road::CloseItem, Before::Edited},
        {"Close item, playing", Road::CloseItem, Before::Playing},
        {"Ctrl+W, untouched", Road::CtrlW, Before::Untouched},
        {"Ctrl+W, edited", Road::CtrlW, Before::Edited},
        {"Ctrl+W, playing", Road::CtrlW, Before::Playing},
        {"window manager, untouched", Road::WindowManager, Before::Untouched},
        {"window manager, edited", Road::WindowManager, Before::Edited},
        {"window manager, playing", Road::WindowManager, Before::Playing},
        {"quit, untouched", Road::Quit, Before::Untouched},
        {"quit, edited", Road::Quit, Before::Edited},
        {"quit, playing", Road::Quit, Before::Playing},
    };
    const SavedPackage package;
    ASSERT_TRUE(package.saved());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompositionDocumentController documents;
        {
            CompositionWindows windows(documents);
            // The other composition, with an edit nobody saved, opened first.
            CompositionDocument* other = documents.openUntitledDocumentAndDisplay();
            addClip(*other);
            windows.openFiles({package.path()});
            CompositionDocument* document = nullptr;
            ASSERT_TRUE(test::processEventsUntil(
                [&] { return (document = documents.documentForPath(package.path())) != nullptr; }));
            ASSERT_EQ(windows.windows().size(), 2u);
            CompositionMainWindow* window = windows.windowFor(document);
            ASSERT_TRUE(test::processEventsUntil([&] { return other->isDocumentEdited(); }));
            ASSERT_FALSE(document->isDocumentEdited());
            if (c.before == Before::Edited) {
                addClip(*document);
                ASSERT_TRUE(test::processEventsUntil([&] { return document->isDocumentEdited(); }));
            }
            if (c.before == Before::Playing) {
                window->controller().startPlay();
                ASSERT_TRUE(window->controller().isPlaying());
            }
            window->activateWindow();
            ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::activeWindow() == window; }));

            std::optional<bool> allClosed;
            bool windowsLeftWhenAnswered = true;
            const auto quit = [&] {
                allClosed.reset();
                documents.closeAllDocuments([&](bool all) {
                    allClosed = all;
                    windowsLeftWhenAnswered = anyCompositionWindowLeft();
                });
            };
            // A quit whose only question, over the other composition, is answered Don't Save.
            const auto quitLettingTheOtherGo = [&](CompositionMainWindow& otherWindow) {
                quit();
                QMessageBox* box = questionOf(otherWindow, "saveChangesQuestion");
                ASSERT_NE(box, nullptr);
                answer(*box, "Don't Save");
                ASSERT_TRUE(test::processEventsUntil([&] { return allClosed.has_value(); }));
                EXPECT_EQ(allClosed, true);
                EXPECT_FALSE(windowsLeftWhenAnswered) << "told while a window was still there";
                EXPECT_TRUE(documents.documents().empty());
            };
            switch (c.road) {
            case Road::CloseItem:
                window->actionFor(WindowCommand::Close)->trigger();
                break;
            case Road::CtrlW:
                QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
                break;
            case Road::WindowManager:
                window->close();
                break;
            case Road::Quit:
                quit();
                break;
            }
            if (c.road == Road::Quit && c.before != Before::Edited) {
                // A quit asks about unsaved work first, the other composition's edit though it
                // opened first; Cancel keeps every window, this one too, which had nothing to ask.
                CompositionMainWindow* otherWindow = windows.windowFor(other);
                ASSERT_NE(otherWindow, nullptr);
                QMessageBox* box = questionOf(*otherWindow, "saveChangesQuestion");
                ASSERT_NE(box, nullptr) << "the unsaved edit is asked about first";
                answer(*box, "Cancel");
                ASSERT_TRUE(test::processEventsUntil([&] { return allClosed.has_value(); }));
                EXPECT_EQ(allClosed, false);
                EXPECT_EQ(windows.windowFor(document), window)
                    << "a cancelled quit closed a composition it did not ask about";
                EXPECT_EQ(documents.documents(), (std::vector<CompositionDocument*>{other, document}));
                // Asked again, the other goes, then this one; the quit is told once no window is left.
                ASSERT_NO_FATAL_FAILURE(quitLettingTheOtherGo(*otherWindow));
                test::processEventsFor(20);
                continue;
            }
            if (c.before == Before::Edited) {
                QMessageBox* box = questionOf(*window, "saveChangesQuestion");
                ASSERT_NE(box, nullptr) << "an edited composition asks first";
                answer(*box, "Don't Save");
            }
            ASSERT_TRUE(test::processEventsUntil([&] { return windows.windowFor(document) == nullptr; }));
            EXPECT_TRUE(test::processEventsUntil([&] {
                const auto& listed = documents.documents();
                return std::find(listed.begin(), listed.end(), document) == listed.end();
            }));
            ASSERT_EQ(documents.documents(), (std::vector<CompositionDocument*>{other}));
            CompositionMainWindow* otherWindow = windows.windowFor(other);
            ASSERT_NE(otherWindow, nullptr);
            EXPECT_TRUE(otherWindow->isVisible());
            if (c.road == Road::Quit) {
                // The other composition's unsaved edit is asked about; Cancel keeps it open.
                QMessageBox* box = questionOf(*otherWindow, "saveChangesQuestion");
                ASSERT_NE(box, nullptr) << "the unsaved edit is asked about";
                answer(*box, "Cancel");
                ASSERT_TRUE(test::processEventsUntil([&] { return allClosed.has_value(); }));
                EXPECT_EQ(allClosed, false);
                EXPECT_TRUE(windowsLeftWhenAnswered);
                // Asked again, it goes; the quit is told once no window is left.
                ASSERT_NO_FATAL_FAILURE(quitLettingTheOtherGo(*otherWindow));
            }
            test::processEventsFor(20);
        }
        test::processEventsFor(20);
    }
}

// What a closed window's document held, seen as each main-queue task ends.
struct Leaving {
    std::vector<std::weak_ptr<CompositionRectangularObject>> objects;
    std::weak_ptr<CompositionObjectsContainer> container;
    std::size_t alive() const {
        return std::size_t(
            std::count_if(objects.begin(), objects.end(), [](const auto& o) { return !o.expired(); }));
    }
    // The objects still there, and whether the document's container was, at each task's end.
    std::vector<std::pair<std::size_t, bool>> atTaskEnds;
};
Leaving* watchedLeaving = nullptr;

void noteLeaving(const std::function<void()>&, double, double, double) {
    if (watchedLeaving)
        watchedLeaving->atTaskEnds.emplace_back(watchedLeaving->alive(),
                                                !watchedLeaving->container.expired());
}

// Opened as a package of that many clips would be: made, then shown.
CompositionDocument* openWithClips(CompositionDocumentController& documents, Leaving& leaving, int count) {
    std::unique_ptr<CompositionDocument> made = CompositionDocument::makeNewDocument();
    CompositionObjectsContainer& container = *made->objectsContainer();
    // Not an edit: the close asks nothing.
    made->undoManager()->disableUndoRegistration();
    ObjectList clips;
    for (int i = 0; i < count; ++i) {
        auto clip = makeModelObject<CompositionRectangularObject>(&container);
        clip->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 10);
        clips.push_back(clip);
        leaving.objects.push_back(clip);
    }
    // Over each other on one track.
    container.addObjectsOnNextFreeTrack(clips);
    MainLoop::endPass();
    made->undoManager()->enableUndoRegistration();
    EXPECT_FALSE(made->isDocumentEdited());
    leaving.container = made->objectsContainer();
    return documents.adoptDocumentAndDisplay(std::move(made));
}

// Thousands of objects freed in the task that closed their window would hold the program for as
// long: the document goes in a turn after it, its objects a part a turn after that; the windows
// going (a quit) take what is still on its way with them.
TEST(WindowClosing, AClosedWindowsObjectsGoInTurnsAfterItAndAllGoWithTheWindows) {
    registerVisualObjectClasses();
    constexpr int clips = 2500;
    CompositionDocumentController documents;
    Leaving closed, quit;
    {
        CompositionWindows windows(documents);
        openWithClips(documents, closed, clips);
        ASSERT_EQ(windows.windows().size(), 1u);
        std::optional<std::size_t> aliveWhenTold;
        bool containerWhenTold = false;
        watchedLeaving = &closed;
        MainLoop::setTaskObserver(noteLeaving);
        documents.closeAllDocuments([&](bool) {
            aliveWhenTold = closed.alive();
            containerWhenTold = !closed.container.expired();
        });
        const bool allWent = test::processEventsUntil([&] { return closed.alive() == 0; });
        MainLoop::setTaskObserver(nullptr);
        watchedLeaving = nullptr;
        ASSERT_TRUE(allWent);
        ASSERT_TRUE(aliveWhenTold.has_value());
        EXPECT_EQ(*aliveWhenTold, std::size_t(clips)) << "objects went in the task that closed the window";
        EXPECT_TRUE(containerWhenTold) << "the document went in the task that closed the window";
        EXPECT_TRUE(closed.container.expired());
        // Each task's share, from the close on: the document alone, then none more than half.
        std::size_t before = clips, turnsWithObjects = 0;
        bool containerBefore = true;
        for (const auto& [alive, container] : closed.atTaskEnds) {
            EXPECT_LE(before - alive, std::size_t(clips / 2)) << "one turn freed most of them";
            if (alive < before) {
                ++turnsWithObjects;
                EXPECT_FALSE(containerBefore) << "objects went before or with their document";
            }
            before = alive;
            containerBefore = container;
        }
        EXPECT_GE(turnsWithObjects, 2u);

        // A quit right after a close: the windows going let go of what is still on its way.
        openWithClips(documents, quit, clips);
        bool told = false;
        documents.closeAllDocuments([&](bool) { told = true; });
        ASSERT_TRUE(test::processEventsUntil([&] { return told; }));
    }
    EXPECT_EQ(quit.alive(), 0u);
    EXPECT_TRUE(quit.container.expired());
}

// A shown window of a saved document with a 10 s clip, not edited.
class ShownComposition : public ::testing::Test {
protected:
    void SetUp() override {
        registerVisualObjectClasses();
        ASSERT_TRUE(package.saved());
        Result<std::unique_ptr<CompositionDocument>> opened =
            openDocument(package.path(), SharedMediaManager::sharedInstance());
        ASSERT_TRUE(opened) << opened.error();
        document = std::move(opened.value());
        CompositionMainWindow::Actions actions;
        actions.closed = [this](CompositionMainWindow&) { ++closings; };
        window = std::make_unique<CompositionMainWindow>(*document, std::move(actions),
                                                         std::make_unique<test::NoPowerAssertion>());
        document->makeWindowControllers(&window->controller());
        window->show();
        window->activateWindow();
        test::processEventsUntil([&] { return QApplication::activeWindow() == window.get(); });
        ASSERT_FALSE(document->isDocumentEdited());
    }
    void TearDown() override {
        window.reset();
        if (document) {
            document->setWindow(nullptr);
            document->tearDown();
        }
    }

    const SavedPackage package;
    std::unique_ptr<CompositionDocument> document;
    std::unique_ptr<CompositionMainWindow> window;
    int closings = 0;
};

TEST_F(ShownComposition, ClosingDuringAnExportAsksAndKeepsExportingUnlessTold) {
    CompositionObjectsContainer& container = *document->objectsContainer();
    container.beginExportFreeze();
    struct Step {
        const char* what;
        const char* button; // nullptr: Escape
        bool closes;
    };
    for (const Step& step : {Step{"keep exporting", "Keep Exporting", false}, Step{"escape", nullptr, false},
                             Step{"stop the export", "Stop Export and Close", true}}) {
        SCOPED_TRACE(step.what);
        window->close();
        QMessageBox* box = questionOf(*window, "stopExportQuestion");
        ASSERT_NE(box, nullptr) << "the window closed without a word";
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(box->text().contains("\"clip\"")) << box->text().toStdString();
        EXPECT_EQ(QString(box->defaultButton()->text()).remove('&'), QStringLiteral("Keep Exporting"));
        if (step.button)
            answer(*box, step.button);
        else
            QTest::keyClick(box, Qt::Key_Escape);
        if (step.closes) {
            EXPECT_TRUE(test::processEventsUntil([&] { return closings == 1; }));
        } else {
            ASSERT_TRUE(test::processEventsUntil([&] { return !box->isVisible(); }));
            test::processEventsFor(20);
            EXPECT_EQ(closings, 0);
            EXPECT_TRUE(window->isVisible());
        }
    }
    container.endExportFreeze();
}

TEST_F(ShownComposition, AltAndALetterOpenTheMenusAndLeftAndRightGoFromMenuToMenu) {
    QMenuBar& bar = *window->menuBar();
    std::vector<QMenu*> menus;
    std::set<std::string> letters;
    for (QAction* action : bar.actions())
        if (QMenu* menu = action->menu()) {
            menus.push_back(menu);
            const std::string letter = mnemonicOf(menu->title().toStdString());
            EXPECT_FALSE(letter.empty()) << menu->title().toStdString() << " has no mnemonic";
            if (!letter.empty()) {
                EXPECT_TRUE(letters.insert(letter).second) << "twice: " << letter;
            }
        }
    ASSERT_GE(menus.size(), 3u);
    const double time = window->controller().currentTime();
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::activePopupWidget() == menus[0]; }))
        << "Alt+F opened no File menu";
    struct Step {
        Qt::Key key;
        QMenu* opens;
    };
    for (const Step& step :
         {Step{Qt::Key_Right, menus[1]}, Step{Qt::Key_Right, menus[2]}, Step{Qt::Key_Left, menus[1]}}) {
        QTest::keyClick(QApplication::activePopupWidget(), step.key);
        EXPECT_TRUE(test::processEventsUntil([&] { return QApplication::activePopupWidget() == step.opens; }))
            << "the arrow left the menus where they were";
    }
    EXPECT_EQ(window->controller().currentTime(), time) << "the arrows stepped the playhead instead";
    while (QWidget* popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
    QTest::keyClick(&bar, Qt::Key_Escape);
    test::processEventsFor(20);
}

} // namespace
} // namespace vtl
