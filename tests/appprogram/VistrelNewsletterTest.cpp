// The fifth launch of the real program against a loopback web server: the newsletter form opens,
// nothing is posted until it is sent, the typed address goes with Return; then, with statistics
// on, the next start posts one archive of the older run files and deletes them.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/ProgramSession.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;
using vtl::test::LoopbackAnswer;
using vtl::test::LoopbackHttpServer;
using vtl::test::LoopbackRequest;
using vtl::testing::processEventsFor;
using vtl::testing::processEventsUntil;

namespace {

using vtl::test::runXdotool;

bool newsletterWindowShown() {
    return test::windowShown("Newsletter");
}

// Matches on the end of the file name, so "AAAA.stat.csv" counts for "stat.csv". The error_code
// overloads keep a missing folder from throwing: the loop doesn't run and the count is 0, which
// the test relies on before Stats exists.
std::size_t countFilesEndingIn(const fs::path& folder, const std::string& suffix) {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().ends_with(suffix)) ++count;
    return count;
}

// Ties the program to a loopback server owned by the fixture. SetUp makes the server before a test
// can launch anything, because prepareEnvironment dereferences it to hand its base URL to the
// program for both statistics and newsletter. Both features therefore land in the same request
// list, and a test that launches twice has to clear that list in between.
class VistrelNewsletterTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        server = std::make_unique<LoopbackHttpServer>();
        ASSERT_TRUE(server->listening());
        statsFolder = home / ".local/share" / UserDefaults::domainFolderName / "Stats";
        statsConfig = home / ".config" / "com.morlunesoftware.stats_config.plist";
    }

    void prepareEnvironment(QProcessEnvironment& env) override {
        env.insert("VISTREL_STATS_BASE_URL", QString::fromStdString(server->baseUrl()));
        env.insert("VISTREL_NEWSLETTER_BASE_URL", QString::fromStdString(server->baseUrl()));
    }

    // A fatal assertion inside launch would end only launch, so it is passed on here, and callers
    // wrap this method the same way.
    void launchAndWait(const fs::path& logFile) {
        ASSERT_NO_FATAL_FAILURE(launch(QStringList{}, logFile));
        ASSERT_TRUE(programOnBus());
    }

    // Waits for the process to end and then for its name to leave the bus, so that a second launch
    // doesn't find the first one's name still there. The last wait is not asserted.
    void quit() {
        program().terminate();
        ASSERT_TRUE(processEventsUntil([&] { return program().state() == QProcess::NotRunning; }, 30));
        processEventsUntil([&] { return !bus->hasOwner(mainApplicationServiceName); }, 20);
    }

    void writeStatsConfig(bool collect, std::optional<double> sentAgoSeconds) {
        // Property list dates count seconds from the start of 2001, not 1970, so Unix time
        // 978310800 becomes 3600 here.
        constexpr double unixAt2001 = 978307200;
        const double now = static_cast<double>(std::time(nullptr)) - unixAt2001;
        PropertyList config = PropertyList::dictionary();
        config.set("id", "E2E-ID");
        config.set("created", PlistDate{now - 86400});
        config.set("collect_stats", collect);
        config.set("asked", PlistDate{now - 3600});
        // With nullopt the key is left out altogether, so the config records no earlier upload. A
        // value of 4 * 86400 puts it 345600 seconds, four days, before now.
        if (sentAgoSeconds) config.set("sent", PlistDate{now - *sentAgoSeconds});
        fs::create_directories(statsConfig.parent_path());
        ASSERT_TRUE(config.writeToFile(statsConfig, PropertyListFormat::Xml));
    }

    std::unique_ptr<LoopbackHttpServer> server;
    fs::path statsFolder, statsConfig;
};

TEST_F(VistrelNewsletterTest, FifthLaunchOffersTheNewsletterThenTheNextStartUploadsOlderRuns) {
    {
        // Four launches are stored so that the coming one is the fifth. The block ends, with the
        // value synchronized, before the program starts.
        UserDefaults defaults(defaultsFile());
        ASSERT_TRUE(defaults.set("launchCount", 4));
        ASSERT_TRUE(defaults.synchronize());
    }
    writeStatsConfig(false, std::nullopt);
    // The subscription is answered with a redirect, which the form must take as success and close
    // on.
    server->answer = [](const LoopbackRequest&) { return LoopbackAnswer{302, "", "/thanks", false}; };

    const fs::path firstLog = home / "first.log";
    ASSERT_NO_FATAL_FAILURE(launchAndWait(firstLog));
    ASSERT_TRUE(processEventsUntil(newsletterWindowShown, 30)) << "the fifth launch opens the form";
    // A stray post needs time to arrive; checking at once would pass without proving anything.
    processEventsFor(1.0);
    EXPECT_TRUE(server->requests.empty()) << "nothing reaches the server before the form is sent";

    ASSERT_TRUE(activateWhenShown("Newsletter", 30));
    // Typed once the form has the keys.
    ASSERT_TRUE(processEventsUntil(
        [] { return test::commandOutput("xdotool getactivewindow getwindowname") == "Newsletter\n"; }, 30));
    ASSERT_TRUE(runXdotool("type --delay 20 ada@example.org"));
    ASSERT_TRUE(vtl::test::pressKeys("Return"));
    ASSERT_TRUE(processEventsUntil([&] { return !server->requests.empty(); }, 30));
    ASSERT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(server->requests[0].target, "/_newsletter/subscribe");
    // In the multipart body a blank line parts the field's header from its value. Matching through
    // the closing line break pins the whole address, so a lost or extra letter fails.
    EXPECT_NE(server->requests[0].body.indexOf("name=\"email\"\r\n\r\nada@example.org\r\n"), -1)
        << server->requests[0].body.toStdString();
    // The form names the program's version, the one the build gave it.
    EXPECT_NE(
        server->requests[0].body.indexOf("InAppNewsletter-Vistrel_" VISTREL_EXPECTED_SHORT_VERSION "\r\n"),
        -1)
        << server->requests[0].body.toStdString();
    EXPECT_TRUE(processEventsUntil([] { return !newsletterWindowShown(); }, 20)) << "success closes the form";
    quit();
    {
        // Opened anew after the program has quit, so this looks at what the program left stored.
        UserDefaults defaults(defaultsFile());
        EXPECT_TRUE(defaults.boolForKey("hasSubscribedToNewsletter"));
    }
    EXPECT_EQ(countFilesEndingIn(statsFolder, "stat.csv"), 0u) << "no file without the user's yes";

    // Statistics on, two older runs waiting and the last pass long ago.
    writeStatsConfig(true, 4 * 86400.0);
    // An ofstream doesn't create folders, and with statistics off the first run need not have made
    // this one.
    fs::create_directories(statsFolder);
    // Each stream is a temporary, closed at the end of its statement, so both files are complete
    // before the launch.
    std::ofstream(statsFolder / "AAAA.stat.csv") << "crashed,Y\n";
    std::ofstream(statsFolder / "BBBB.stat.csv") << "crashed,N\n";
    // Drops the newsletter post, so that the counts below are of this launch alone.
    server->requests.clear();
    server->answer = [](const LoopbackRequest&) { return LoopbackAnswer{200, "OK", {}, false}; };
    const fs::path secondLog = home / "second.log";
    ASSERT_NO_FATAL_FAILURE(launchAndWait(secondLog));
    ASSERT_TRUE(processEventsUntil([&] { return !server->requests.empty(); }, 30));
    // The request can be seen before the program has dealt with the answer, so the checks on
    // deleted files wait until no archive is left.
    ASSERT_TRUE(processEventsUntil([&] { return countFilesEndingIn(statsFolder, ".zip") == 0; }, 30));
    processEventsFor(1.0);
    ASSERT_EQ(server->requests.size(), 1u) << "one archive of both files";
    EXPECT_EQ(server->requests[0].target.rfind("/userstats.php?filename=", 0), 0u);
    EXPECT_TRUE(server->requests[0].target.ends_with(".zip"));
    EXPECT_EQ(server->requests[0].headers.value("current-type"), "application/zip");
    // Zip archives begin with these two letters.
    EXPECT_EQ(server->requests[0].body.left(2), "PK");
    EXPECT_FALSE(fs::exists(statsFolder / "AAAA.stat.csv"));
    EXPECT_FALSE(fs::exists(statsFolder / "BBBB.stat.csv"));
    // Two files were placed and both must be gone, so the one left belongs to the running program.
    EXPECT_EQ(countFilesEndingIn(statsFolder, "stat.csv"), 1u) << "this run's own file";
    EXPECT_FALSE(newsletterWindowShown()) << "only the fifth launch offers the form";
    quit();
    // The run's file carries the version About shows.
    std::string versionLine;
    std::error_code error;
    for (fs::directory_iterator it(statsFolder, error), end; !error && it != end; it.increment(error)) {
        if (!it->path().filename().string().ends_with("stat.csv")) continue;
        std::ifstream file(it->path());
        for (std::string line; std::getline(file, line);)
            if (line.rfind("app_version,", 0) == 0) versionLine = line;
    }
    // The adjacent literals join into one string: version 3.1 and build 42 would give "3.1 (42)".
    // If no line was found, versionLine is empty and this fails too.
    EXPECT_NE(versionLine.find(VISTREL_EXPECTED_SHORT_VERSION " (" VISTREL_EXPECTED_BUILD ")"),
              std::string::npos)
        << versionLine;
}

} // namespace
