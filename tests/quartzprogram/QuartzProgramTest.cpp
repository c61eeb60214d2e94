// `vistrel PACKAGE` with a comet object: the canvas shows the picture `vistrel-render` makes of the
// package at the playhead, so the composition engine draws the same in the window as offline.
#include "document/CompositionDocument.h"
#include "document/DocumentPackage.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionQuartzObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "support/ProgramSession.h"
#include "support/ProgramTools.h"
#include "support/TestSourceDir.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Prepares a comet package in the session's home folder, renders it offline, opens it in the
// program and compares the canvas with the render.
class QuartzProgramTest : public test::ProgramSession {
protected:
    void SetUp() override {
        ProgramSession::SetUp();
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // checked here before home is used.
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(home / "comet");
        const fs::path builtin =
            fs::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
        // The composition and its sprite are placed side by side. copy_file throws if the target
        // exists, so home must be fresh for each test.
        for (const char* name : {"Comet1.qtz", "Particle1.png"})
            fs::copy_file(builtin / name, home / "comet" / name);
    }

    // A 640 x 360 composition on a dark gradient with a red comet of 1000 particles over it.
    void makePackage(const fs::path& path) {
        package::registerDocumentClasses();
        registerVisualObjectClasses();
        // Declared before the document, so the manager outlives the document that points to it.
        SharedMediaManager media(home / "TemporaryResources");
        CompositionDocument document;
        document.setSharedMediaManager(&media);
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({640, 360});
        container.setBackgroundKind(BackgroundKind::LinearGradient);
        container.setBackgroundColor1(RGBAColor{0.05, 0.05, 0.15, 1});
        container.setBackgroundColor2(RGBAColor{0.1, 0.1, 0.3, 1});
        const ObjectList added =
            document.addQuartzCompositionsFromPaths({(home / "comet" / "Comet1.qtz").string()}, 0);
        // The size is checked before the first element is read. A failed ASSERT leaves only this
        // helper, which is why the test wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(added.size(), 1u);
        auto* comet = dynamic_cast<CompositionQuartzObject*>(added[0].get());
        ASSERT_NE(comet, nullptr);
        comet->renderer()->setValue("Particles", 1000.0);
        comet->renderer()->setValue("Color", quartz::InputColor{1, 0.3, 0.2, 1});
        const Status written = document.writeSafelyToURL(path.string(), PackageIcon::Skip);
        ASSERT_TRUE(written.ok()) << written.error();
        // Teardown waits until the package is written, and the entries are removed while both the
        // document and the manager still exist.
        container.tearDownObjects();
        media.removeEntriesForDocument(&document);
    }
};

TEST_F(QuartzProgramTest, TheCanvasShowsTheRenderedCometAtThePlayhead) {
    const fs::path package = home / "comet.vistrelcomposition";
    ASSERT_NO_FATAL_FAILURE(makePackage(package));
    const QImage expected = test::renderedPicture(package, 0, home / "first.png");
    // The picture one second on must differ by the same measure that the window is judged with. If
    // the two matched, the canvas could show the wrong moment and still pass.
    const QImage later = test::renderedPicture(package, 1, home / "later.png");
    ASSERT_FALSE(expected.isNull());
    ASSERT_FALSE(test::picturesMatch(test::differenceAtCheckingSize(expected, later)))
        << "the comet does not move";

    ASSERT_NO_FATAL_FAILURE(launch(package));
    ASSERT_TRUE(programOnBus()) << test::fileText(log);
    ASSERT_TRUE(windowOpened(package, "comet"));
    // Nothing moves the playhead after the launch, so the canvas is compared with the picture
    // rendered at time 0.
    const test::ShownPicture seen = test::waitForCanvasShowing(windowXid(), expected);
    ASSERT_FALSE(seen.shown.isNull()) << "the window cannot be read";
    // A match ends the test here. What follows only serves a failure: it keeps the window's
    // picture and tells a window without a canvas from a canvas showing something else.
    if (seen.matches) return;
    const std::string kept = test::keptPicture(seen.shown, "quartz-shown");
    ASSERT_TRUE(seen.canvas) << "no canvas in the window; it is kept in " << kept;
    ADD_FAILURE() << "the canvas is not the rendered comet: " << seen.difference << "; the window is kept in "
                  << kept;
}

} // namespace
