// Recording packages from someone else: a member that is a link leaving the package, or the package
// itself a link, is never read or copied into a composition; a recording whose screen data is
// missing or unreadable is refused with the reader's reason instead of opening as an empty picture.

#include "DocumentTestSupport.h"
#include "document/DocumentOpening.h"
#include "model/SharedMediaManager.h"
#include "recorder/synthetic/SyntheticRecording.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace vtl::test {
namespace {

#ifdef VISTREL_DOCUMENT_TOOL

const std::string outsideMarker = "the user's own file, never to be copied";

class RecordingTrust : public ::testing::Test {
protected:
    RecordingTrust()
        : folder_(documentScratchFolder("recording-trust")) {}
    ~RecordingTrust() override { docfs::remove_all(folder_); }

    docfs::path recording(const std::string& name) {
        const docfs::path path = folder_ / (name + ".vistrelRecord");
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        EXPECT_TRUE(writeSyntheticRecording(path.string(), settings).ok());
        return path;
    }

    static DocumentCommandRun tool(const std::string& arguments) {
        return runDocumentCommand(std::string(VISTREL_DOCUMENT_TOOL) + " " + arguments + " 2>&1 >/dev/null");
    }

    // Whether any plain file under the folder holds the outside file's marker.
    static bool holdsOutsideBytes(const docfs::path& folder) {
        for (const auto& [name, bytes] : documentTreeContents(folder))
            if (std::string(bytes.begin(), bytes.end()).find(outsideMarker) != std::string::npos) return true;
        return false;
    }

    docfs::path folder_;
};

TEST_F(RecordingTrust, MembersLinkedOutsideAreNeitherReadNorCopied) {
    std::vector<std::string> members;
    for (const auto& entry : docfs::directory_iterator(recording("listing")))
        if (entry.is_regular_file()) members.push_back(entry.path().filename().string());
    ASSERT_FALSE(members.empty());
    // Without these there is no picture: the recording is refused.
    const std::set<std::string> needed = {"vtldirectory", "vtlmeta", "vtldata"};
    for (const std::string& member : members) {
        SCOPED_TRACE(member);
        const docfs::path package = recording("linked-" + member);
        // The outside file is the member itself with more bytes after it: followed, it would work.
        const docfs::path outside = folder_ / ("outside-" + member);
        docfs::rename(package / member, outside);
        std::ofstream(outside, std::ios::app | std::ios::binary) << outsideMarker;
        docfs::create_symlink(outside, package / member);

        const docfs::path saved = folder_ / ("saved-" + member + ".vistrelcomposition");
        const DocumentCommandRun run = tool(package.string() + " --save " + saved.string());
        if (needed.count(member)) {
            EXPECT_EQ(run.exitStatus, 1) << run.output;
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
            EXPECT_NE(run.output.find("cannot be read"), std::string::npos) << run.output;
            EXPECT_FALSE(docfs::exists(saved));
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_TRUE(docfs::exists(saved / "composition"));
        }
        EXPECT_FALSE(holdsOutsideBytes(saved));
    }
}

TEST_F(RecordingTrust, ALinkInsideThePackageIsFollowedAndCopiedAsAFile) {
    const docfs::path package = recording("inside");
    docfs::rename(package / "vtldata", package / "screen-data");
    docfs::create_symlink("screen-data", package / "vtldata");
    const docfs::path saved = folder_ / "inside.vistrelcomposition";
    const DocumentCommandRun run = tool(package.string() + " --save " + saved.string());
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::vector<docfs::path> copies;
    for (const auto& entry : docfs::recursive_directory_iterator(saved / "media"))
        if (entry.path().filename() == "vtldata") copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_TRUE(docfs::is_regular_file(docfs::symlink_status(copies.front())));
    EXPECT_EQ(documentFileBytes(copies.front()), documentFileBytes(package / "screen-data"));
}

TEST_F(RecordingTrust, APackageThatIsALinkIsRefused) {
    const docfs::path real = recording("real");
    const docfs::path alias = folder_ / "alias.vistrelRecord";
    docfs::create_directory_symlink(real, alias);
    for (const std::string& path : {alias.string(), alias.string() + "/"}) {
        SCOPED_TRACE(path);
        const docfs::path saved = folder_ / "alias.vistrelcomposition";
        const DocumentCommandRun run = tool(path + " --save " + saved.string());
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        EXPECT_NE(run.output.find("is a link, not a package"), std::string::npos) << run.output;
        EXPECT_FALSE(docfs::exists(saved));
    }
}

#endif

TEST(RecordingScreenData, MissingOrUnreadableScreenDataRefusesTheRecordingWithItsReason) {
    const docfs::path folder = documentScratchFolder("screen-data");
    struct Case {
        const char* name;
        std::function<void(const docfs::path& data)> make;
    };
    const std::vector<Case> cases = {
        {"missing", [](const docfs::path&) {}},
        {"a folder", [](const docfs::path& data) { docfs::create_directory(data); }},
        {"a fifo", [](const docfs::path& data) { ASSERT_EQ(::mkfifo(data.c_str(), 0600), 0); }},
        {"a link to a device", [](const docfs::path& data) { docfs::create_symlink("/dev/zero", data); }},
    };
    SharedMediaManager media(folder / "TemporaryResources");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const docfs::path package = folder / (std::string(c.name) + ".vistrelRecord");
        SyntheticRecordingSettings settings;
        settings.screen.width = 96;
        settings.screen.height = 64;
        settings.framesPerSecond = 5;
        settings.seconds = 1;
        ASSERT_TRUE(writeSyntheticRecording(package.string(), settings).ok());
        docfs::remove(package / "vtldata");
        c.make(package / "vtldata");
        Result<std::unique_ptr<CompositionDocument>> opened = openDocument(package.string(), media);
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.error().find("cannot be read"), std::string::npos) << opened.error();
        EXPECT_NE(opened.error().find("vtldata"), std::string::npos) << opened.error();
    }
    docfs::remove_all(folder);
}

} // namespace
} // namespace vtl::test
