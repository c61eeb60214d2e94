/*
 * Checks the rules that turn stored settings into the state of the desktop picture controls, and
 * the functions that change those settings. Choosing a picture copies it into the pictures folder
 * and stores its file name; desktopControlsState() then rebuilds everything from the defaults and
 * that folder. Each test starts with empty settings in a folder of its own, supplied by the
 * fixture.
 */
#include "recordui/DesktopConfiguration.h"

#include "PopoverDefaultsFixture.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

class DesktopConfigurationTest : public test::PopoverDefaultsFixture {
protected:
    // Not created here: choosing a picture has to make this folder itself.
    fs::path pictures() const { return folder / "support" / "DesktopBackgound"; }
    fs::path writeFile(const fs::path& path, const std::string& content) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(DesktopConfigurationTest, EnablingFollowsTheCoverAndThePicture) {
    struct Case {
        const char* name;
        bool cover;
        const char* image;
        bool set;
        bool remove;
        bool popUp;
    };
    // Set and the stretch pop-up follow the cover alone. Remove also needs a stored plain file
    // name, so "../a.png", which would lead out of the pictures folder, counts as no picture. No
    // file a.png is ever written here, so the stored name decides without the file being present.
    const Case cases[] = {
        {"not covered, picture stored", false, "a.png", false, false, false},
        {"not covered, no picture", false, nullptr, false, false, false},
        {"covered, picture stored", true, "a.png", true, true, true},
        {"covered, no picture", true, nullptr, true, false, true},
        {"covered, a path instead of a name", true, "../a.png", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(defaults->set(hideDesktopBackgroundKey, PropertyList(c.cover)).ok());
        // The defaults are shared by all rows, so a row without a picture must clear the name left
        // by the row before.
        if (c.image)
            ASSERT_TRUE(defaults->set(desktopBackgroundImageKey, PropertyList(c.image)).ok());
        else
            defaults->remove(desktopBackgroundImageKey);
        const DesktopControlsState state = desktopControlsState(*defaults, pictures());
        EXPECT_EQ(state.setEnabled, c.set);
        EXPECT_EQ(state.removeEnabled, c.remove);
        EXPECT_EQ(state.stretchModeEnabled, c.popUp);
        EXPECT_EQ(state.updateImage, c.cover);
        EXPECT_EQ(state.image.empty(), !c.remove);
    }
}

TEST_F(DesktopConfigurationTest, ChoosingAndRemovingAPicture) {
    // Without the cover, removeEnabled would stay false and the image empty whatever is stored.
    ASSERT_TRUE(defaults->set(hideDesktopBackgroundKey, PropertyList(true)).ok());
    setDesktopStretchMode(*defaults, 2);
    const fs::path first = writeFile(folder / "one" / "sky.png", "first");
    ASSERT_TRUE(chooseDesktopPicture(*defaults, first, pictures()));
    DesktopControlsState state = desktopControlsState(*defaults, pictures());
    EXPECT_EQ(state.image, pictures() / "sky.png");
    EXPECT_TRUE(state.removeEnabled);

    // Another picture of the same name gets its own copy and shows itself.
    const fs::path second = writeFile(folder / "two" / "sky.png", "second");
    ASSERT_TRUE(chooseDesktopPicture(*defaults, second, pictures()));
    state = desktopControlsState(*defaults, pictures());
    EXPECT_EQ(state.image, pictures() / "sky 2.png");
    EXPECT_EQ(contentOf(state.image), "second");
    EXPECT_EQ(contentOf(pictures() / "sky.png"), "first");

    // Removing forgets the stored name only: the copied file stays on disk and the stretch mode
    // keeps its 2.
    removeDesktopPicture(*defaults);
    state = desktopControlsState(*defaults, pictures());
    EXPECT_FALSE(state.removeEnabled);
    EXPECT_TRUE(state.image.empty());
    EXPECT_EQ(state.stretchMode, 2);
    EXPECT_TRUE(fs::exists(pictures() / "sky 2.png"));
}

TEST_F(DesktopConfigurationTest, FailedCopyStoresNothing) {
    ASSERT_TRUE(defaults->set(desktopBackgroundImageKey, PropertyList("old.png")).ok());
    const Status missing = chooseDesktopPicture(*defaults, folder / "nowhere.png", pictures());
    EXPECT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
    // The folder cannot be made where a file lies.
    writeFile(folder / "blocked", "x");
    // This picture exists, so the failure below can come only from the destination folder.
    const fs::path picture = writeFile(folder / "p.png", "p");
    EXPECT_FALSE(chooseDesktopPicture(*defaults, picture, folder / "blocked" / "DesktopBackgound"));
    EXPECT_EQ(defaults->stringForKey(desktopBackgroundImageKey), "old.png");
}

TEST_F(DesktopConfigurationTest, StretchModeOutOfRange) {
    setDesktopStretchMode(*defaults, 3);
    setDesktopStretchMode(*defaults, 7);
    EXPECT_EQ(defaults->integerForKey(desktopImageStretchModeKey), 3);
    ASSERT_TRUE(defaults->set(hideDesktopBackgroundKey, PropertyList(true)).ok());
    // Written straight to the defaults, past the check in setDesktopStretchMode(), to show that
    // reading also guards the range: -1 is read as 0.
    ASSERT_TRUE(defaults->set(desktopImageStretchModeKey, PropertyList(-1)).ok());
    EXPECT_EQ(desktopControlsState(*defaults, pictures()).stretchMode, 0);
}
