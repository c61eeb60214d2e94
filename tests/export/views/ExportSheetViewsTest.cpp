// The export sheets as the user sees them: which controls the codec and the automatic bit rate
// enable, the size shown, Escape on the progress sheet cancelling an export without leaving a
// file, the window manager's close asking first, and payloads passing through the system
// clipboard.

#include "export/ExportSession.h"
#include "export/views/QtExportSheets.h"
#include "export/views/VTLMovieExporterProgressSheet.h"
#include "export/views/VTLMovieExporterSheet.h"
#include "objects/CompositionShapeObject.h"
#include "platform/ui/QtPasteboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QTest::qWait(20);
    return done();
}

TEST(ExportSettingsSheetView, ControlsFollowTheCodecAndTheAutomaticBitRate) {
    ExportSettings settings(Size{1920, 1080});
    QWidget window;
    VTLMovieExporterSheet sheet(settings, &window);
    struct Case {
        int codecIndex;
        bool automatic;
        bool audio, automaticBox, bitrate;
    };
    const Case cases[] = {
        {0, true, true, true, false},
        {0, false, true, true, true},
        {1, false, false, false, false},
        {2, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codecIndex);
        sheet.bitrateAutomaticCheckbox()->setChecked(c.automatic);
        sheet.videoCodecPopup()->setCurrentIndex(c.codecIndex);
        EXPECT_EQ(sheet.audioCodecPopup()->isEnabled(), c.audio);
        EXPECT_EQ(sheet.bitrateAutomaticCheckbox()->isEnabled(), c.automaticBox);
        EXPECT_EQ(sheet.bitrateField()->isEnabled(), c.bitrate);
        EXPECT_EQ(sheet.bitrateSlider()->isEnabled(), c.bitrate);
    }
    sheet.videoCodecPopup()->setCurrentIndex(0);
    sheet.scalingSlider()->setValue(50);
    EXPECT_EQ(sheet.resultingMovieSizeField()->text(), "960 x 540");
    EXPECT_TRUE(sheet.sizeWarningContainer()->isHidden());
    sheet.scalingSlider()->setValue(250);
    EXPECT_FALSE(sheet.sizeWarningContainer()->isHidden());
    sheet.videoCodecPopup()->setCurrentIndex(1);
    EXPECT_TRUE(sheet.sizeWarningContainer()->isHidden()) << "ProRes takes the larger size";
    // The field and the slider show one value in one unit.
    sheet.videoCodecPopup()->setCurrentIndex(0);
    sheet.bitrateAutomaticCheckbox()->setChecked(false);
    sheet.bitrateField()->setValue(5000);
    EXPECT_EQ(sheet.bitrateSlider()->value(), 5000);
    EXPECT_EQ(settings.bitsPerSecond(), 5'120'000u);
}

// Every control and the buttons lie inside the sheet with its margins kept, whatever shows: the
// size warning coming and going, and texts as long as a wordier language's.
TEST(ExportSettingsSheetView, TheSheetsSizeFollowsItsContents) {
    ExportSettings settings(Size{1920, 1080});
    QWidget window;
    window.resize(900, 700);
    window.show();
    VTLMovieExporterSheet sheet(settings, &window);
    sheet.show();
    auto* warning = static_cast<QLabel*>(sheet.sizeWarningContainer());
    const auto contentsFit = [&](const char* what) {
        // Resizing follows the layout's activation, which is posted.
        QApplication::processEvents();
        const QRect inside = sheet.rect().marginsRemoved(sheet.layout()->contentsMargins());
        for (QWidget* child : sheet.findChildren<QWidget*>()) {
            if (!child->isVisible() || child->parentWidget() != &sheet) continue;
            EXPECT_TRUE(inside.contains(child->geometry()))
                << what << ": " << child->metaObject()->className() << " at " << child->geometry().y()
                << " + " << child->geometry().height() << " in " << sheet.height();
        }
        // A wrapped text gets all the lines it needs.
        if (warning->isVisible()) {
            EXPECT_GE(warning->height(), warning->heightForWidth(warning->width())) << what;
        }
    };
    contentsFit("opened");
    sheet.scalingSlider()->setValue(250);
    ASSERT_TRUE(warning->isVisible());
    contentsFit("with the size warning");
    warning->setText(QString("A sentence of a wordier language, long enough to wrap. ").repeated(8));
    contentsFit("with a long warning");
    sheet.scalingSlider()->setValue(100);
    contentsFit("without the warning again");
}

// The real sheets, but the settings sheet and its save panel answer at once with a path.
class ChosenPathSheets : public QtExportSheets {
public:
    ChosenPathSheets(QWidget* window, std::string path)
        : QtExportSheets(window)
        , path_(std::move(path)) {}
    void showSettings(ExportSettings&, const std::string&,
                      std::function<void(std::optional<std::string>)> chosen) override {
        chosen(path_);
    }

private:
    std::string path_;
};

TEST(ExportProgressSheetView, EscapeCancelsTheExportAndLeavesNoFile) {
    const fs::path folder = fs::temp_directory_path() / ("export-cancel-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path movie = folder / "long.m4v";

    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(0, 600);
    container->addObject(shape);

    QWidget window;
    window.resize(640, 480);
    window.show();
    bool ended = false;
    {
        ExportSession session(container, std::make_unique<ChosenPathSheets>(&window, movie.string()));
        session.setEndHandler([&ended] { ended = true; });
        session.begin("long");
        ASSERT_TRUE(session.isExporting());
        VTLMovieExporterProgressSheet* sheet = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                sheet = window.findChild<VTLMovieExporterProgressSheet*>();
                return sheet && sheet->isVisible();
            },
            10000));
        // Some frames are written, then Escape.
        ASSERT_TRUE(waitFor([&] { return sheet->progressIndicator()->value() > 0; }, 60000));
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->cancelButton()->isEnabled());
        EXPECT_TRUE(waitFor([&] { return ended; }, 60000));
        EXPECT_FALSE(session.isExporting());
    }
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_TRUE(fs::is_empty(folder)) << "no partial file stays";
    EXPECT_FALSE(container->isInExport()) << "the composition can be edited again";
    fs::remove_all(folder);
}

TEST(ExportProgressSheetView, ClosedByTheWindowManagerItAsksBeforeStoppingTheExport) {
    QWidget window;
    window.resize(640, 480);
    window.show();
    int cancels = 0;
    auto* sheet = new VTLMovieExporterProgressSheet(
        60, [&cancels] { ++cancels; }, &window);
    sheet->open();
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }, 10000));
    struct Answer {
        const char* what;
        const char* button; // nullptr: Escape
        int cancels;
    };
    for (const Answer& answer : {Answer{"keep exporting", "Keep Exporting", 0}, Answer{"escape", nullptr, 0},
                                 Answer{"stop", "Stop Export", 1}}) {
        SCOPED_TRACE(answer.what);
        sheet->close();
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                question = sheet->findChild<QMessageBox*>("stopExportQuestion");
                return question && question->isVisible();
            },
            10000))
            << "the export stopped without a word";
        EXPECT_EQ(cancels, 0);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(question->windowModality(), Qt::WindowModal);
        EXPECT_EQ(QString(question->defaultButton()->text()).remove('&'), QStringLiteral("Keep Exporting"));
        if (answer.button) {
            for (QAbstractButton* button : question->buttons())
                if (QString(button->text()).remove('&') == answer.button) button->click();
        } else {
            QTest::keyClick(question, Qt::Key_Escape);
        }
        ASSERT_TRUE(waitFor([&] { return !question || !question->isVisible(); }, 10000));
        EXPECT_EQ(cancels, answer.cancels);
    }
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // Stopping: closing again asks nothing more (a question would be open at once), and the sheet
    // waits for the export's end.
    sheet->close();
    for (const QMessageBox* question : sheet->findChildren<QMessageBox*>("stopExportQuestion"))
        EXPECT_FALSE(question->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(cancels, 1);
}

TEST(ExportProgressSheetView, AtTheEndTheWindowSaysTheMovieIsWrittenAndWhere) {
    const fs::path folder = fs::temp_directory_path() / ("export-done-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path movie = folder / "short.m4v";
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(0, 1);
    container->addObject(shape);

    QWidget window;
    window.resize(640, 480);
    window.show();
    bool ended = false;
    ExportSession session(container, std::make_unique<ChosenPathSheets>(&window, movie.string()));
    session.setEndHandler([&ended] { ended = true; });
    session.begin("short");
    ASSERT_TRUE(waitFor([&] { return ended; }, 60000));
    QMessageBox* done = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            done = window.findChild<QMessageBox*>("exportDoneMessage");
            return done && done->isVisible();
        },
        10000));
    EXPECT_EQ(done->informativeText().toStdString(), movie.string());
    EXPECT_NE(done->findChild<QPushButton*>("showInFolderButton"), nullptr);
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_EQ(window.findChild<VTLMovieExporterProgressSheet*>(), nullptr) << "the progress sheet is gone";
    done->close();
    fs::remove_all(folder);
}

TEST(ExportProgressSheetView, ClosingTheWindowMidExportCancelsAndWaits) {
    const fs::path folder = fs::temp_directory_path() / ("export-close-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(0, 600);
    container->addObject(shape);
    {
        QWidget window;
        auto session = std::make_unique<ExportSession>(
            container, std::make_unique<ChosenPathSheets>(&window, (folder / "closed.m4v").string()));
        session->begin("closed");
        ASSERT_TRUE(session->isExporting());
        QTest::qWait(300);
        session.reset(); // as the window's end does
    }
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(container->isInExport());
    fs::remove_all(folder);
}

TEST(ClipboardPasteboard, PayloadsRoundTripThroughTheSystemClipboard) {
    QtPasteboard pasteboard;
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xfe, 0xff, 'b', 'p'};
    pasteboard.setData("VTLCopyPasteType", bytes);
    EXPECT_TRUE(pasteboard.hasType("VTLCopyPasteType"));
    EXPECT_EQ(pasteboard.dataForType("VTLCopyPasteType"), bytes);
    EXPECT_FALSE(pasteboard.hasType("OtherType"));
    EXPECT_FALSE(pasteboard.dataForType("OtherType"));
    // Another program's text replaces the payload.
    QApplication::clipboard()->setText("plain text");
    EXPECT_FALSE(pasteboard.hasType("VTLCopyPasteType"));
    EXPECT_FALSE(pasteboard.dataForType("VTLCopyPasteType"));
}

} // namespace
} // namespace vtl
