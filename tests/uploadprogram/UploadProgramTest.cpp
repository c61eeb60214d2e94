// `vistrel PACKAGE` end to end against the fake video service: the File menu's Export To > Video
// Service opens the upload sheet; Space signs in (the test plays the browser with a GET on the
// address the program opened); the details are typed; the upload runs; the fake then holds an
// H.264 movie of the canvas size at 60 frames per second with the typed details, the done page's
// Return closes the sheet, and the temporary folder is empty.
#include "capture/PrivateXServer.h"
#include "export_upload/support/FakeVideoService.h"
#include "ipc/PrivateSessionBus.h"
#include "platform/ipc/BusConnection.h"
#include "platform/ipc/VistrelBusNames.h"
#include "support/ProgramProbes.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

class UploadProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (!vtl::testing::startPrivateSessionBus(error)) GTEST_SKIP() << error;
        if (!vtl::testing::startPrivateXServer(error)) GTEST_SKIP() << error;
        if (!test::runQuietly("command -v xdotool")) GTEST_SKIP() << "xdotool is missing";
        if (!test::runQuietly("command -v ffprobe")) GTEST_SKIP() << "ffprobe is missing";
        vtl::testing::ensureApplication();
        bus = &BusConnection::session();
        home = fs::temp_directory_path() / ("vistrel-upload-program-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "tmp");
        runtime = home / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        service = std::make_unique<test::FakeVideoService>();
        ASSERT_TRUE(service->listening());
    }

    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->terminate();
            if (!program->waitForFinished(20000)) program->kill();
        }
        if (bus) processEventsUntil([&] { return !bus->hasOwner(kMainApplicationServiceName); }, 20);
        service.reset();
        std::error_code error;
        fs::remove_all(home, error);
    }

    // The browser the program opens only notes the address; the test then plays it.
    fs::path writeBrowser() {
        const fs::path script = home / "browser.sh";
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << (home / "opened.txt").string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        return script;
    }

    void launch(const QStringList& arguments) {
        const QString browser = QString::fromStdString(writeBrowser().string());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home / ".local/share").string()));
        env.insert("XDG_CACHE_HOME", QString::fromStdString((home / ".cache").string()));
        env.insert("TMPDIR", QString::fromStdString((home / "tmp").string()));
        // The toolkit's runtime folder would otherwise land in the temporary folder.
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("DEFAULT_BROWSER", browser);
        env.insert("BROWSER", browser);
        env.insert("VISTREL_VIDEO_SERVICE_BASE_URL", service->baseUrl());
        env.insert("VISTREL_VIDEO_SERVICE_CLIENT_ID", "123456789-e2e");
        env.insert("VISTREL_VIDEO_SERVICE_CLIENT_SECRET", "e2e-secret");
        env.remove("QT_QPA_PLATFORM");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardErrorFile(QString::fromStdString(log().string()));
        program->setStandardOutputFile(QProcess::nullDevice());
        program->start(VISTREL_APP_PATH, arguments);
        ASSERT_TRUE(program->waitForStarted(10000));
    }

    fs::path log() const { return home / "program.log"; }
    bool windowShown(const std::string& title) {
        return test::runQuietly("xdotool search --onlyvisible --name '^" + title + "$'");
    }
    void keys(const std::string& sequence) {
        ASSERT_TRUE(test::runQuietly("xdotool key --delay 80 " + sequence));
        processEventsFor(0.5);
    }
    void type(const std::string& text) {
        ASSERT_TRUE(test::runQuietly("xdotool type --delay 40 '" + text + "'"));
        processEventsFor(0.3);
    }

    BusConnection* bus = nullptr;
    fs::path home;
    fs::path runtime;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<test::FakeVideoService> service;
};

TEST_F(UploadProgramTest, TheExportMenuSignsInAndUploadsTheComposition) {
    const fs::path recording = home / "tour.vistrelRecord";
    const fs::path package = home / "Tour.vistrelcomposition";
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                                 "' --seconds 1 --fps 30 --size 320x240"));
    ASSERT_TRUE(test::runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() +
                                 "' --save '" + package.string() + "'"));
    fs::remove_all(recording);
    ASSERT_NO_FATAL_FAILURE(launch({QString::fromStdString(package.string())}));
    ASSERT_TRUE(processEventsUntil([&] { return windowShown("Tour"); }, 60)) << test::fileText(log());
    processEventsFor(1.5);
    EXPECT_TRUE(service->requests.empty()) << "nothing goes to the service before the user asks";

    // File > Export To > Video Service…
    std::string window = test::commandOutput("xdotool search --onlyvisible --name '^Tour$' | head -1");
    window.erase(window.find_last_not_of("\r\n ") + 1);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(test::runQuietly("xdotool windowactivate --sync " + window));
    ASSERT_TRUE(test::runQuietly("xdotool mousemove --window " + window + " 22 10 click 1"));
    processEventsFor(0.8);
    // The program's menu comes first: Right moves to File, whose last item is Export To.
    keys("Right Up Right Down Return");
    ASSERT_TRUE(processEventsUntil([&] { return windowShown("Upload to the Video Service"); }, 30))
        << test::fileText(log());
    processEventsFor(0.8);

    // Sign-in: the program opens the browser; the "browser" follows the page's redirect back.
    keys("space");
    const fs::path opened = home / "opened.txt";
    ASSERT_TRUE(processEventsUntil([&] { return !test::fileText(opened).empty(); }, 30))
        << test::fileText(log());
    std::string address = test::fileText(opened);
    address.erase(address.find_last_not_of("\r\n") + 1);
    QNetworkAccessManager browser;
    QNetworkRequest request{QUrl(QString::fromStdString(address))};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = browser.get(request);
    const fs::path keychainFile = home / ".config" / "com.morlunesoftware.vistrel3" / "Vistrel.keychain";
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(keychainFile); }, 30)) << test::fileText(log());
    reply->deleteLater();
    EXPECT_TRUE(service->pkceVerified);
    processEventsFor(0.5);

    // The details, then the upload.
    keys("Return");
    keys("ctrl+a");
    type("Uploaded Tour");
    keys("Tab");
    type("Made in a test");
    keys("Tab");
    type("demo, test");
    keys("Tab Tab Tab space");
    keys("Return");
    ASSERT_TRUE(processEventsUntil([&] { return !service->movie.isEmpty(); }, 240)) << test::fileText(log());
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
    ASSERT_TRUE(windowShown("Upload to the Video Service"));
    keys("Return");
    EXPECT_TRUE(processEventsUntil([&] { return !windowShown("Upload to the Video Service"); }, 20));
    EXPECT_TRUE(windowShown("Tour")) << "the composition window stays";
}

} // namespace
