// `vistrel PACKAGE` end to end against the fake video service: the File menu's Export To > Video
// Service opens the upload sheet; Space signs in (the test plays the browser with a GET on the
// address the program opened); the details are typed; the upload runs; the fake then holds an
// H.264 movie of the canvas size at 60 frames per second with the typed details, the done page's
// Return closes the sheet, and the temporary folder is empty.
#include "export_upload/support/FakeVideoService.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

class UploadProgramTest : public test::ProgramSession {
protected:
    UploadProgramTest()
        : ProgramSession({"ffprobe"}) {}

    void SetUp() override {
        ProgramSession::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(home / "tmp");
        runtime = home / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        service = std::make_unique<test::FakeVideoService>();
        ASSERT_TRUE(service->listening());
    }

    void TearDown() override {
        ProgramSession::TearDown();
        service.reset();
    }

    // The browser the program opens only notes the address; the test then plays it.
    fs::path writeBrowser() {
        const fs::path script = home / "browser.sh";
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << (home / "opened.txt").string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    void prepareEnvironment(QProcessEnvironment& env) override {
        const QString browser = QString::fromStdString(writeBrowser().string());
        env.insert("TMPDIR", QString::fromStdString((home / "tmp").string()));
        // The toolkit's runtime folder would otherwise land in the temporary folder.
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("DEFAULT_BROWSER", browser);
        env.insert("BROWSER", browser);
        env.insert("VISTREL_VIDEO_SERVICE_BASE_URL", service->baseUrl());
        env.insert("VISTREL_VIDEO_SERVICE_CLIENT_ID", "123456789-e2e");
        env.insert("VISTREL_VIDEO_SERVICE_CLIENT_SECRET", "e2e-secret");
    }

    void type(const std::string& text) {
        ASSERT_TRUE(test::runXdotool("type --delay 40 '" + text + "'"));
        processEventsFor(0.3);
    }

    fs::path runtime;
    std::unique_ptr<test::FakeVideoService> service;
};

TEST_F(UploadProgramTest, TheExportMenuSignsInAndUploadsTheComposition) {
    const fs::path recording = home / "tour.vistrelRecord";
    const fs::path package = home / "Tour.vistrelcomposition";
    ASSERT_TRUE(test::makeSyntheticRecording(recording, 1, 30, "320x240"));
    ASSERT_TRUE(test::makeComposition(recording, package));
    fs::remove_all(recording);
    ASSERT_NO_FATAL_FAILURE(launch(package, home / "program.log"));
    ASSERT_TRUE(waitForWindow("Tour", 60)) << test::fileText(log);
    processEventsFor(1.5);
    EXPECT_TRUE(service->requests.empty()) << "nothing goes to the service before the user asks";

    // File > Export To > Video Service…
    window = test::shownWindowId("Tour");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(test::runXdotool("windowactivate --sync " + window));
    ASSERT_TRUE(test::runXdotool(test::pointerTo(window, QPoint(22, 10)) + " click 1"));
    // The keys go to the menu once it is open.
    ASSERT_TRUE(waitForPopup()) << "the click opened no menu\n" << test::fileText(log);
    // The program's menu comes first: Right moves to File, whose last item is Export To.
    pressKeys("Right Up Right Down Return");
    ASSERT_TRUE(activateWhenShown("Upload to the Video Service", 30)) << test::fileText(log);

    // Sign-in: the program opens the browser; the "browser" follows the page's redirect back.
    pressKeys("space");
    const fs::path opened = home / "opened.txt";
    ASSERT_TRUE(processEventsUntil([&] { return !test::fileText(opened).empty(); }, 30))
        << test::fileText(log);
    std::string address = test::fileText(opened);
    address.erase(address.find_last_not_of("\r\n") + 1);
    QNetworkAccessManager browser;
    QNetworkRequest request{QUrl(QString::fromStdString(address))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    const fs::path keychainFile = home / ".config" / "com.morlunesoftware.vistrel3" / "Vistrel.keychain";
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(keychainFile); }, 30)) << test::fileText(log);
    reply->deleteLater();
    EXPECT_TRUE(service->pkceVerified);
    processEventsFor(0.5);

    // The details, then the upload. The details page asks the service for its categories as it
    // shows: typed before, the fields would not be there to take the keys.
    pressKeys("Return");
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return std::any_of(
                service->requests.begin(), service->requests.end(),
                [](const test::FakeVideoServiceRequest& r) { return r.path == "/api/videoCategories"; });
        },
        30))
        << "no details page\n"
        << test::fileText(log);
    pressKeys("ctrl+a");
    type("Uploaded Tour");
    pressKeys("Tab");
    type("Made in a test");
    pressKeys("Tab");
    type("demo, test");
    pressKeys("Tab Tab Tab space");
    pressKeys("Return");
    ASSERT_TRUE(processEventsUntil([&] { return !service->movie.isEmpty(); }, 240)) << test::fileText(log);
    const QJsonObject snippet = service->metadata.value("snippet").toObject();
    EXPECT_EQ(snippet.value("title").toString(), "Uploaded Tour");
    EXPECT_EQ(snippet.value("description").toString(), "Made in a test");
    EXPECT_EQ(snippet.value("tags").toArray(), (QJsonArray{"demo", " test"}));
    EXPECT_EQ(snippet.value("categoryId").toString(), "1");
    EXPECT_EQ(service->metadata.value("status").toObject().value("privacyStatus").toString(), "public");
    const fs::path movie = home / "uploaded.m4v";
    std::ofstream(movie, std::ios::binary).write(service->movie.constData(), service->movie.size());
    const std::string streams =
        test::commandOutput("ffprobe -v error -select_streams v -show_entries "
                            "stream=codec_name,width,height,r_frame_rate -of compact '" +
                            movie.string() + "'");
    EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=320|height=240"), std::string::npos) << streams;
    EXPECT_NE(streams.find("r_frame_rate=60/1"), std::string::npos) << streams;

    EXPECT_TRUE(processEventsUntil([&] { return fs::is_empty(home / "tmp"); }, 10))
        << "the temporary movie is removed once the service has it";
    // The done page: Return closes the sheet.
    processEventsFor(0.5);
    ASSERT_TRUE(test::windowShown("Upload to the Video Service"));
    pressKeys("Return");
    EXPECT_TRUE(processEventsUntil([&] { return !test::windowShown("Upload to the Video Service"); }, 20));
    EXPECT_TRUE(test::windowShown("Tour")) << "the composition window stays";
}

} // namespace
