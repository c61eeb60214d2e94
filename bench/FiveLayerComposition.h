/*
 * Builds a ready-to-play document in one constructor call, so that benches measure the same scene.
 * The constructor registers the object classes and filters, sets the canvas size, then for each
 * layer makes an object, gives it its content and place, and adds it to the document's container.
 * Three static helpers supply the media files by path, making a file only when the folder lacks
 * it. Any failure to make one aborts the program, so no bench runs on a scene with a layer's file
 * missing.
 */
#pragma once
// The benches' five-layer composition on a 1920 × 1080 canvas: a synthetic screen recording under
// a movie, an image, a text with a shadow and a translucent shape, every layer as long as the
// playback asked for. Its media are made once in the folder given. Header-only; for bench programs
// that link the document, objects, tracks, recorder and render libraries, with a QGuiApplication.

#include "document/CompositionDocument.h"
#include "model/CompositionObjectsContainer.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/imaging/FilterRegistry.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vtl::bench {

// The recording is made at this same size, so its pixels match the canvas one to one.
inline constexpr int fiveLayerCanvasWidth = 1920, fiveLayerCanvasHeight = 1080;
// Where the shape lies on the canvas (y up), and its colour: what a bench looks for on screen.
inline constexpr double fiveLayerShapeX = 1300, fiveLayerShapeY = 700, fiveLayerShapeWidth = 400,
                        fiveLayerShapeHeight = 300;

// Owns the document and the media manager together; keep it alive for as long as anything uses
// container().
struct FiveLayerComposition {
    FiveLayerComposition(const std::filesystem::path& folder, double seconds)
        : media(folder / "media") {
        registerVisualObjectClasses();
        registerBuiltinFilters();
        CompositionVistrelTrack::registerClasses();
        CompositionMovieTrackObject::registerClasses();
        // One second longer than the playback, so a run does not reach the layers' end: for 10
        // seconds the layers last until 11, and the recording and the clip are made 11 seconds
        // long too.
        const double end = seconds + 1;
        container()->setCanvasSize({double(fiveLayerCanvasWidth), double(fiveLayerCanvasHeight)});

        // This layer is given no times or rectangle here, unlike the other four.
        auto screen = makeModelObject<CompositionVistrelTrack>(container());
        screen->setMediaEntry(media.entryForResourceWithFileSystemPath(
            recording(folder, seconds), &document, SharedMediaManager::ResourceCopy::None));
        container()->addObject(screen);

        auto movie = makeModelObject<CompositionMovieTrackObject>(container());
        movie->setMediaEntry(media.entryForResourceWithFileSystemPath(
            movieFile(folder, seconds), &document, SharedMediaManager::ResourceCopy::None));
        movie->setTrackIndex(0);
        container()->addObject(movie);
        movie->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
        // Covers x 900 to 1860 and y 80 to 620, so it ends below the shape, which starts at y 700.
        movie->setRect(Rect(900, 80, 960, 540), 0);

        auto image = makeModelObject<CompositionImageObject>(container());
        image->setMediaEntry(media.entryForResourceWithFileSystemPath(
            imageFile(folder), &document, SharedMediaManager::ResourceCopy::None));
        container()->addObject(image);
        image->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
        image->setRect(Rect(80, 500, 640, 480), 0);

        auto text = makeModelObject<CompositionTextObject>(container());
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
        container()->addObject(text);
        text->setText("A caption with a shadow");
        text->setRect(Rect(200, 100, 900, 120), 0);
        text->setDrawsShadow(true, 0);

        auto shape = makeModelObject<CompositionShapeObject>(container(), int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, end);
        shape->setRect(Rect(fiveLayerShapeX, fiveLayerShapeY, fiveLayerShapeWidth, fiveLayerShapeHeight), 0);
        // With an alpha of 0.8 the colour on screen is a blend with what lies beneath, not these
        // exact components.
        shape->setColor(RGBAColor::device(0.2, 0.6, 0.9, 0.8), 0);
        container()->addObject(shape);
    }
    // A borrowed pointer: the document keeps the ownership.
    CompositionObjectsContainer* container() { return document.objectsContainer().get(); }

    static std::string recording(const std::filesystem::path& folder, double seconds) {
        const std::filesystem::path made = folder / "screen.vistrelRecord";
        // An existing file is taken whatever its length, so use a separate folder for each value
        // of seconds.
        if (std::filesystem::exists(made)) return made.string();
        SyntheticRecordingSettings settings;
        settings.screen.width = fiveLayerCanvasWidth;
        settings.screen.height = fiveLayerCanvasHeight;
        settings.framesPerSecond = 30;
        settings.seconds = seconds + 1;
        if (!writeSyntheticRecording(made.string(), settings)) std::abort();
        return made.string();
    }

    static std::string movieFile(const std::filesystem::path& folder, double seconds) {
        const std::filesystem::path made = folder / "clip.mp4";
        if (std::filesystem::exists(made)) return made.string();
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=960x540:rate=30 -t " +
            std::to_string(int(seconds) + 1) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p '" +
            made.string() + "'";
        // A non-zero status also covers a missing ffmpeg, which the shell reports as a failed
        // command.
        if (std::system(command.c_str()) != 0) std::abort();
        return made.string();
    }

    static std::string imageFile(const std::filesystem::path& folder) {
        const std::filesystem::path made = folder / "picture.png";
        if (std::filesystem::exists(made)) return made.string();
        QImage image(640, 480, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgba(x * 255 / 640, y * 255 / 480, (x ^ y) & 255, 200 + (x + y) % 56));
        if (!image.save(QString::fromStdString(made.string()))) std::abort();
        return made.string();
    }

    // Declared before the media manager, so it is built first and destroyed last.
    CompositionDocument document;
    SharedMediaManager media;
};

} // namespace vtl::bench
