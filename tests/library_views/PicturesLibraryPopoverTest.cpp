/*
 * Drives the Pictures library popover through a real composition window and checks what it lists,
 * adds, drags and stores. SetUp builds a scratch folder and registers services that point at it,
 * and open() triggers the menu item and waits until the sources are loaded. The tests then call
 * the popover's browser and source list handlers directly and read the outcome from the
 * composition, the album store, the mime data or the recorded alerts and beeps. The services must
 * be registered before the popover is opened, and the window must go before the store it uses.
 */
#include "LibraryViewsSupport.h"
#include "library/PhotoAlbumStore.h"
#include "library/views/LibraryPicturesPopoverViewController.h"
#include "library/views/LibraryPopovers.h"
#include "mainwindow/views/CompositionPopoverPresenter.h"
#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/PropertyList.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <fstream>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::processEventsUntil;

namespace {

// A Pictures folder with three pictures, a movie that cannot play, a subfolder with one picture
// and an empty one; albums in a folder of their own, their trash beside them.
class PicturesLibraryPopoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::scratchFolder("pictures-popover");
        pictures = folder / "Pictures";
        ASSERT_TRUE(test::makePicture(pictures / "a.png", "red", 64, 48));
        ASSERT_TRUE(test::makePicture(pictures / "b.jpg", "green", 48, 64));
        ASSERT_TRUE(test::makePicture(pictures / "Über.png", "blue", 32, 32));
        ASSERT_TRUE(test::makePicture(pictures / "Sub" / "c.png", "yellow", 32, 32));
        // The file has a movie's extension but plain text as its content, so it is listed like a
        // movie and fails once something tries to play it.
        std::ofstream(pictures / "clip.mov") << "no movie";
        fs::create_directories(pictures / "Empty");
        // The trash lies inside the scratch folder too, so deleting an album here leaves the
        // user's own trash alone.
        store = std::make_unique<PhotoAlbumStore>(folder / "PhotoAlbums", TrashPlaces{folder / "Trash"});
        LibraryPopoverServices services;
        services.picturesFolder = pictures;
        services.albums = store.get();
        // Only the title is recorded, which is enough to count the alerts, and no dialog has to be
        // answered during the test.
        services.alert = [this](QWidget*, const QString& title, const QString&) { alerts.push_back(title); };
        services.beep = [this] { ++beeps; };
        registerLibraryPopovers(services);
    }
    // The window goes first because its popover may still use the store and the callbacks that
    // capture this object. Registering again without arguments then replaces those services before
    // the members are destroyed. Removing the folder with an error code keeps a failed clean-up
    // from throwing.
    void TearDown() override {
        fixture.reset();
        registerLibraryPopovers();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // Opens the popover from the Composition menu and waits for the folder.
    LibraryPicturesPopoverViewController* open() {
        // The menu item toggles the popover, so call this only while none is open; otherwise the
        // trigger closes it.
        fixture->window->actionFor(WindowCommand::ShowPicturesLibrary)->trigger();
        auto* popover = dynamic_cast<LibraryPicturesPopoverViewController*>(
            fixture->controller().popovers().currentController());
        if (!popover) return nullptr;
        // The folder is read while events are processed, so the browser may be incomplete until
        // this turns true. A timeout gives null, which the callers assert on.
        if (!processEventsUntil([&] { return popover->sourcesLoaded(); })) return nullptr;
        return popover;
    }

    // Asks the popover the way the browser does, by count and index, so the result has the shown
    // order and reflects the current search.
    std::vector<std::string> titles(LibraryPicturesPopoverViewController& popover) {
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < popover.numberOfItemsInImageBrowser(*popover.browser()); ++i)
            shown.push_back(popover.titleOfItemAtIndex(*popover.browser(), i));
        return shown;
    }

    QWidget* popoverWindow() { return fixture->window->popoverPresenter()->popoverWindow(); }

    // Declared before the fixture, so it is constructed earlier and destroyed later than the
    // window that needs it.
    test::QtMainLoopScope mainLoop;
    fs::path folder, pictures;
    std::unique_ptr<PhotoAlbumStore> store;
    std::unique_ptr<test::LibraryWindowFixture> fixture = std::make_unique<test::LibraryWindowFixture>();
    std::vector<QString> alerts;
    int beeps = 0;
};

} // namespace

TEST_F(PicturesLibraryPopoverTest, OpensOnTheFoldersOwnPicturesAndSearchesIgnoringCaseAndAccents) {
    LibraryPicturesPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->loadingCover()->isVisible());
    EXPECT_EQ(popover->browser()->itemWidth(), 80);
    // The movie is listed although it cannot play, and c.png is missing because it belongs to the
    // subfolder. Later tests rely on this order: 0 is a.png, 2 is clip.mov and 3 is Über.png.
    EXPECT_EQ(titles(*popover), (std::vector<std::string>{"a.png", "b.jpg", "clip.mov", "Über.png"}));
    struct Case {
        const char* typed;
        std::vector<std::string> shown;
    };
    // "uber" finds "Über.png" without its accent, and "ÜBER  PNG" finds it although the name has a
    // dot where two spaces were typed. "A" finds a.png but not clip.mov, which has no such letter.
    // Blanks alone count as no search.
    const Case cases[] = {{"uber", {"Über.png"}},
                          {"ÜBER  PNG", {"Über.png"}},
                          {"A", {"a.png"}},
                          {"   ", {"a.png", "b.jpg", "clip.mov", "Über.png"}},
                          {"zz", {}}};
    for (const Case& c : cases) {
        popover->searchField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(titles(*popover), c.shown) << c.typed;
    }
    // Another folder: its own picture; a folder with nothing says so instead of waiting.
    popover->sourceList()->setCurrentItem(popover->itemForGroupPath((pictures / "Sub").string()));
    // The loop left "zz" in the field, which matches nothing; choosing a folder has to clear it,
    // or c.png would stay hidden.
    EXPECT_TRUE(popover->searchField()->text().isEmpty());
    EXPECT_EQ(titles(*popover), std::vector<std::string>{"c.png"});
    popover->sourceList()->setCurrentItem(popover->itemForGroupPath((pictures / "Empty").string()));
    EXPECT_TRUE(titles(*popover).empty());
    EXPECT_TRUE(popover->emptyLabel()->isVisible());

    // Escape closes it; so does the menu item again.
    QWidget* shown = popoverWindow();
    ASSERT_NE(shown, nullptr);
    QTest::keyClick(popover->browser(), Qt::Key_Escape);
    // Closing may finish after the key press returns, so the check polls instead of reading the
    // state once.
    EXPECT_TRUE(processEventsUntil([&] { return !fixture->controller().popovers().hasPopover(); }));
    // Right after the user closed it, its own item reopening it would be the closing click.
    test::processEventsFor(450);
    ASSERT_NE(open(), nullptr);
    fixture->window->actionFor(WindowCommand::ShowPicturesLibrary)->trigger();
    EXPECT_FALSE(fixture->controller().popovers().hasPopover());
}

TEST_F(PicturesLibraryPopoverTest, DoubleClickAddsThePictureAtTheEditingTimeInOneStep) {
    // A time other than zero shows that the new object starts at the editing time and not at the
    // beginning.
    fixture->controller().setCurrentTime(2);
    LibraryPicturesPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    CompositionObjectsContainer& container = *fixture->document.objectsContainer();
    popover->itemWasDoubleClickedAtIndex(*popover->browser(), 0);
    ASSERT_EQ(container.allObjects().size(), 1u);
    EXPECT_DOUBLE_EQ(container.allObjects()[0]->startTime(), 2);
    EXPECT_DOUBLE_EQ(container.allObjects()[0]->duration(), 10);
    // Lets the event loop run between the insertion and the undo. The single undo below must then
    // empty the container, which proves that adding was one step.
    test::processEventsFor(10);
    fixture->document.undoManager()->undo();
    EXPECT_TRUE(container.allObjects().empty());
    // A movie that does not play adds nothing and beeps.
    ASSERT_NE(popover = open(), nullptr);
    popover->itemWasDoubleClickedAtIndex(*popover->browser(), 2);
    EXPECT_TRUE(container.allObjects().empty());
    // Exactly one beep also shows that the picture added earlier did not beep.
    EXPECT_EQ(beeps, 1);
}

TEST_F(PicturesLibraryPopoverTest, DragsCarryPicturesOrTheMovieAsPaths) {
    LibraryPicturesPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    // Decodes a drag type's bytes as a property list holding an array of strings. Data that does
    // not parse, or is no array, gives an empty result, so the comparison fails with a readable
    // message.
    auto paths = [](const QMimeData& data, const char* type) {
        std::vector<std::string> found;
        const QByteArray bytes = data.data(type);
        Result<PropertyList> list =
            PropertyList::fromBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        if (list && list.value().arrayValue())
            for (const PropertyList& item : *list.value().arrayValue())
                found.push_back(*item.stringValue());
        return found;
    };
    QMimeData picturesData;
    // Indexes 0, 2 and 3 are a picture, the movie and a picture. In such a mix the movie is left
    // out, so two paths and two URLs remain.
    ASSERT_TRUE(popover->writeItemsAtIndexes(*popover->browser(), {0, 2, 3}, picturesData));
    EXPECT_EQ(paths(picturesData, "dragType_Image"),
              (std::vector<std::string>{(pictures / "a.png").string(), (pictures / "Über.png").string()}));
    EXPECT_EQ(picturesData.urls().size(), 2);
    QMimeData movieData;
    // The movie travels under its own type when it is dragged alone, and no picture type is
    // offered beside it.
    ASSERT_TRUE(popover->writeItemsAtIndexes(*popover->browser(), {2}, movieData));
    EXPECT_EQ(paths(movieData, "dragType_Movie"), std::vector<std::string>{(pictures / "clip.mov").string()});
    EXPECT_FALSE(movieData.hasFormat("dragType_Image"));
}

TEST_F(PicturesLibraryPopoverTest, AlbumsAreMadeFilledEmptiedAndDeleted) {
    LibraryPicturesPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->albumsGroupItem()->childCount(), 0) << "no index: no albums";
    // Column 1 is the action column: a click there on the group row makes an album, and on an
    // album's row it deletes that album.
    popover->sourceListClicked(popover->albumsGroupItem(), 1);
    ASSERT_EQ(store->albums().size(), 1u);
    EXPECT_EQ(store->albums()[0].name, "New Album");
    EXPECT_TRUE(fs::exists(store->indexPath()));
    ASSERT_TRUE(popover->showsAlbum());
    // The uid also names the album's folder and stays the same after renaming, so the rest of the
    // test finds the album by it.
    const std::string uid = popover->shownAlbum();

    MRImageBrowser& browser = *popover->browser();
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile((pictures / "clip.mov").string().c_str())});
    EXPECT_EQ(popover->draggingEntered(browser, text), Qt::IgnoreAction) << "no picture among the files";
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((pictures / "a.png").string())),
                   QUrl::fromLocalFile(QString::fromStdString((pictures / "b.jpg").string()))});
    EXPECT_EQ(popover->draggingEntered(browser, files), Qt::CopyAction);
    EXPECT_TRUE(popover->performDragOperation(browser, files));
    // The drop named a.png first, yet b.jpg comes first in the album. Index 0 is therefore b.jpg
    // in the steps below.
    EXPECT_EQ(titles(*popover), (std::vector<std::string>{"b.jpg", "a.png"}));
    EXPECT_TRUE(alerts.empty());
    // Copies that fail make no entries, and the user hears of it.
    const fs::path albumFolder = folder / "PhotoAlbums" / uid;
    // With the album's folder gone the copies have nowhere to go. It is moved back afterwards
    // because the deletion at the end expects to find it.
    fs::rename(albumFolder, folder / "moved away");
    EXPECT_FALSE(popover->performDragOperation(browser, files));
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(titles(*popover).size(), 2u);
    fs::rename(folder / "moved away", albumFolder);

    // Removing works on the whole album only, not on a search's result.
    popover->searchField()->setText("a");
    // The search leaves a.png alone at index 0, while index 0 of the whole album is b.jpg. An
    // index taken from the result would point at the wrong entry.
    EXPECT_FALSE(popover->removeItemsAtIndexes(browser, {0}));
    EXPECT_EQ(popover->draggingEntered(browser, files), Qt::IgnoreAction) << "no drops while searching";
    popover->searchField()->clear();
    browser.setSelectedIndexes({0});
    QTest::keyClick(&browser, Qt::Key_Delete);
    // Delete removed index 0, b.jpg, and the store remembers it as one removed picture.
    EXPECT_EQ(titles(*popover), std::vector<std::string>{"a.png"});
    EXPECT_EQ(store->removedPictures().size(), 1u);

    // Renaming keeps the uid and the pictures.
    QTreeWidgetItem* row = popover->itemForAlbum(uid);
    ASSERT_NE(row, nullptr);
    // Setting the text of column 0 stands for the user finishing an edit in the row; the store
    // must take over the name from it.
    row->setText(0, "Holiday");
    EXPECT_EQ(store->album(uid)->name, "Holiday");
    EXPECT_EQ(store->album(uid)->images.size(), 1u);

    // "−" deletes the album into the trash.
    popover->sourceListClicked(popover->itemForAlbum(uid), 1);
    EXPECT_TRUE(store->albums().empty());
    EXPECT_FALSE(fs::exists(folder / "PhotoAlbums" / uid));
    // The album's folder arrives in the trash under its uid, not under the name "Holiday".
    EXPECT_TRUE(fs::exists(folder / "Trash/files" / uid));
    EXPECT_FALSE(popover->showsAlbum());
    EXPECT_EQ(popover->albumsGroupItem()->childCount(), 0);
}

TEST_F(PicturesLibraryPopoverTest, AnotherStoreUsersChangesShowAndTheDividerKeepsBothPanes) {
    LibraryPicturesPopoverViewController* popover = open();
    ASSERT_NE(popover, nullptr);
    // A change made elsewhere in the program through the same store shows.
    ASSERT_TRUE(store->createAlbum("Elsewhere").ok());
    processEventsUntil([&] { return popover->albumsGroupItem()->childCount() == 1; }, 30000);
    // The wait's own result is ignored, so this assertion guards the access to child 0 after a
    // timeout.
    ASSERT_EQ(popover->albumsGroupItem()->childCount(), 1);
    EXPECT_EQ(popover->albumsGroupItem()->child(0)->text(0), "Elsewhere");

    QSplitter* split = popover->splitView();
    // The popover's view is resized and its layout gives the divider's view the height: a layout
    // pass after a direct resize of the divider's view (pictures arriving late on a busy machine)
    // would put its old height back.
    const auto heightBecomes = [&](int height) {
        // Changes the outer view by the difference the splitter lacks. If the view is 340 high and
        // the splitter 300, asking for 500 gives 340 + 500 - 300 = 540, and the 40 around the
        // splitter stay.
        QWidget* view = split->parentWidget();
        view->resize(view->width(), view->height() + height - split->height());
        return processEventsUntil([&] { return split->height() == height; }, 30000);
    };
    ASSERT_TRUE(heightBecomes(500));
    // The user drags the divider (the splitter tells where it went).
    split->setSizes({20, 480});
    // setSizes() does not emit this signal, so the test emits it to run the popover's limit. The
    // pane dragged to 20 is put back to 150, and below the same holds for the other pane.
    emit split->splitterMoved(20, 1);
    EXPECT_EQ(split->sizes()[0], 150);
    split->setSizes({480, 20});
    emit split->splitterMoved(480, 1);
    EXPECT_EQ(split->sizes()[1], 150);
    ASSERT_TRUE(heightBecomes(240));
    // A height of 240 cannot hold two panes of 150, so they share it evenly. The tolerance of 2
    // allows for rounding.
    processEventsUntil([&] { return std::abs(split->sizes()[0] - split->sizes()[1]) <= 2; }, 30000);
    EXPECT_NEAR(split->sizes()[0], split->sizes()[1], 2);
}
