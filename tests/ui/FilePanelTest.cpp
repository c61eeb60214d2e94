// The program's file panels remove and rename nothing: Delete on a folder row, answered yes to any
// question, leaves the folder and what it holds, F2 and a typed name leave its name, and no menu of
// a row offers Delete or Rename, while a save panel keeps New Folder, which names its new folder. A
// save panel's name check decides what is selected: a refused name, or one in a folder that cannot
// take it, is told on the panel, which stays open with the name as typed; an accepted one is what
// Qt asks about and answers. A composition or recording package is one document: chosen by a double
// click, Return or its typed name, its inside never listed nor gone into, hidden where the panel's
// filter or kind does not take it, and asked about as a file when a save panel chooses it.
#include "platform/ui/FilePanel.h"

#include "WidgetsTestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using vtl::test::processEventsFor;
using vtl::test::processEventsUntil;

// The view of the folder the panel shows: its list or its details.
QAbstractItemView* shownView(FilePanel& panel) {
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(panel.findChild<QListView*>("listView")),
                                    static_cast<QAbstractItemView*>(panel.findChild<QTreeView*>("treeView"))})
        if (view && view->isVisible()) return view;
    return nullptr;
}

// The panel's row for `path`; invalid when its listing leaves the path out. Asking makes the file
// list look the path up at once, as Qt does for a name typed, whatever its filters say.
QModelIndex panelRowOf(FilePanel& panel, const fs::path& path) {
    auto* files = panel.findChild<QFileSystemModel*>();
    if (!files) return {};
    const QModelIndex row = files->index(QString::fromStdString(path.string()));
    auto* listing =
        qobject_cast<QAbstractProxyModel*>(shownView(panel) ? shownView(panel)->model() : nullptr);
    return listing ? listing->mapFromSource(row) : row;
}

// Answers every question a panel asks while it lives, as a user pressing its "yes" would (or its
// "no", when told to), and keeps the questions' texts; closes every menu that opens, keeping the
// texts of the items it showed.
class Answerer {
public:
    explicit Answerer(QMessageBox::StandardButton answer) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->isVisible() && !action->isSeparator())
                        menuItems.push_back(action->text().remove('&').toStdString());
                menu->close();
                return;
            }
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (!box || !box->isVisible() || box->objectName() == "filePanelRefusal") continue;
                questions.push_back(box->text().toStdString());
                QAbstractButton* button = box->button(answer);
                if (button)
                    button->click();
                else
                    box->close();
            }
        });
        timer_.start();
    }

    std::vector<std::string> questions;
    std::vector<std::string> menuItems;

private:
    QTimer timer_;
};

class FilePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("vistrel-file-panel-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Keep");
        std::ofstream(folder / "Keep" / "inside.txt") << "kept";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The panel shown on `folder`, once its list holds the folder row "Keep", which is then the
    // current row of the view the panel shows (its list or its details); that view answers, with
    // the keys.
    QAbstractItemView* showWithKeepCurrent(FilePanel& panel) {
        panel.show();
        // Shortcuts reach only the active window.
        panel.activateWindow();
        if (!QTest::qWaitForWindowActive(&panel)) return nullptr;
        auto* model = panel.findChild<QFileSystemModel*>();
        QAbstractItemView* view = shownView(panel);
        if (!model || !view) return nullptr;
        const QString keep = QString::fromStdString((folder / "Keep").string());
        if (!processEventsUntil(
                [&] {
                    return model->index(keep).isValid() && model->rowCount(model->index(keep).parent()) > 0;
                },
                10000))
            return nullptr;
        view->setCurrentIndex(keepRow(panel));
        view->setFocus();
        return view;
    }

    // The row "Keep" as the panel lists it.
    QModelIndex keepRow(FilePanel& panel) { return panelRowOf(panel, folder / "Keep"); }

    fs::path folder;
};

TEST_F(FilePanelTest, NoPanelRemovesAFolderOrOffersToAndASavePanelKeepsNewFolder) {
    const FilePanel::Kind kinds[] = {FilePanel::Kind::OpenFile, FilePanel::Kind::OpenFiles,
                                     FilePanel::Kind::OpenFolder, FilePanel::Kind::Save};
    for (FilePanel::Kind kind : kinds) {
        SCOPED_TRACE(int(kind));
        FilePanel panel(nullptr, kind, "Panel", QString::fromStdString(folder.string()));
        QAbstractItemView* list = showWithKeepCurrent(panel);
        ASSERT_TRUE(list);
        Answerer yes(QMessageBox::Yes);
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Y);
        processEventsFor(200);
        emit list->customContextMenuRequested(list->visualRect(list->currentIndex()).center());
        processEventsFor(200);
        EXPECT_TRUE(fs::exists(folder / "Keep" / "inside.txt"));
        EXPECT_EQ(yes.questions, std::vector<std::string>{});
        ASSERT_FALSE(yes.menuItems.empty()) << "no menu on the row";
        EXPECT_EQ(std::count(yes.menuItems.begin(), yes.menuItems.end(), "Delete"), 0);
        EXPECT_EQ(std::count(yes.menuItems.begin(), yes.menuItems.end(), "Rename"), 0);
        // F2, a name and Return, as a person renames a row: typed to whatever has the keys then.
        list->setCurrentIndex(keepRow(panel));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        QTest::keyClicks(panel.focusWidget(), "Gone");
        QTest::keyClick(panel.focusWidget(), Qt::Key_Return);
        processEventsFor(200);
        EXPECT_TRUE(fs::exists(folder / "Keep" / "inside.txt"));
        EXPECT_FALSE(fs::exists(folder / "Gone"));
        if (kind == FilePanel::Kind::Save) {
            EXPECT_EQ(std::count(yes.menuItems.begin(), yes.menuItems.end(), "New Folder"), 1);
            auto* newFolder = panel.findChild<QAbstractButton*>("newFolderButton");
            ASSERT_TRUE(newFolder);
            EXPECT_TRUE(newFolder->isVisible() && newFolder->isEnabled());
            // The new folder takes the name typed as it is made.
            panel.setDirectory(QString::fromStdString(folder.string()));
            newFolder->click();
            QLineEdit* editor = nullptr;
            ASSERT_TRUE(processEventsUntil(
                [&] {
                    editor = qobject_cast<QLineEdit*>(panel.focusWidget());
                    return editor && editor->objectName() != "fileNameEdit";
                },
                10000));
            editor->selectAll();
            QTest::keyClicks(editor, "Made");
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_TRUE(processEventsUntil([&] { return fs::is_directory(folder / "Made"); }, 10000));
            fs::remove_all(folder / "Made");
        }
        panel.reject();
    }
}

TEST_F(FilePanelTest, ASavePanelsNameCheckDecidesWhatIsChosen) {
    std::ofstream(folder / "taken.m4v") << "an earlier movie";
    fs::create_directories(folder / "trial.vistrelcomposition" / "media");
    std::ofstream(folder / "notes.txt") << "notes";
    struct Case {
        const char* typed;
        QMessageBox::StandardButton answer; // to a question about replacing a file
        std::string chosen;                 // empty: the panel stays open
        const char* refusal;                // what the panel tells holds it; none when nothing
        bool asked;
    };
    const Case cases[] = {
        {"rec30", QMessageBox::Yes, (folder / "rec30.m4v").string(), nullptr, false},
        {"rec30.m4v", QMessageBox::Yes, (folder / "rec30.m4v").string(), nullptr, false},
        {"bad", QMessageBox::Yes, "", "Not that name.", false},
        // The question is about the file the check answered, not the name typed.
        {"taken", QMessageBox::No, "", nullptr, true},
        {"taken", QMessageBox::Yes, (folder / "taken.m4v").string(), nullptr, true},
        // Told before the panel closes: the movie could not be written there.
        {"missing/rec30", QMessageBox::Yes, "", "There is no folder", false},
        {"notes.txt/rec30", QMessageBox::Yes, "", "is a file, not a folder", false},
        {"trial.vistrelcomposition/rec30", QMessageBox::Yes, "", "\"trial.vistrelcomposition\" is a document",
         false},
        {"trial.vistrelcomposition/media/rec30", QMessageBox::Yes, "",
         "\"trial.vistrelcomposition\" is a document", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        FilePanel panel(nullptr, FilePanel::Kind::Save, "Export", QString::fromStdString(folder.string()));
        panel.setNameCheck([](const std::string& path) -> Result<std::string> {
            if (fs::path(path).filename() == "bad") return fail("Not that name.");
            return fs::path(path).extension() == ".m4v" ? path : path + ".m4v";
        });
        std::vector<std::string> selected;
        QObject::connect(&panel, &QFileDialog::fileSelected,
                         [&](const QString& file) { selected.push_back(file.toStdString()); });
        panel.show();
        auto* name = panel.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setFocus();
        name->setText(c.typed);
        Answerer answerer(c.answer);
        QTest::keyClick(name, Qt::Key_Return);
        processEventsUntil(
            [&] { return !panel.isVisible() || panel.refusal() || !answerer.questions.empty(); }, 10000);
        processEventsFor(200);
        if (c.chosen.empty()) {
            EXPECT_TRUE(panel.isVisible());
            EXPECT_EQ(selected, std::vector<std::string>{});
            if (c.refusal) {
                EXPECT_EQ(name->text().toStdString(), c.typed);
                ASSERT_TRUE(panel.refusal());
                EXPECT_NE(panel.refusal()->text().toStdString().find(c.refusal), std::string::npos)
                    << panel.refusal()->text().toStdString();
                EXPECT_TRUE(panel.refusal()->isVisible());
            }
        } else {
            EXPECT_FALSE(panel.isVisible());
            EXPECT_EQ(selected, std::vector<std::string>{c.chosen});
            EXPECT_FALSE(panel.refusal());
        }
        ASSERT_EQ(answerer.questions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_NE(answerer.questions.front().find("taken.m4v"), std::string::npos);
        }
        if (panel.refusal()) panel.refusal()->close();
        panel.reject();
    }
}

// The names the panel lists in the folder it shows, once the file list has read that folder.
class ListedNames {
public:
    explicit ListedNames(FilePanel& panel)
        : panel_(panel) {
        // Connected before any event is handled: the folder is read on a thread and told here.
        if (auto* files = panel.findChild<QFileSystemModel*>())
            QObject::connect(files, &QFileSystemModel::directoryLoaded, &panel,
                             [this](const QString& path) { loaded_.push_back(path.toStdString()); });
    }
    std::vector<std::string> of(const fs::path& folder) {
        QAbstractItemView* list = shownView(panel_);
        if (!list ||
            !processEventsUntil(
                [&] { return std::find(loaded_.begin(), loaded_.end(), folder.string()) != loaded_.end(); },
                10000))
            return {"(not read)"};
        std::vector<std::string> names;
        for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
            names.push_back(list->model()->index(row, 0, list->rootIndex()).data().toString().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    FilePanel& panel_;
    std::vector<std::string> loaded_;
};

TEST_F(FilePanelTest, EachPanelListsThePackagesItsFilterTakesAsDocumentsWithNothingInside) {
    const fs::path trial = folder / "trial.vistrelcomposition";
    const fs::path rec = folder / "rec.vistrelRecord";
    fs::create_directories(trial / "media");
    fs::create_directories(rec);
    std::ofstream(folder / "movie.mov") << "movie";
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        FilePanel::Kind kind;
        const char* filter; // none: every file
        Names listed;
    };
    const Case cases[] = {
        {"the open panel", FilePanel::Kind::OpenFiles,
         "Compositions and recordings (*.vistrelcomposition *.vistrelRecord)",
         Names{"Keep", "rec.vistrelRecord", "trial.vistrelcomposition"}},
        {"Save As", FilePanel::Kind::Save, "Compositions (*.vistrelcomposition)",
         Names{"Keep", "trial.vistrelcomposition"}},
        {"a movie's save panel", FilePanel::Kind::Save, "*.m4v", Names{"Keep"}},
        {"an open panel for any file", FilePanel::Kind::OpenFiles, nullptr,
         Names{"Keep", "movie.mov", "rec.vistrelRecord", "trial.vistrelcomposition"}},
        {"a folder panel", FilePanel::Kind::OpenFolder, nullptr, Names{"Keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilePanel panel(nullptr, c.kind, "Panel", QString::fromStdString(folder.string()));
        ListedNames listed(panel);
        if (c.filter) panel.setNameFilter(c.filter);
        panel.show();
        EXPECT_EQ(listed.of(folder), c.listed);
        if (std::find(c.listed.begin(), c.listed.end(), "trial.vistrelcomposition") != c.listed.end()) {
            const QModelIndex row = panelRowOf(panel, trial);
            EXPECT_EQ(row.siblingAtColumn(2).data().toString().toStdString(), "Vistrel Composition");
            // Not even a folder inside that the file list has looked up is listed.
            EXPECT_FALSE(panelRowOf(panel, trial / "media").isValid());
            EXPECT_FALSE(row.model()->hasChildren(row));
            EXPECT_EQ(row.model()->rowCount(row), 0);
        }
        panel.reject();
    }
}

TEST_F(FilePanelTest, APackageIsChosenAsOneDocumentAndNoWayLeadsIntoIt) {
    const fs::path trial = folder / "trial.vistrelcomposition";
    const fs::path rec = folder / "rec.vistrelRecord";
    fs::create_directories(trial / "media");
    std::ofstream(trial / "media" / "clip.mov") << "movie";
    fs::create_directories(rec);
    enum class Way { DoubleClick, ReturnOnRow, Typed, EnteredByQt };
    struct Case {
        const char* what;
        FilePanel::Kind kind;
        Way way;
        fs::path target;                    // the row, the name typed or the folder Qt enters
        QMessageBox::StandardButton answer; // to a question about replacing
        std::string chosen;                 // empty: the panel stays open
        fs::path shown;                     // the folder the panel then shows
        const char* named;                  // and its name field holds; none: left as it was
    };
    const auto open = FilePanel::Kind::OpenFile;
    const auto save = FilePanel::Kind::Save;
    const auto none = QMessageBox::NoButton;
    const Case cases[] = {
        {"a double click on a composition", open, Way::DoubleClick, trial, none, trial.string(), {}, nullptr},
        {"Return on a recording", open, Way::ReturnOnRow, rec, none, rec.string(), {}, nullptr},
        {"its name typed", open, Way::Typed, "trial.vistrelcomposition/", none, trial.string(), {}, nullptr},
        {"a folder in it typed", open, Way::Typed, "trial.vistrelcomposition/media", none, "", folder,
         "trial.vistrelcomposition"},
        {"a file in it typed", open, Way::Typed, "trial.vistrelcomposition/media/clip.mov", none, "", folder,
         "trial.vistrelcomposition"},
        {"entered by Qt (sidebar, history)", open, Way::EnteredByQt, trial / "media", none, "", folder,
         "trial.vistrelcomposition"},
        {"Return on a plain folder", open, Way::ReturnOnRow, folder / "Keep", none, "", folder / "Keep",
         nullptr},
        {"its name typed in a folder panel", FilePanel::Kind::OpenFolder, Way::Typed,
         "trial.vistrelcomposition", none, "", folder, ""},
        {"Return on it in a save panel, replaced",
         save,
         Way::ReturnOnRow,
         trial,
         QMessageBox::Yes,
         trial.string(),
         {},
         nullptr},
        {"Return on it in a save panel, kept", save, Way::ReturnOnRow, trial, QMessageBox::No, "", folder,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilePanel panel(nullptr, c.kind, "Panel", QString::fromStdString(folder.string()));
        panel.setNameFilter(c.kind == save
                                ? "Compositions (*.vistrelcomposition)"
                                : "Compositions and recordings (*.vistrelcomposition *.vistrelRecord)");
        std::vector<std::string> selected;
        QObject::connect(&panel, &QFileDialog::fileSelected,
                         [&](const QString& file) { selected.push_back(file.toStdString()); });
        panel.show();
        panel.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        auto* list = panel.findChild<QListView*>("listView");
        auto* name = panel.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(list && name);
        Answerer answerer(c.answer);
        switch (c.way) {
        case Way::DoubleClick: {
            QAbstractItemView* shown = shownView(panel);
            ASSERT_TRUE(shown);
            const QModelIndex row = panelRowOf(panel, c.target);
            ASSERT_TRUE(row.isValid());
            ASSERT_TRUE(processEventsUntil([&] { return shown->visualRect(row).isValid(); }, 10000));
            QTest::mouseDClick(shown->viewport(), Qt::LeftButton, {}, shown->visualRect(row).center());
            break;
        }
        case Way::ReturnOnRow: {
            QAbstractItemView* shown = shownView(panel);
            ASSERT_TRUE(shown);
            const QModelIndex row = panelRowOf(panel, c.target);
            ASSERT_TRUE(row.isValid());
            shown->setCurrentIndex(row);
            shown->setFocus();
            QTest::keyClick(shown, Qt::Key_Return);
            break;
        }
        case Way::Typed:
            name->setFocus();
            name->setText(QString::fromStdString(c.target.string()));
            QTest::keyClick(name, Qt::Key_Return);
            break;
        case Way::EnteredByQt:
            panel.setDirectory(QString::fromStdString(c.target.string()));
            break;
        }
        if (!c.chosen.empty()) {
            EXPECT_TRUE(processEventsUntil([&] { return !panel.isVisible(); }, 10000));
            EXPECT_EQ(selected, std::vector<std::string>{c.chosen});
        } else {
            const QString shown = QString::fromStdString(c.shown.string());
            EXPECT_TRUE(processEventsUntil(
                [&] {
                    return panel.directory().absolutePath() == shown &&
                           (!c.named || name->text() == c.named) &&
                           (c.answer == none || !answerer.questions.empty());
                },
                10000))
                << panel.directory().absolutePath().toStdString() << " named " << name->text().toStdString();
            EXPECT_TRUE(panel.isVisible());
            EXPECT_EQ(selected, std::vector<std::string>{});
        }
        EXPECT_EQ(answerer.questions.size(), c.answer == none ? 0u : 1u);
        panel.reject();
    }
}

} // namespace
} // namespace vtl
