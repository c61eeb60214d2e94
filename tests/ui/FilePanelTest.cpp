// The program's file panels remove nothing: Delete on a folder row, answered yes to any question,
// leaves the folder and what it holds, and no menu of a row offers Delete, while a save panel keeps
// New Folder. A save panel's name check decides what is selected: a refused name is told on the
// panel, which stays open with the name as typed; an accepted one is what Qt asks about and answers.
#include "platform/ui/FilePanel.h"

#include "WidgetsTestEnvironment.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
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
    // list's current row; the list answers.
    QListView* showWithKeepCurrent(FilePanel& panel) {
        panel.show();
        // Shortcuts reach only the active window.
        panel.activateWindow();
        if (!QTest::qWaitForWindowActive(&panel)) return nullptr;
        auto* model = panel.findChild<QFileSystemModel*>();
        auto* list = panel.findChild<QListView*>("listView");
        if (!model || !list) return nullptr;
        const QString keep = QString::fromStdString((folder / "Keep").string());
        if (!processEventsUntil(
                [&] {
                    return model->index(keep).isValid() && model->rowCount(model->index(keep).parent()) > 0;
                },
                10000))
            return nullptr;
        list->setCurrentIndex(model->index(keep));
        list->setFocus();
        return list;
    }

    fs::path folder;
};

TEST_F(FilePanelTest, NoPanelRemovesAFolderOrOffersToAndASavePanelKeepsNewFolder) {
    const FilePanel::Kind kinds[] = {FilePanel::Kind::OpenFile, FilePanel::Kind::OpenFiles,
                                     FilePanel::Kind::OpenFolder, FilePanel::Kind::Save};
    for (FilePanel::Kind kind : kinds) {
        SCOPED_TRACE(int(kind));
        FilePanel panel(nullptr, kind, "Panel", QString::fromStdString(folder.string()));
        QListView* list = showWithKeepCurrent(panel);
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
        if (kind == FilePanel::Kind::Save) {
            EXPECT_EQ(std::count(yes.menuItems.begin(), yes.menuItems.end(), "New Folder"), 1);
            auto* newFolder = panel.findChild<QAbstractButton*>("newFolderButton");
            ASSERT_TRUE(newFolder);
            EXPECT_TRUE(newFolder->isVisible() && newFolder->isEnabled());
        }
        panel.reject();
    }
}

TEST_F(FilePanelTest, ASavePanelsNameCheckDecidesWhatIsChosen) {
    std::ofstream(folder / "taken.m4v") << "an earlier movie";
    struct Case {
        const char* typed;
        QMessageBox::StandardButton answer; // to a question about replacing a file
        std::string chosen;                 // empty: the panel stays open
        bool refused;
        bool asked;
    };
    const Case cases[] = {
        {"rec30", QMessageBox::Yes, (folder / "rec30.m4v").string(), false, false},
        {"rec30.m4v", QMessageBox::Yes, (folder / "rec30.m4v").string(), false, false},
        {"bad", QMessageBox::Yes, "", true, false},
        // The question is about the file the check answered, not the name typed.
        {"taken", QMessageBox::No, "", false, true},
        {"taken", QMessageBox::Yes, (folder / "taken.m4v").string(), false, true},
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
            if (c.refused) {
                EXPECT_EQ(name->text().toStdString(), c.typed);
                ASSERT_TRUE(panel.refusal());
                EXPECT_EQ(panel.refusal()->text().toStdString(), "Not that name.");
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

} // namespace
} // namespace vtl
