// The export sheets as the user sees them: which controls the codec and the automatic bit rate
// enable, the size shown, the progress sheet asking before any stop (and Return stopping nothing),
// a stopped export leaving no file, a stop asked for by a close closing the window after it, the
// message at the end closing on Escape, and payloads passing through the system clipboard.

#include "export/ExportSession.h"
#include "export/views/QtExportSheets.h"
#include "export/views/VTLMovieExporterProgressSheet.h"
#include "export/views/VTLMovieExporterSheet.h"
#include "objects/CompositionShapeObject.h"
#include "platform/ui/QtPasteboard.h"
#include "support/ProcessEventsUntil.h"
#include "support/TimeMoveKeyForTests.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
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

// The stop question over the sheet once it shows; none when the sheet went without asking.
QMessageBox* stopQuestionOver(QWidget* shownSheet) {
    QPointer<QWidget> sheet = shownSheet;
    QPointer<QMessageBox> question;
    test::processEventsUntil(
        [&] {
            if (sheet) question = sheet->findChild<QMessageBox*>("stopExportQuestion");
            return !sheet || (question && question->isVisible());
        },
        30000);
    return question && question->isVisible() ? question.data() : nullptr;
}

void clickButton(QMessageBox* question, const QString& title) {
    for (QAbstractButton* button : question->buttons())
        if (QString(button->text()).remove('&') == title) button->click();
}

// A window that counts the closes asked of it.
class ClosesCounted : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// A composition of ten minutes exported to `folder` from `window`: runs the session until the
// sheet has shown some frames written; `stop` then stops it from the sheet. The session has ended
// when it returns.
void exportAndStop(const fs::path& movie, QWidget& window,
                   const std::function<void(VTLMovieExporterProgressSheet*)>& stop,
                   std::shared_ptr<CompositionObjectsContainer>& container) {
    container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 600);
    container->addObject(shape);
    bool ended = false;
    ExportSession session(container, std::make_unique<ChosenPathSheets>(&window, movie.string()));
    session.setEndHandler([&ended] { ended = true; });
    session.begin("long");
    ASSERT_TRUE(session.isExporting());
    VTLMovieExporterProgressSheet* sheet = nullptr;
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            sheet = window.findChild<VTLMovieExporterProgressSheet*>();
            return sheet && sheet->isVisible();
        },
        10000));
    ASSERT_TRUE(test::processEventsUntil([&] { return sheet->progressIndicator()->value() > 0; }, 60000));
    stop(sheet);
    EXPECT_TRUE(test::processEventsUntil([&] { return ended; }, 60000));
    EXPECT_FALSE(session.isExporting());
}

// Escape asks; Stop Export stops, leaves no file, and keeps the window (the user did not close it).
// Stopped by the sheet's close, the window's close goes on once the export has stopped.
TEST(ExportProgressSheetView, AStoppedExportLeavesNoFileAndAStoppingCloseClosesTheWindow) {
    const fs::path folder = fs::temp_directory_path() / ("export-cancel-" + std::to_string(::getpid()));
    struct Case {
        const char* what;
        bool byClose;
    };
    for (const Case& c : {Case{"escape", false}, Case{"the sheet's close", true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path movie = folder / "long.m4v";
        ClosesCounted window;
        window.resize(640, 480);
        window.show();
        std::shared_ptr<CompositionObjectsContainer> container;
        exportAndStop(
            movie, window,
            [&](VTLMovieExporterProgressSheet* sheet) {
                if (c.byClose)
                    sheet->close();
                else
                    QTest::keyClick(sheet, Qt::Key_Escape);
                QMessageBox* question = stopQuestionOver(sheet);
                ASSERT_NE(question, nullptr) << "the export stopped without a word";
                EXPECT_TRUE(sheet->cancelButton()->isEnabled());
                clickButton(question, "Stop Export");
                EXPECT_FALSE(sheet->cancelButton()->isEnabled());
            },
            container);
        // The close, when there is one, was posted before the session ended.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.closes, c.byClose ? 1 : 0);
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_TRUE(fs::is_empty(folder)) << "no partial file stays";
        EXPECT_FALSE(container->isInExport()) << "the composition can be edited again";
    }
    fs::remove_all(folder);
}

// Return stops nothing; the Cancel button, Escape and the window manager's close each ask, and only
// Stop Export stops.
TEST(ExportProgressSheetView, ReturnNeverStopsTheExportAndEveryOtherWayAsksFirst) {
    enum class Way { Close, Escape, CancelButton };
    struct Case {
        const char* what;
        Way way;
    };
    for (const Case& c : {Case{"the window manager's close", Way::Close}, Case{"escape", Way::Escape},
                          Case{"the cancel button", Way::CancelButton}}) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(640, 480);
        window.show();
        int cancels = 0;
        auto* sheet = new VTLMovieExporterProgressSheet(
            60, [&cancels] { ++cancels; }, &window);
        sheet->open();
        ASSERT_TRUE(test::processEventsUntil([&] { return sheet->isVisible(); }, 30000));
        QTest::keyClick(sheet, Qt::Key_Return);
        QTest::keyClick(sheet->cancelButton(), Qt::Key_Return);
        QTest::keyClick(sheet, Qt::Key_Enter);
        EXPECT_EQ(sheet->findChild<QMessageBox*>("stopExportQuestion"), nullptr) << "Return asked";
        EXPECT_EQ(cancels, 0) << "Return stopped the export";
        EXPECT_TRUE(sheet->isVisible());

        const auto ask = [&] {
            switch (c.way) {
            case Way::Close:
                sheet->close();
                break;
            case Way::Escape:
                QTest::keyClick(sheet, Qt::Key_Escape);
                break;
            case Way::CancelButton:
                sheet->cancelButton()->click();
                break;
            }
            return stopQuestionOver(sheet);
        };
        // Keep Exporting, and Escape in the question, keep it; Stop Export stops it.
        for (const char* answer : {"Keep Exporting", "", "Stop Export"}) {
            SCOPED_TRACE(answer);
            QMessageBox* question = ask();
            ASSERT_NE(question, nullptr) << "the export stopped without a word";
            EXPECT_EQ(cancels, 0);
            EXPECT_TRUE(sheet->isVisible());
            EXPECT_EQ(question->windowModality(), Qt::WindowModal);
            EXPECT_EQ(QString(question->defaultButton()->text()).remove('&'),
                      QStringLiteral("Keep Exporting"));
            if (*answer)
                clickButton(question, answer);
            else
                QTest::keyClick(question, Qt::Key_Escape);
            ASSERT_TRUE(test::processEventsUntil([&] { return !question || !question->isVisible(); }, 30000));
        }
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(sheet->cancelButton()->isEnabled());
        EXPECT_EQ(sheet->stoppedToClose(), c.way == Way::Close);
        // Stopping: asked again, nothing more is asked (a question would be open at once), and the
        // sheet waits for the export's end.
        sheet->close();
        QTest::keyClick(sheet, Qt::Key_Escape);
        for (const QMessageBox* question : sheet->findChildren<QMessageBox*>("stopExportQuestion"))
            EXPECT_FALSE(question->isVisible());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(cancels, 1);
    }
}

TEST(ExportProgressSheetView, AtTheEndTheWindowSaysTheMovieIsWrittenAndWhere) {
    const fs::path folder = fs::temp_directory_path() / ("export-done-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path movie = folder / "short.m4v";
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 1);
    container->addObject(shape);

    QWidget window;
    window.resize(640, 480);
    window.show();
    bool ended = false;
    ExportSession session(container, std::make_unique<ChosenPathSheets>(&window, movie.string()));
    session.setEndHandler([&ended] { ended = true; });
    session.begin("short");
    ASSERT_TRUE(test::processEventsUntil([&] { return ended; }, 60000));
    QMessageBox* done = nullptr;
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            done = window.findChild<QMessageBox*>("exportDoneMessage");
            return done && done->isVisible();
        },
        10000));
    EXPECT_EQ(done->informativeText().toStdString(), movie.string());
    EXPECT_NE(done->findChild<QPushButton*>("showInFolderButton"), nullptr);
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_EQ(window.findChild<VTLMovieExporterProgressSheet*>(), nullptr) << "the progress sheet is gone";
    // Escape closes it as OK does.
    QTest::keyClick(done, Qt::Key_Escape);
    EXPECT_TRUE(test::processEventsUntil([&] { return !done->isVisible(); }, 10000))
        << "Escape left the window's message";
    fs::remove_all(folder);
}

TEST(ExportProgressSheetView, ClosingTheWindowMidExportCancelsAndWaits) {
    const fs::path folder = fs::temp_directory_path() / ("export-close-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto container = std::make_shared<CompositionObjectsContainer>();
    container->setCanvasSize({320, 180});
    auto shape = makeModelObject<CompositionShapeObject>(container.get(), 0);
    shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 600);
    container->addObject(shape);
    {
        double exported = 0;
        QWidget window;
        auto session = std::make_unique<ExportSession>(
            container, std::make_unique<ChosenPathSheets>(&window, (folder / "closed.m4v").string()));
        session->setExportProgressHandler([&](double fraction, bool) { exported = fraction; });
        session->begin("closed");
        ASSERT_TRUE(session->isExporting());
        // Closed once frames are being written.
        ASSERT_TRUE(test::processEventsUntil([&] { return exported > 0; }, 60000));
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
