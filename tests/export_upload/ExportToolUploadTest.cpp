// vistrel-export's video-service commands against the fake service: --sign-in prints the address
// to open and, once the browser comes back, who is signed in; --upload exports the composition,
// sends it and prints the video id, leaving nothing in the temporary folder; --sign-out forgets.
#include "UploadTestSupport.h"
#include "support/FakeVideoService.h"
#include "support/ProcessEventsUntil.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace vtl::test;
namespace fs = std::filesystem;

namespace {

#if defined(VISTREL_EXPORT_TOOL) && defined(VISTREL_DOCUMENT_TOOL) &&                                        \
    defined(VISTREL_SYNTHETIC_RECORDING_TOOL)

// The tool runs as a separate process while the fake service lives in this one. The test must
// therefore keep its own event loop turning whenever the tool needs an answer.
class ExportToolUpload : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listening());
        folder = scratchFolder("tool");
        fs::create_directories(folder / "tmp");
        // The toolkit's runtime folder, which would otherwise be made in the temporary folder.
        fs::create_directories(folder / "runtime");
        // Qt wants the runtime folder to be open to its owner alone, and otherwise complains or
        // uses another.
        fs::permissions(folder / "runtime", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each run gets the same folders, so the sign-in stored by one process is found by the next.
    // The values replace inherited ones of the same name, which keeps the user's own settings out
    // of the test.
    std::unique_ptr<QProcess> start(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((folder / "config").string()));
        env.insert("TMPDIR", QString::fromStdString((folder / "tmp").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder / "runtime").string()));
        env.insert("VISTREL_VIDEO_SERVICE_BASE_URL", service.baseUrl());
        env.insert("VISTREL_VIDEO_SERVICE_CLIENT_ID", "123456789-tool");
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(VISTREL_EXPORT_TOOL, arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }
    // Serves the fake while the tool runs.
    bool finish(QProcess& process, int timeoutMs = 120000) {
        // QProcess::waitForFinished would block this thread, and the fake service with it, so the
        // tool would wait for an answer that can't come. The result is false when the time runs
        // out first.
        return processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

    FakeVideoService service;
    QNetworkAccessManager browser;
    fs::path folder;
};

TEST_F(ExportToolUpload, SignInUploadAndSignOut) {
    auto signIn = start({"--sign-in"});
    // The tool is still running here: it prints the address and then waits for the browser.
    // canReadLine holds out for the whole line, so the address is never read half written.
    ASSERT_TRUE(processEventsUntil([&] { return signIn->canReadLine(); }, 20000));
    const QUrl address(QString::fromUtf8(signIn->readLine().trimmed()));
    ASSERT_TRUE(address.toString().startsWith(service.baseUrl() + "/auth?"))
        << address.toString().toStdString();
    playBrowser(browser, address);
    ASSERT_TRUE(finish(*signIn));
    EXPECT_EQ(signIn->exitCode(), 0) << signIn->readAllStandardError().toStdString();
    // The address line has been taken already, so readAll returns just what the tool printed after
    // it.
    EXPECT_EQ(signIn->readAll().trimmed(), "signed in as maker@example.org");
    EXPECT_TRUE(service.pkceVerified);

    const fs::path recording = folder / "clip.vistrelRecord";
    const fs::path package = folder / "Clip.vistrelcomposition";
    // std::system blocks the event loop, so it suits only these two helper tools, which are given
    // paths and no service address. They also run without the environment built in start, so their
    // temporary files stay out of the folder checked below. One second at 10 frames a second gives
    // a recording of about ten small frames.
    ASSERT_EQ(std::system((std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + recording.string() +
                           "' --seconds 1 --fps 10 --size 160x120 >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(std::system((std::string(VISTREL_DOCUMENT_TOOL) + " '" + recording.string() + "' --save '" +
                           package.string() + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    // No category is given, so the tool has to choose one itself, and the check below expects "1".
    auto upload = start({QString::fromStdString(package.string()), "--upload", "--title", "Clip", "--tags",
                         "a, b", "--privacy", "private", "--confirm-rights"});
    ASSERT_TRUE(finish(*upload));
    EXPECT_EQ(upload->exitCode(), 0) << upload->readAllStandardError().toStdString();
    // Standard output must hold the video id and nothing else, so that a script can use it as it
    // is.
    EXPECT_EQ(upload->readAllStandardOutput().trimmed(), "fakeVideo01");
    EXPECT_FALSE(service.movie.isEmpty());
    const QJsonObject snippet = service.metadata.value("snippet").toObject();
    EXPECT_EQ(snippet.value("tags").toArray(), (QJsonArray{"a", " b"}));
    EXPECT_EQ(snippet.value("categoryId").toString(), "1") << "the first category, as the sheet shows it";
    EXPECT_EQ(service.metadata.value("status").toObject().value("privacyStatus").toString(), "private");
    // Each file or folder still there is reported as its own failure, so one run names all the
    // leftovers.
    for (const auto& left : fs::recursive_directory_iterator(folder / "tmp"))
        ADD_FAILURE() << "left in the temporary folder: " << left.path();

    auto signOut = start({"--sign-out"});
    ASSERT_TRUE(finish(*signOut));
    EXPECT_EQ(signOut->exitCode(), 0);
    // The path lies under the XDG_CONFIG_HOME set in start, so the test never touches the user's
    // own keychain.
    EXPECT_FALSE(fs::exists(folder / "config" / "com.morlunesoftware.vistrel3" / "Vistrel.keychain"));
}

#endif

} // namespace
