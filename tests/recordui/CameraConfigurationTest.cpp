/*
 * Follows the camera choice through start, list selection, the check box, unplugging and failed
 * previews. The configuration reads and writes the defaults and asks for a preview through a
 * callback, which the fixture replaces with a recorder. The tests compare the selection, the
 * stored ID and the camera being shown, because these three can differ: a camera may be selected
 * without being stored or previewed.
 */
#include "recordui/CameraConfiguration.h"

#include "PopoverDefaultsFixture.h"

#include <gtest/gtest.h>

using namespace vtl;

namespace {

std::vector<CameraListEntry> cameraList(std::initializer_list<const char*> ids, const char* busy = "") {
    std::vector<CameraListEntry> list;
    for (const char* id : ids)
        list.push_back({id, std::string("Camera ") + id, std::string(id) == busy});
    return list;
}

class CameraConfigurationTest : public test::PopoverDefaultsFixture {
protected:
    void SetUp() override {
        // The base fixture comes first because the configuration is built on its defaults.
        // TearDown goes the other way round and releases the configuration before them.
        PopoverDefaultsFixture::SetUp();
        previewCalls.clear();
        showing.reset();
        camera =
            std::make_unique<CameraConfiguration>(*defaults, [this](const std::optional<std::string>& id) {
                // Recorded before the failure check, so previewCalls also holds attempts that fail
                // and requests to stop, which arrive as an empty ID.
                previewCalls.push_back(id);
                // A camera that fails to open leaves showing as it was. An empty ID goes past this
                // line, clears showing and returns false.
                if (id && *id == broken) return false;
                showing = id;
                return id.has_value();
            });
    }
    void TearDown() override {
        camera.reset();
        PopoverDefaultsFixture::TearDown();
    }
    std::optional<std::string> stored() const { return defaults->stringForKey(captureDeviceUniqueIDKey); }
    void setRecording(bool on) { ASSERT_TRUE(defaults->set(iSightCaptureKey, PropertyList(on)).ok()); }

    std::unique_ptr<CameraConfiguration> camera;
    std::vector<std::optional<std::string>> previewCalls;
    std::optional<std::string> showing;
    // The ID of the camera that refuses to open. SetUp does not reset it; it starts empty because
    // gtest builds a new fixture object for each test.
    std::string broken;
};

} // namespace

TEST_F(CameraConfigurationTest, StartTakesTheStoredCameraAndPreviewsOnlyWhenRecordingIsOn) {
    struct Case {
        const char* name;
        std::optional<std::string> storedID;
        bool recording;
        std::vector<CameraListEntry> cameras;
        std::optional<std::string> selection;
        bool previewed;
        bool hint;
    };
    // A stored camera that is gone or busy is replaced by the first usable one, and the
    // replacement is stored. With recording off the stored camera is still selected, but the hint
    // takes the place of the preview.
    const Case cases[] = {
        {"stored id listed", "b", true, cameraList({"a", "b"}), "b", true, false},
        {"stored id gone", "z", true, cameraList({"a", "b"}), "a", true, false},
        {"stored camera busy", "b", true, cameraList({"a", "b"}, "b"), "a", true, false},
        {"nothing stored", std::nullopt, true, cameraList({"a", "b"}), "a", true, false},
        {"recording off", "b", false, cameraList({"a", "b"}), "b", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own configuration and empty records. gtest also calls SetUp and
        // TearDown around the whole test, so both have to cope with running twice in a row.
        SetUp();
        if (c.storedID) {
            ASSERT_TRUE(defaults->set(captureDeviceUniqueIDKey, PropertyList(*c.storedID)).ok());
        }
        setRecording(c.recording);
        camera->start(c.cameras);
        EXPECT_EQ(camera->selection(), c.selection);
        EXPECT_EQ(stored(), c.selection);
        EXPECT_EQ(showing.has_value(), c.previewed);
        EXPECT_EQ(camera->hintVisible(), c.hint);
        EXPECT_TRUE(camera->checkBoxEnabled());
        TearDown();
    }
}

TEST_F(CameraConfigurationTest, NoCameraSwitchesCameraRecordingOff) {
    setRecording(true);
    // The only camera is busy, which counts the same as having none. The recording setting that
    // was just switched on is therefore stored as off, and the preview callback is not called at
    // all.
    camera->start(cameraList({"a"}, "a"));
    EXPECT_FALSE(camera->selection());
    EXPECT_FALSE(camera->checkBoxEnabled());
    EXPECT_FALSE(defaults->boolForKey(iSightCaptureKey));
    EXPECT_TRUE(camera->hintVisible());
    EXPECT_TRUE(previewCalls.empty());
}

TEST_F(CameraConfigurationTest, BusyCameraIsNeverListed) {
    camera->start(cameraList({"a", "b", "c"}, "b"));
    ASSERT_EQ(camera->listed().size(), 2u);
    EXPECT_EQ(camera->listed()[0].uniqueID, "a");
    EXPECT_EQ(camera->listed()[1].uniqueID, "c");
}

TEST_F(CameraConfigurationTest, UnplugAndReplugOfTheSelectedCamera) {
    setRecording(true);
    camera->start(cameraList({"a"}));
    ASSERT_EQ(showing, "a");

    // The second argument is the list without the unplugged camera. With nothing left to choose,
    // the preview stops and the stored ID is removed.
    camera->cameraDisconnected("a", {});
    EXPECT_FALSE(showing);
    EXPECT_TRUE(camera->hintVisible());
    EXPECT_FALSE(camera->selection());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(camera->checkBoxEnabled());

    // Plugging the camera back in brings the preview back without a click on the check box.
    camera->cameraConnected("a", cameraList({"a"}));
    EXPECT_EQ(showing, "a");
    EXPECT_FALSE(camera->hintVisible());
    EXPECT_EQ(stored(), "a");
}

TEST_F(CameraConfigurationTest, UnplugOfAnotherCameraKeepsThePreview) {
    setRecording(true);
    camera->start(cameraList({"a", "b"}));
    // Forgets the preview made by start, so the check below sees only calls caused by the
    // unplugging.
    previewCalls.clear();
    camera->cameraDisconnected("b", cameraList({"a"}));
    EXPECT_TRUE(previewCalls.empty());
    EXPECT_EQ(showing, "a");
    EXPECT_EQ(stored(), "a");
}

TEST_F(CameraConfigurationTest, UnplugPicksAnotherCameraWithoutPreviewingIt) {
    setRecording(true);
    camera->start(cameraList({"a", "b"}));
    // The replacement is selected and stored at once, but the preview stays off and the hint
    // shows, unlike at start, where the fallback camera is previewed.
    camera->cameraDisconnected("a", cameraList({"b"}));
    EXPECT_EQ(camera->selection(), "b");
    EXPECT_EQ(stored(), "b");
    EXPECT_FALSE(showing);
    EXPECT_TRUE(camera->hintVisible());
}

TEST_F(CameraConfigurationTest, ChoosingWithRecordingOffNeitherPreviewsNorStores) {
    camera->start(cameraList({"a", "b"}));
    camera->cameraListSelectionChanged("b");
    EXPECT_EQ(camera->selection(), "b");
    // "a" was stored by start. The new choice changes only the selection while recording is off.
    EXPECT_EQ(stored(), "a");
    EXPECT_TRUE(previewCalls.empty());
}

TEST_F(CameraConfigurationTest, ChoosingACameraThatDoesNotOpenDropsTheSelection) {
    setRecording(true);
    camera->start(cameraList({"a", "b"}));
    // Set after start so that "a" opens normally and only the choice of "b" fails.
    broken = "b";
    camera->cameraListSelectionChanged("b");
    EXPECT_FALSE(camera->selection());
    EXPECT_FALSE(stored());
}

TEST_F(CameraConfigurationTest, LateFailureForgetsOnlyACameraChosenInTheList) {
    setRecording(true);
    camera->start(cameraList({"a", "b"}));
    // The stored camera fails to start: the hint shows, the choice stays.
    camera->previewFailed();
    EXPECT_TRUE(camera->hintVisible());
    EXPECT_EQ(stored(), "a");
    camera->cameraListSelectionChanged("b");
    EXPECT_EQ(stored(), "b");
    // The same call as before now clears both the selection and the stored ID, because "b" was
    // picked in the list and "a" came from the defaults.
    camera->previewFailed();
    EXPECT_FALSE(camera->selection());
    EXPECT_FALSE(stored());
}

TEST_F(CameraConfigurationTest, CheckBoxStartsAndStopsThePreview) {
    camera->start(cameraList({"a"}));
    EXPECT_FALSE(showing);
    // The setting has to be stored before the click is reported, since useCameraClicked takes no
    // argument and acts on the stored value.
    setRecording(true);
    camera->useCameraClicked();
    EXPECT_EQ(showing, "a");
    EXPECT_FALSE(camera->hintVisible());
    EXPECT_EQ(stored(), "a");
    setRecording(false);
    camera->useCameraClicked();
    EXPECT_FALSE(showing);
    EXPECT_TRUE(camera->hintVisible());
}
