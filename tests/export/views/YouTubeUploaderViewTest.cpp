// The upload sheet as the user sees it, against the fake video service: the pages in order with
// the forward button of each state, sign-in and sign-out, a failed export that sends nothing, Retry
// after a failed upload, and closing the window mid-upload.

#include "export/YouTubeUploaderDelegate.h"
#include "export/upload/VideoServiceClient.h"
#include "export/upload/VideoServiceRegistration.h"
#include "export/views/YouTubeUploader.h"
#include "export_upload/support/FakeVideoService.h"
#include "support/ProcessEventsUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vtl {
namespace {

namespace fs = std::filesystem;
using test::FakeVideoService;

// A bound, not a wait: the upload's requests go through a local server, slow on a loaded machine.
// An upload through the fake service takes its time on a loaded machine.
constexpr int uploadWaitMs = 60000;

// Stands for the document: "exports" a movie of a given size into the scratch folder.
class MovieMaker : public YouTubeUploaderDelegate {
public:
    // The maker is moved into the uploader and goes with it, so what the tests read afterwards
    // sits in this record, which the fixture shares. A test can still check the path and the
    // counts once the uploader is deleted.
    struct Record {
        int exports = 0;
        int cancels = 0;
        fs::path path;
    };
    MovieMaker(fs::path folder, qint64 bytes, std::shared_ptr<Record> record, std::string failure = {})
        : folder_(std::move(folder))
        , bytes_(bytes)
        , record_(std::move(record))
        , failure_(std::move(failure)) {}
    std::vector<std::shared_ptr<VistrelLanguage>> availableLanguages() const override { return {}; }
    double movieLengthSeconds() const override { return 10; }
    Status generateVideo(const std::shared_ptr<VistrelLanguage>&, std::function<void(double)> progress,
                         std::function<void(Result<std::string>)> done) override {
        ++record_->exports;
        record_->path = folder_ / "upload.m4v";
        // A delay of zero still waits for the next pass of the event loop, so generateVideo
        // returns before progress or done is called. The tests count on this gap to find the sheet
        // in its exporting state right after the click.
        QTimer::singleShot(0, &context_, [this, progress, done] {
            progress(5);
            // A failing maker returns here, before the file is opened, so no movie is ever written
            // for it.
            if (!failure_.empty()) {
                done(Result<std::string>(fail(failure_)));
                return;
            }
            QFile file(QString::fromStdString(record_->path.string()));
            // The movie is just bytes_ copies of one letter. The tests compare sizes, so 100000
            // asked for here must be 100000 in the fake service at the end.
            if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(bytes_, 'v'));
            file.close();
            done(record_->path.string());
        });
        return {};
    }
    void cancelExport() override { ++record_->cancels; }
    // The error_code overload doesn't throw, and removing a file that is already gone is no error
    // for it, so a second call does no harm.
    void removeVideo() override {
        std::error_code ignored;
        fs::remove(record_->path, ignored);
    }

private:
    // The export's end is posted: it never reaches a maker that has gone.
    QObject context_;
    fs::path folder_;
    qint64 bytes_;
    std::shared_ptr<Record> record_;
    std::string failure_;
};

class YouTubeUploaderView : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that isn't listening.
    void SetUp() override {
        ASSERT_TRUE(service.listening());
        // The process id keeps test programs running side by side out of each other's folder.
        // Clearing the folder first removes what an earlier process with the same id may have
        // left.
        folder = fs::temp_directory_path() / ("vistrel-uploader-view-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Only the path is set here. Neither the file nor its config folder is created, so a test
        // that passes signedIn as false starts with no stored sign-in.
        keychainPath = folder / "config" / "Vistrel.keychain";
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    // The window goes first because it is the uploader's parent and takes the uploader with it.
    // The short wait lets the event loop finish what was posted before the folder is deleted. A
    // test that has already reset the window passes through here unharmed.
    void TearDown() override {
        window.reset();
        QTest::qWait(10);
        fs::remove_all(folder);
    }

    // The window owns the returned uploader, so callers must not delete it. They keep it in a
    // QPointer, which turns null when the sheet deletes itself or the window goes.
    YouTubeUploader* makeUploader(qint64 movieBytes, bool signedIn, std::string exportFailure = {}) {
        if (signedIn) {
            // The sign-in has to be on disk before the client and the login panel are set up,
            // since the tests expect the sheet to be signed in as soon as this method returns.
            EXPECT_TRUE(keychain::save(keychainPath, {"refresh-1", "", 0, "maker@example.org"}).ok());
        }
        Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::underBase(QUrl(service.baseUrl()));
        auto client = std::make_unique<VideoServiceClient>(
            *endpoints, VideoServiceRegistration{"client-7", ""}, keychainPath);
        // Delays of one millisecond keep the waits between attempts from slowing the tests that
        // make requests fail.
        client->setRetryDelaysMs({1, 1});
        // In place of a browser, the callback notes each address in opened. It captures the
        // fixture, which outlives the uploader because TearDown resets the window.
        auto* uploader = new YouTubeUploader(
            std::make_unique<MovieMaker>(folder, movieBytes, record, std::move(exportFailure)),
            std::move(client), [this](const QUrl& url) { opened.push_back(url); }, window.get());
        uploader->setDocumentName("Tour");
        uploader->showLoginPanel();
        return uploader;
    }

    // As the tests below use them, the indexes are 0 for sign-in, 1 for the details, 2 for the
    // export, 3 for the upload and 4 for the end.
    static int page(YouTubeUploader* uploader) { return uploader->contentTabView()->currentIndex(); }

    // Fills just what the sheet still lacks, since makeUploader has already given the title
    // through the document name. The tags are typed key by key, so the field reacts as it does to
    // a user. The space after the comma is deliberate: the tests expect "a, b" to reach the
    // service as "a" and " b".
    void fillDetails(YouTubeUploader* uploader) {
        QTest::keyClicks(uploader->uploadTagsTextField(), "a, b");
        uploader->uploadAgreeCopyrightedMaterialsButton()->setChecked(true);
    }

    FakeVideoService service;
    fs::path folder;
    fs::path keychainPath;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<MovieMaker::Record> record = std::make_shared<MovieMaker::Record>();
    std::vector<QUrl> opened;
};

TEST_F(YouTubeUploaderView, ThePagesInOrderWithTheForwardButtonOfEachState) {
    QPointer<YouTubeUploader> uploader = makeUploader(100000, true);
    EXPECT_TRUE(uploader->isVisible());
    EXPECT_EQ(page(uploader), 0);
    EXPECT_EQ(uploader->currentState(), YouTubeUploaderState::SignedIn);
    EXPECT_TRUE(uploader->currentlyLoggedInAsField()->text().contains("maker@example.org"));
    EXPECT_TRUE(uploader->uploadButton()->isEnabled());
    EXPECT_TRUE(service.requests.empty()) << "nothing goes out before the forward button";
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    EXPECT_EQ(page(uploader), 1);
    EXPECT_EQ(uploader->currentState(), YouTubeUploaderState::Details);
    // MovieMaker offers no languages, so there is nothing to choose. isVisibleTo asks about
    // visibility within the sheet, whatever the state of the window around it.
    EXPECT_FALSE(uploader->languageChoicePopupButton()->isVisibleTo(uploader));
    // The categories are fetched from the service, so they appear some time after the page does.
    ASSERT_TRUE(test::processEventsUntil([&] { return uploader->uploadCategoryPopupButton()->count() == 3; },
                                         uploadWaitMs));
    EXPECT_EQ(uploader->uploadCategoryPopupButton()->currentData().toString(), "1");
    // The title came from the document; the tags and the rights are missing.
    EXPECT_FALSE(uploader->uploadButton()->isEnabled());
    EXPECT_FALSE(uploader->titleWarningImageView()->isVisibleTo(uploader));
    EXPECT_TRUE(uploader->tagsWarningImageView()->isVisibleTo(uploader));
    EXPECT_TRUE(uploader->rightsAgreedWarningImageView()->isVisibleTo(uploader));
    fillDetails(uploader);
    EXPECT_FALSE(uploader->tagsWarningImageView()->isVisibleTo(uploader));
    // Two characters are too few for a title and the four of "Tour" are enough. The tags and the
    // rights are in order by now, so the title alone holds the button back.
    uploader->uploadTitleTextField()->setText("To");
    EXPECT_FALSE(uploader->uploadButton()->isEnabled());
    EXPECT_TRUE(uploader->titleWarningImageView()->isVisibleTo(uploader));
    uploader->uploadTitleTextField()->setText("Tour");
    // Index 1 of the access popup is what arrives at the service as "unlisted" below.
    uploader->uploadAccessPopup()->setCurrentIndex(1);
    ASSERT_TRUE(uploader->uploadButton()->isEnabled());
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    EXPECT_EQ(page(uploader), 2);
    // The export's end is only posted so far, so the button can be seen disabled before any
    // progress is made.
    EXPECT_FALSE(uploader->uploadButton()->isEnabled());
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return uploader->currentState() == YouTubeUploaderState::Done; }, uploadWaitMs));
    EXPECT_EQ(page(uploader), 4);
    EXPECT_TRUE(uploader->uploadButton()->isEnabled());
    EXPECT_FALSE(uploader->uploadCancelButton()->isEnabled());
    EXPECT_EQ(service.movie.size(), 100000);
    EXPECT_EQ(service.metadata["snippet"].toObject()["tags"].toArray(), (QJsonArray{"a", " b"}));
    EXPECT_EQ(service.metadata["status"].toObject()["privacyStatus"].toString(), "unlisted");
    EXPECT_FALSE(fs::exists(record->path)) << "the temporary movie goes once the service has it";
    ASSERT_TRUE(uploader->openInBrowserButton()->isVisibleTo(uploader));
    QTest::mouseClick(uploader->openInBrowserButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), service.baseUrl() + "/watch?v=fakeVideo01");
    // On the last page the forward button closes the sheet. The deletion may come later, hence the
    // wait for the QPointer to turn null.
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    EXPECT_TRUE(test::processEventsUntil([&] { return uploader.isNull(); }, uploadWaitMs));
}

TEST_F(YouTubeUploaderView, SignInThroughTheBrowserAndSignOut) {
    QPointer<YouTubeUploader> uploader = makeUploader(1000, false);
    EXPECT_EQ(uploader->currentState(), YouTubeUploaderState::NotSignedIn);
    EXPECT_FALSE(uploader->uploadButton()->isEnabled());
    // While nobody is signed in, the logout button starts the sign-in; the same button signs out
    // further down.
    QTest::mouseClick(uploader->logoutButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    QNetworkAccessManager browser;
    QNetworkRequest request(opened[0]);
    // Redirects are followed so that the request travels on by itself, as it would in a real
    // browser. The test waits for the sheet's state and not for the reply, because the sign-in
    // ends in the client.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return uploader->currentState() == YouTubeUploaderState::SignedIn; }, uploadWaitMs));
    reply->deleteLater();
    EXPECT_TRUE(uploader->currentlyLoggedInAsField()->text().contains("maker@example.org"));
    EXPECT_TRUE(uploader->uploadButton()->isEnabled());
    EXPECT_TRUE(fs::exists(keychainPath));
    QTest::mouseClick(uploader->logoutButton(), Qt::LeftButton);
    EXPECT_EQ(uploader->currentState(), YouTubeUploaderState::NotSignedIn);
    EXPECT_FALSE(uploader->uploadButton()->isEnabled());
    EXPECT_FALSE(fs::exists(keychainPath));
}

TEST_F(YouTubeUploaderView, AFailedExportShowsItsReasonAndSendsNothing) {
    QPointer<YouTubeUploader> uploader = makeUploader(1000, true, "The disk is full.");
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    fillDetails(uploader);
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return uploader->exportFailureField()->isVisibleTo(uploader); }, uploadWaitMs));
    EXPECT_EQ(uploader->exportFailureField()->text(), "The disk is full.");
    EXPECT_EQ(page(uploader), 2);
    // No upload session was opened, which shows that the export must succeed before the sending
    // starts.
    EXPECT_EQ(service.sessionsStarted, 0);
    EXPECT_TRUE(uploader->uploadCancelButton()->isEnabled());
    QTest::mouseClick(uploader->uploadCancelButton(), Qt::LeftButton);
    EXPECT_TRUE(test::processEventsUntil([&] { return uploader.isNull(); }, uploadWaitMs));
}

TEST_F(YouTubeUploaderView, RetryAfterAFailedUploadGoesOnFromWhatTheServiceHolds) {
    // One chunk and 5000 bytes more, so the movie can't fit into a single chunk.
    QPointer<YouTubeUploader> uploader = makeUploader(VideoServiceClient::chunkBytes + 5000, true);
    service.faults.dropAfterBytes = 70000;
    // The count is far above the two retry delays set in makeUploader, so the client gives up and
    // Retry appears.
    service.faults.unavailable = 100;
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    fillDetails(uploader);
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return uploader->retryButton()->isVisibleTo(uploader); },
                                         uploadWaitMs));
    EXPECT_EQ(page(uploader), 3);
    EXPECT_TRUE(uploader->failureField()->isVisibleTo(uploader));
    EXPECT_FALSE(uploader->failureField()->text().isEmpty());
    EXPECT_TRUE(uploader->uploadCancelButton()->isEnabled());
    // The faults must be cleared before the click, or the new attempt would meet them again.
    service.faults = {};
    QTest::mouseClick(uploader->retryButton(), Qt::LeftButton);
    EXPECT_FALSE(uploader->retryButton()->isVisibleTo(uploader));
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return uploader->currentState() == YouTubeUploaderState::Done; }, uploadWaitMs));
    // Still one session: Retry continued the first and didn't open another. The exact size below
    // shows that no part was lost or sent twice.
    EXPECT_EQ(service.sessionsStarted, 1);
    EXPECT_EQ(service.movie.size(), VideoServiceClient::chunkBytes + 5000);
}

TEST_F(YouTubeUploaderView, ClosingTheWindowMidUploadStopsItAndLeavesNoMovie) {
    QPointer<YouTubeUploader> uploader = makeUploader(VideoServiceClient::chunkBytes * 4, true);
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    fillDetails(uploader);
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    // Waits for more than 1048576 bytes, so the window closes while the upload is under way. The
    // movie has four chunks to leave enough still unsent.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.bodyBytesReceived > (qint64(1) << 20); },
                                         uploadWaitMs));
    // Without this check the later one, that the movie is gone, would also pass if it had never
    // been written.
    ASSERT_TRUE(fs::exists(record->path));
    // Deleting the parent deletes the uploader at once, so the QPointer is null on the next line
    // without a wait.
    window.reset();
    EXPECT_TRUE(uploader.isNull());
    // What the sockets held already may still arrive; then nothing more.
    QTest::qWait(300);
    const qint64 received = service.bodyBytesReceived;
    QTest::qWait(300);
    EXPECT_EQ(service.bodyBytesReceived, received);
    EXPECT_FALSE(fs::exists(record->path));
    EXPECT_TRUE(service.movie.isEmpty());
}

TEST_F(YouTubeUploaderView, EscapeDuringTheExportCancelsIt) {
    // The failure text would show only if the export came to its end, which the cancel must
    // prevent.
    QPointer<YouTubeUploader> uploader = makeUploader(1000, true, "never reached");
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    fillDetails(uploader);
    QTest::mouseClick(uploader->uploadButton(), Qt::LeftButton);
    // There is no wait between the click and the key, so the posted end of the export hasn't run
    // and Escape meets a running export.
    ASSERT_EQ(uploader->currentState(), YouTubeUploaderState::Exporting);
    QTest::keyClick(uploader, Qt::Key_Escape);
    EXPECT_EQ(record->cancels, 1);
    EXPECT_TRUE(test::processEventsUntil([&] { return uploader.isNull(); }, uploadWaitMs));
}

} // namespace
} // namespace vtl
