// The statistics pass over real HTTP to a loopback server: which archives go, which stay, what the
// requests carry, and a stop during the zip step.
#include "app/network/HttpStatsUploadTransport.h"
#include "app/network/NetworkEndpoints.h"
#include "app/stats/MorluneStatsSendingManager.h"
#include "platform/mainloop/QtMainLoop.h"
#include "platform/network/HttpPoster.h"
#include "platform/zip/ZipFile.h"
#include "support/LoopbackHttpServer.h"
#include "support/PollUntil.h"
#include "support/ProcessEventsUntil.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace vtl;
using vtl::test::LoopbackAnswer;
using vtl::test::LoopbackHttpServer;
using vtl::test::LoopbackRequest;
namespace fs = std::filesystem;

namespace {

// Gives the whole test program one Qt application and one main loop, which the HTTP requests and
// the waits in the tests run on.
class NetworkTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QCoreApplication keeps referring to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "app_network_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        installQtMainLoop();
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so the main loop is uninstalled while the
        // application still exists.
        uninstallQtMainLoop();
        app_.reset();
    }

private:
    std::unique_ptr<QCoreApplication> app_;
};

// The variable exists only for its initializer, which registers the environment before main starts
// the tests. GoogleTest takes ownership of the object.
[[maybe_unused]] auto* const networkEnvironment =
    ::testing::AddGlobalTestEnvironment(new NetworkTestEnvironment);

// Whether the thread of this process sleeps in the kernel (state S), as a thread in a join does.
bool threadSleeps(pid_t thread) {
    // If the thread is gone or the file cannot be read, the text is empty, no parenthesis is found
    // and the answer is false.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold any character.
    const std::size_t close = text.rfind(')');
    // Searching from the end skips any parenthesis within the name: in "12 (a) b) S 1" the last
    // one is followed by a space and then the state, two places on.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Reads the bytes unchanged, so the result can be compared with a request body. A file that cannot
// be opened gives an empty string.
std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class StatsUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        // Points the upload address at this test's own server; TearDown removes it again so that
        // it does not reach later tests.
        setenv("VISTREL_STATS_BASE_URL", server.baseUrl().c_str(), 1);
        // Process id and test name together keep tests that run side by side out of each other's
        // folder.
        folder =
            fs::temp_directory_path() / ("vistrel-upload-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        manager.reset();
        fs::remove_all(folder);
        unsetenv("VISTREL_STATS_BASE_URL");
    }

    fs::path statFile(const std::string& name, const std::string& text) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::vector<fs::path> archives() const {
        return MorluneStatsSendingManager::allZipFilesForSending(folder);
    }

    void makeManager(double timeoutSeconds = 20) {
        transport = std::make_unique<HttpStatsUploadTransport>(timeoutSeconds);
        manager = std::make_unique<MorluneStatsSendingManager>(transport.get(), [this] { ++passesEnded; });
    }

    // False both when the pass is refused and when it has not ended within the limit. The events
    // must be processed here because the replies arrive through this thread's loop.
    bool runPass(const std::vector<fs::path>& files) {
        if (!manager->startSendingFiles(files, folder)) return false;
        return test::processEventsUntil([this] { return !manager->isSending(); }, 20000);
    }

    LoopbackHttpServer server;
    fs::path folder;
    // Declared before the manager, which holds a plain pointer to it, so that it is destroyed
    // after the manager.
    std::unique_ptr<HttpStatsUploadTransport> transport;
    std::unique_ptr<MorluneStatsSendingManager> manager;
    int passesEnded = 0;
};

// An archive is deleted only for status 200 with a body of exactly "OK". A trailing line feed, a
// 500 with the right body and a missing answer all keep it for a later pass.
TEST_F(StatsUploadTest, OnlyExactlyOkDeletesTheArchive) {
    struct Case {
        const char* what;
        LoopbackAnswer answer;
        bool deleted;
    };
    const Case cases[] = {
        {"OK", LoopbackAnswer{200, "OK", {}, false}, true},
        {"OK and a line feed", LoopbackAnswer{200, "OK\n", {}, false}, false},
        {"server error", LoopbackAnswer{500, "OK", {}, false}, false},
        {"no answer within the time-out", LoopbackAnswer{200, "OK", {}, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Archives kept by an earlier case would be sent along with this one and spoil the count
        // of one request.
        for (const fs::path& archive : archives())
            fs::remove(archive);
        server.requests.clear();
        server.answer = [&c](const LoopbackRequest&) { return c.answer; };
        // Half a second keeps the case without an answer short, as that one has to run into the
        // time-out.
        makeManager(0.5);
        passesEnded = 0;
        const fs::path file = statFile("A.stat.csv", "crashed,N\n");
        ASSERT_TRUE(runPass({file}));
        EXPECT_EQ(server.requests.size(), 1u);
        EXPECT_FALSE(fs::exists(file)) << "packed files go whatever the answer";
        EXPECT_EQ(archives().empty(), c.deleted);
        EXPECT_EQ(passesEnded, 1);
    }
}

TEST_F(StatsUploadTest, OnlyHttpsOrLoopbackHttpAddressesAreUsed) {
    struct Case {
        std::string base;
        bool used;
    };
    const Case cases[] = {
        {server.baseUrl(), true},
        {"https://stats.example.org/base", true},
        {"http://stats.example.org", false},
        {"http://localhost:" + server.baseUrl().substr(server.baseUrl().rfind(':') + 1), false},
        {"ftp://127.0.0.1/", false},
        {"https://", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        // The variable is changed between calls in one process, so the address has to be read anew
        // each time.
        setenv("VISTREL_STATS_BASE_URL", c.base.c_str(), 1);
        EXPECT_EQ(statsBaseUrl().empty(), !c.used);
        EXPECT_EQ(statsUploadUrl("A.zip").empty(), !c.used);
    }
    // Refused, nothing is sent and the archive stays for a pass with a usable address.
    setenv("VISTREL_STATS_BASE_URL", "http://stats.example.org", 1);
    makeManager();
    ASSERT_TRUE(runPass({statFile("A.stat.csv", "first\n")}));
    EXPECT_TRUE(server.requests.empty());
    EXPECT_EQ(archives().size(), 1u);
    EXPECT_EQ(passesEnded, 1);
}

TEST_F(StatsUploadTest, RequestCarriesTheArchiveWithItsHeaders) {
    makeManager();
    const fs::path a = statFile("A.stat.csv", "first\n");
    const fs::path empty = statFile("EMPTY.stat.csv", "");
    // Any answer other than "OK" keeps the archive, which the test needs afterwards to compare
    // with the request body.
    server.answer = [](const LoopbackRequest&) { return LoopbackAnswer{200, "Stored", {}, false}; };
    ASSERT_TRUE(runPass({a, empty}));
    ASSERT_EQ(server.requests.size(), 1u);
    const LoopbackRequest& request = server.requests[0];
    const std::vector<fs::path> kept = archives();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/userstats.php?filename=" + kept[0].filename().string());
    EXPECT_EQ(request.headers.value("current-type"), "application/zip");
    EXPECT_EQ(request.headers.value("content-type"), "application/zip");
    EXPECT_EQ(request.headers.value("content-length").toStdString(), std::to_string(request.body.size()));
    EXPECT_EQ(request.body.toStdString(), textOf(kept[0]));
    EXPECT_FALSE(fs::exists(empty)) << "an empty file is not packed but still goes";

    // Opens the kept archive to show that it holds just the one file with content, packed at level
    // 9.
    ZipFile zip(kept[0].string(), ZipFileMode::Unzip);
    const std::vector<FileInZipInfo> entries = zip.listFileInZipInfos();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name(), "A.stat.csv");
    EXPECT_EQ(entries[0].level(), 9);
    zip.close();
}

TEST_F(StatsUploadTest, LeftoverArchivesGoWithTheNextPass) {
    makeManager();
    std::ofstream(folder / "LEFT-1.zip") << "one";
    std::ofstream(folder / "LEFT-2.zip") << "two";
    std::ofstream(folder / "EMPTY.zip") << "";
    ASSERT_TRUE(runPass({statFile("A.stat.csv", "a\n")}));
    // The two leftovers and the new archive made from A.stat.csv; the empty archive adds no
    // request.
    EXPECT_EQ(server.requests.size(), 3u);
    ASSERT_EQ(archives().size(), 1u) << "all acknowledged but the empty one, which is not sent";
    EXPECT_EQ(archives()[0].filename(), "EMPTY.zip");
    // With no files and only an empty archive in the folder, no pass starts.
    EXPECT_FALSE(manager->startSendingFiles({}, folder));
}

TEST_F(StatsUploadTest, StopDuringTheZipStepDeletesTheHalfMadeArchive) {
    makeManager();
    std::atomic<bool> stopped{false};
    std::atomic<bool> reachedSecond{false};
    // The observer holds the zip step at its second file, index 1, until the flag is raised. By
    // then the pass is under way, but the archive is not finished. The wait has a limit, so a
    // failing test does not hang for good.
    manager->setZipStepObserver([&](std::size_t index) {
        if (index != 1) return;
        reachedSecond = true;
        test::pollUntil([&] { return stopped.load(); }, 60, std::chrono::milliseconds(1));
    });
    const fs::path a = statFile("A.stat.csv", "a\n"), b = statFile("B.stat.csv", "b\n");
    ASSERT_TRUE(manager->startSendingFiles({a, b}, folder));
    EXPECT_FALSE(manager->startSendingFiles({a}, folder)) << "one pass at a time";
    ASSERT_TRUE(test::processEventsUntil([&] { return reachedSecond.load(); }));
    // stop() waits for the zip thread, which waits for the flag: a helper thread raises it once
    // this thread sleeps in stop(), whose first wait is for the zip thread, so the stop is asked
    // for during the zip step however slowly this thread gets there.
    const pid_t mainThread = pid_t(::syscall(SYS_gettid));
    std::atomic<bool> stopping{false};
    std::thread release([&] {
        // Sleeping alone proves nothing, as this thread may sleep for other reasons earlier;
        // together with the flag set just before stop() it marks the wait inside stop().
        test::pollUntil([&] { return stopping && threadSleeps(mainThread); }, 60,
                        std::chrono::milliseconds(1));
        stopped = true;
    });
    stopping = true;
    manager->stop();
    release.join();
    EXPECT_FALSE(manager->isSending());
    EXPECT_TRUE(archives().empty());
    EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "the files wait for the next pass";
    // Lets events that are already queued run, so that an upload started by one of them would show
    // in the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(StatsUploadTest, PosterDoesNotFollowRedirects) {
    HttpPoster poster;
    server.answer = [](const LoopbackRequest&) { return LoopbackAnswer{302, "", "/elsewhere", false}; };
    // Stays empty until the callback has run, which tells a reply that has not come yet from one
    // with status 0.
    std::optional<HttpReply> reply;
    poster.post(server.baseUrl() + "/_newsletter/subscribe", {}, {'x'},
                [&](HttpReply r) { reply = std::move(r); });
    ASSERT_TRUE(test::processEventsUntil([&] { return reply.has_value(); }));
    // The redirect itself is the reply, with its status and no error. A second request would mean
    // that the new address had been followed.
    EXPECT_EQ(reply->status, 302);
    EXPECT_TRUE(reply->error.empty());
    EXPECT_EQ(server.requests.size(), 1u);
}

} // namespace
