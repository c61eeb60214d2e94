// Saving and opening a composition that holds every object kind and every root key: the stored
// "composition" comes back byte for byte, the package's layout and icon, the key order, and every
// object draws the same before and after through the render tool.

#include "DocumentTestSupport.h"
#include "MediaFixtures.h"
#include "document/DocumentPackage.h"
#include "document/DocumentPackageFiles.h"
#include "model/CompositionChapterMark.h"
#include "model/EffectFilterDescriptions.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionImageObject.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/CompositionTransition.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/imaging/FilterRegistry.h"
#include "recorder/synthetic/SyntheticRecording.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "support/TestSourceDir.h"
#include "support/TimeMoveKeyForTests.h"
#include "tracks/CompositionAudioTrackObject.h"
#include "tracks/CompositionGeneratedSpeechTrackObject.h"
#include "tracks/CompositionMovieTrackObject.h"
#include "tracks/CompositionQTTrack.h"
#include "tracks/CompositionTrackObject.h"
#include "tracks/CompositionVistrelTrack.h"

#include <QColor>
#include <QImage>

namespace vtl::test {
namespace {

// Builds a composition with many kinds of object, saves it as a package, opens the package in a
// second document and compares the two by bytes, by values and by drawn pixels. The fixture owns
// one scratch folder, one media manager that its documents share, and the documents themselves,
// which live until the fixture is destroyed. The long test runs from the rich document through a
// save, checks on the package's files, a read and a second save, to rendering both. The shorter
// tests save nearly empty documents to look at window values, the speech folder and the icon's
// size. Filters and the default text style are set up before a test makes its first document.
class PackageRoundTrip : public ::testing::Test {
protected:
    PackageRoundTrip()
        : folder_(documentScratchFolder("round-trip"))
        , media_(folder_ / "TemporaryResources") {
        registerBuiltinFilters();
        installFilterDescriptionCatalog(FilterCatalog::standard());
        auto style = makeModelObject<TextVisualization>();
        style->setName("Round trip");
        style->setFont(ArchivedFont{"DejaVu Sans", 20});
        // The lambda holds the style by shared pointer, so it outlives this constructor, and each
        // call hands out the same object. The destructor takes the provider away again, because it
        // is set on the class and would otherwise reach later tests.
        CompositionTextObject::setDefaultStyleProvider([style] { return style; });
    }
    // The order matters: extraction is cancelled first, then the loop runs until it has ended,
    // then the documents are torn down and destroyed, and the folder with their media goes last.
    // Removing the folder earlier would pull files from under work still in progress.
    ~PackageRoundTrip() override {
        for (const auto& document : documents_) {
            for (const auto& object : document->objectsContainer()->allObjects()) {
                // Shapes, texts and other objects that are not tracks give a null pointer here and
                // are passed over.
                if (auto* track = dynamic_cast<CompositionTrackObject*>(object.get()))
                    track->cancelExtraction();
            }
        }
        // The question is put to the class, not to one track, so a single wait covers the tracks
        // of all the documents. The wait has a limit and its result is not used: teardown goes on
        // even if extraction has not ended by then.
        runMainLoopUntil([] { return !CompositionTrackObject::currentlyExtractingTrack(); }, 10);
        for (const auto& document : documents_)
            document->tearDown();
        documents_.clear();
        CompositionTextObject::setDefaultStyleProvider(nullptr);
        docfs::remove_all(folder_);
    }

    // The vector holds pointers, so a reference returned here stays valid when a later call makes
    // the vector grow. The long test relies on this, keeping its original while it opens a second
    // document.
    CompositionDocument& newDocument() {
        documents_.push_back(std::make_unique<CompositionDocument>());
        documents_.back()->setSharedMediaManager(&media_);
        return *documents_.back();
    }

    // The entry is asked for on behalf of the given document, which is how entriesForDocument can
    // later list the media of one document although the manager is shared.
    std::shared_ptr<CompositionMediaEntry> entry(CompositionDocument& document, const std::string& path) {
        return media_.entryForResourceWithFileSystemPath(path, &document,
                                                         SharedMediaManager::ResourceCopy::None);
    }

    // The upper 15 of the 30 rows are red and the lower 15 blue, so an image that came back upside
    // down would differ in its pixels.
    std::string picture() {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255));
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 40; ++x)
                image.setPixelColor(x, y, QColor(255, 0, 0));
        const docfs::path path = folder_ / "picture.png";
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
        return path.string();
    }

    // The settings ask for 2 seconds, the same span the recording's track gets in richDocument.
    std::string recording() {
        const docfs::path path = folder_ / "small.vistrelRecord";
        SyntheticRecordingSettings settings;
        settings.screen.width = 64;
        settings.screen.height = 48;
        settings.screen.movingRectSize = 12;
        settings.framesPerSecond = 5;
        settings.seconds = 2;
        auto written = writeSyntheticRecording(path.string(), settings);
        EXPECT_TRUE(written) << written.error();
        return path.string();
    }

    // Images, shapes, texts, a transition, a recording, a movie, a sound, generated speech in two
    // languages, chapter marks, metadata, and every optional root key.
    CompositionDocument& richDocument() {
        CompositionDocument& document = newDocument();
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({320, 180});
        auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 6);
        shape->setRect(Rect(10, 10, 120, 80), 0);
        shape->setColor(RGBAColor::device(0.2, 0.8, 0.3, 1), 0);
        container.addObject(shape);
        auto second = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Rectangle));
        // This shape starts at 5 while the first one ends at 6. The transition made from the two
        // below therefore has a stretch from 5 to 6 in which both are present, and the drawing
        // time 5.5 falls inside it.
        second->setStartTimeEndTime(vtl::test::timeMoveKey(), 5, 10);
        second->setRect(Rect(100, 40, 90, 60), 5);
        container.addObject(second);
        auto transition = CompositionTransition::transitionWithObjects(shape, second, &container);
        container.addObject(transition);
        auto text = makeModelObject<CompositionTextObject>(&container);
        text->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 8);
        container.addObject(text);
        text->setText("Round trip");
        text->setRect(Rect(150, 20, 150, 50), 0);
        auto image = makeModelObject<CompositionImageObject>(&container);
        image->setStartTimeEndTime(vtl::test::timeMoveKey(), 1, 9);
        image->setMediaEntry(entry(document, picture()));
        container.addObject(image);
        auto record = makeModelObject<CompositionVistrelTrack>(&container);
        record->setMediaEntry(entry(document, recording()));
        record->setStartTimeEndTime(vtl::test::timeMoveKey(), 0, 2);
        container.addObject(record);
        auto movie = makeModelObject<CompositionMovieTrackObject>(&container);
        movie->setMediaEntry(entry(document, mediaFixture("h264-360p")));
        movie->setTrackIndex(0);
        movie->setStartTimeEndTime(vtl::test::timeMoveKey(), 2, 5);
        container.addObject(movie);
        auto sound = makeModelObject<CompositionAudioTrackObject>(&container);
        sound->setMediaEntry(entry(document, mediaFixture("aac-only")));
        sound->setTrackIndex(0);
        container.addObject(sound);
        auto speech = makeModelObject<CompositionGeneratedSpeechTrackObject>(&container);
        speech->setStartTimeEndTime(vtl::test::timeMoveKey(), 3, 7);
        container.addObject(speech);
        // Each language is added before its string is set. The order, English and then German, is
        // also the order in which the importer script is expected to print the two texts.
        for (const auto& [language, words] :
             {std::pair{"English", "Round trip."}, std::pair{"German", "Hin und zurück."}}) {
            speech->addTextForLanguage(language);
            speech->setStringForLanguage(words, language);
        }
        // Saving has to wait for the synthesis: the durations and the generated files compared
        // after reopening are settled only once it has ended. The extra turn of the loop
        // afterwards lets work that is already queued run before the document is changed further.
        EXPECT_TRUE(runMainLoopUntil([&] { return !speech->isGeneratingSpeech(); }, 120));
        runMainLoopOnce(0);
        container.createChapterMarkAtTime(1.5)->setName("Intro");
        container.mutableMetaData().set("author", PropertyList(std::string("tests")));

        // The values from here on fill the optional root keys that the test later lists by name.
        // The identifier is among them: asking for it is enough to have one stored, and the result
        // itself is not needed.
        document.setLastAddedShape(shape);
        document.setLastAddedText(text);
        (void)document.identifier();
        document.recentlyUsedVoices()["English"] = "en-us";
        document.setMostRecentLanguageName("German");
        document.setDontAskAboutEnlargingAgain(true);
        document.setTimeScale(0.02);
        // This document has no window, so guides, view states and the window frame are put into
        // the hand-over, from which the save takes them. The test with a window covers the other
        // source.
        auto& handOver = document.windowHandOver();
        handOver.horizontalGuides = std::vector<double>{12.5, 90};
        handOver.verticalGuides = std::vector<double>{33};
        PlistDictionary states;
        states.set("shape", PropertyList(PlistDictionary{{"scroll", PropertyList(40.0)}}));
        handOver.expandedCollapsedPropertyViewStates = states;
        PlistDictionary frame;
        frame.set("screenSize", PropertyList(std::string("{1440, 900}")));
        frame.set("windowFrame", PropertyList(std::string("{{5, 6}, {700, 500}}")));
        handOver.windowFrameDictionary = frame;
        return document;
    }

    // The order of these members counts. The manager's folder is built from folder_, which must be
    // initialised first, and documents_ comes last so that it is destroyed before the manager its
    // documents point to.
    docfs::path folder_;
    SharedMediaManager media_;
    std::vector<std::unique_ptr<CompositionDocument>> documents_;
};

// The keys are returned in the order the decoded dictionary yields them, so a caller can check
// their order as well as their presence. A file without a root gives an empty list, which then
// fails the caller's comparison.
std::vector<std::string> rootKeysOf(const docfs::path& package) {
    const std::vector<std::uint8_t> bytes = documentFileBytes(package / "composition");
    KeyedUnarchiver coder;
    EXPECT_TRUE(coder.open(bytes).ok());
    std::vector<std::string> keys;
    if (std::optional<ArchivedDictionary> root = coder.decodeDictionaryForKey("root"))
        for (const auto& [key, value] : *root)
            keys.push_back(key);
    return keys;
}

// A PNG starts with an 8-byte signature and then the header chunk's length and type, 4 bytes each,
// which puts the width at byte 16 and the height at byte 20. Fewer than 24 bytes cannot hold both,
// and a missing or cut-off file gives {0, 0}.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::vector<std::uint8_t>& png) {
    if (png.size() < 24) return {0, 0};
    auto word = [&](std::size_t at) {
        // PNG numbers have their highest byte first: the bytes 0, 0, 1, 84 give 256 + 84 = 340.
        // Each byte is widened to 32 unsigned bits before the shift, since a plain int could
        // overflow when shifted by 24.
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | std::uint32_t(png[at + 3]);
    };
    return {word(16), word(20)};
}

// Equal bytes after reading and writing again show that reading lost nothing the composition
// stores and that writing keeps a stable order. What the bytes cannot show, such as media files
// that are found and objects that draw alike, is checked separately.
TEST_F(PackageRoundTrip, SaveOpenSaveGivesTheSameBytesAndTheSamePictures) {
    CompositionDocument& original = richDocument();
    const docfs::path first = folder_ / "first.vistrelcomposition";
    const Status saved = original.writeSafelyToURL(first.string());
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(original.fileURL(), first.string());
    EXPECT_TRUE(docfs::exists(first / "mediaClean"));
    std::size_t mediaFiles = 0;
    for ([[maybe_unused]] const auto& file : docfs::directory_iterator(first / "media"))
        ++mediaFiles;
    // The two speech files are not counted here, because they lie in the package's GeneratedSpeech
    // folder.
    EXPECT_EQ(mediaFiles, 4u) << "the picture, the recording, the movie and the sound";
    // The canvas is 320 × 180, and 320 × 1.0625 = 340.
    EXPECT_EQ(pngSize(documentFileBytes(first / "Icon.png")), std::make_pair(340u, 340u))
        << "a square of 1.0625 times the longer side";
    // A search backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the name begins with the prefix.
    for (const auto& file : docfs::directory_iterator(folder_))
        EXPECT_NE(file.path().filename().string().rfind(packageTemporaryPrefix, 0), 0u)
            << "no temporary is left";

    // Comparing whole vectors checks the order too, and fails on an additional key as well as on a
    // missing one.
    EXPECT_EQ(rootKeysOf(first),
              (std::vector<std::string>{
                  "objects", "timeScale", "mediaEntries", "expandedCollapsedPropertyViewStates",
                  "VistrelDocumentFormatVersion", "windowFrameDictionary", "key_documentIdentifier",
                  "lastAddedShape", "lastAddedText", "recentlyUsedVoices", "mostRecentLanguageName",
                  "horizontalGuides", "verticalGuides", "document_dontAskAboutEnlargingAgain"}));

    // What an importer without our classes finds in the file.
    const DocumentCommandRun walked = runDocumentCommand(std::string("python3 ") + VISTREL_TEST_SOURCE_DIR +
                                                         "/importer-fields.py " + first.string() + " 2>&1");
    EXPECT_EQ(walked.exitStatus, 0) << walked.output;
    // The nine objects are two shapes, the transition, the text, the image, the recording, the
    // movie, the sound and the speech. Error output is merged into the text, so a message from the
    // script would also break this comparison.
    EXPECT_EQ(walked.output, "container CompositionObjectsContainer CompositionUndoObject NSObject\n"
                             "objects 9\n"
                             "text Round trip\n"
                             "speech Round trip.\n"
                             "speech Hin und zurück.\n"
                             "chapter Intro\n"
                             "metaData author tests\n");

    CompositionDocument& reopened = newDocument();
    ASSERT_TRUE(reopened.readFromURL(first.string()).ok());
    EXPECT_EQ(reopened.identifier(), original.identifier());
    EXPECT_EQ(reopened.timeScale(), 0.02);
    // The reopened document has objects of its own, so the two are matched by unique ID and not by
    // pointer.
    EXPECT_EQ(reopened.lastAddedShape()->uniqueID(), original.lastAddedShape()->uniqueID());
    EXPECT_EQ(reopened.lastAddedText()->uniqueID(), original.lastAddedText()->uniqueID());
    EXPECT_EQ(reopened.mostRecentLanguageName(), "German");
    EXPECT_EQ(reopened.objectsContainer()->allObjects().size(),
              original.objectsContainer()->allObjects().size());
    for (const auto& entry : media_.entriesForDocument(&reopened))
        EXPECT_FALSE(entry->isMissing());

    // The speech comes back with its texts, voices, durations and files, none synthesized again.
    auto speechOf = [](const CompositionDocument& document) {
        // Gives the first speech track, or an empty pointer if there is none, which the assertion
        // below catches before anything is dereferenced.
        for (const auto& object : document.objectsContainer()->allObjects())
            if (auto speech = std::dynamic_pointer_cast<CompositionGeneratedSpeechTrackObject>(object))
                return speech;
        return std::shared_ptr<CompositionGeneratedSpeechTrackObject>();
    };
    const auto builtSpeech = speechOf(original), readSpeech = speechOf(reopened);
    ASSERT_TRUE(builtSpeech && readSpeech);
    EXPECT_FALSE(readSpeech->isGeneratingSpeech());
    const std::vector<std::string> speechFiles = builtSpeech->allGeneratedSpeechFilesFileNames();
    ASSERT_EQ(speechFiles.size(), 2u);
    EXPECT_EQ(readSpeech->allGeneratedSpeechFilesFileNames(), speechFiles);
    for (const char* language : {"English", "German"}) {
        SCOPED_TRACE(language);
        EXPECT_EQ(readSpeech->stringForLanguage(language), builtSpeech->stringForLanguage(language));
        EXPECT_EQ(readSpeech->voiceForLanguage(language), builtSpeech->voiceForLanguage(language));
        // Equality alone would also hold if both durations were zero, so a lower bound is checked
        // first.
        EXPECT_GT(readSpeech->durationForLanguage(language), 0.3);
        EXPECT_EQ(readSpeech->durationForLanguage(language), builtSpeech->durationForLanguage(language));
    }
    EXPECT_EQ(readSpeech->endTime(), builtSpeech->endTime());

    const docfs::path second = folder_ / "second.vistrelcomposition";
    // The icon is skipped because only the composition and the speech files of the second package
    // are compared.
    ASSERT_TRUE(reopened.writeSafelyToURL(second.string(), PackageIcon::Skip).ok());
    EXPECT_EQ(documentFileBytes(second / "composition"), documentFileBytes(first / "composition"));
    for (const std::string& name : speechFiles) {
        EXPECT_FALSE(documentFileBytes(first / "GeneratedSpeech" / name).empty()) << name;
        EXPECT_TRUE(docfs::is_regular_file(second / "GeneratedSpeech" / name)) << name;
    }
    // Saved again in place.
    ASSERT_TRUE(reopened.writeSafelyToURL(second.string(), PackageIcon::Skip).ok());
    // This save went to the package the document already lives in, a different case from the save
    // to a new path before it.
    EXPECT_EQ(documentFileBytes(second / "composition"), documentFileBytes(first / "composition"));

    // In process: the reopened composition draws as the one built.
    VTLObjectsContainerImageGenerator before({320, 180}, 1.0f, nullptr, GeneratorAlpha::With);
    // Each document has its own generator, so nothing kept from drawing the first can stand in for
    // the second.
    VTLObjectsContainerImageGenerator after({320, 180}, 1.0f, nullptr, GeneratorAlpha::With);
    // At 0.5 the first shape, the text and the recording are present; at 1.5 the image has joined
    // them; 3.0 falls within the movie; 5.5 is inside the transition; and at 7.0 the first shape
    // has ended and the second remains.
    for (double time : {0.5, 1.5, 3.0, 5.5, 7.0}) {
        SCOPED_TRACE(time);
        auto a = before.bitmapFromObjectsContainer(*original.objectsContainer(), time, false);
        auto b = after.bitmapFromObjectsContainer(*reopened.objectsContainer(), time, false);
        ASSERT_TRUE(a.ok() && b.ok());
        // The heights must agree before the rows are walked, since the first bitmap's height also
        // indexes the second. Rows are compared one at a time over width × 4 bytes, which leaves
        // out any padding at their ends.
        ASSERT_EQ(a.value().height(), b.value().height());
        for (std::size_t y = 0; y < a.value().height(); ++y)
            ASSERT_EQ(std::memcmp(a.value().rowAt(y), b.value().rowAt(y), a.value().width() * 4), 0)
                << "row " << y;
    }
#ifdef VISTREL_RENDER_TOOL
    // Through the render tool, as a user would see both packages.
    for (double time : {0.5, 1.5, 3.0, 5.5, 7.0}) {
        SCOPED_TRACE(time);
        std::vector<std::vector<std::uint8_t>> pictures;
        for (const docfs::path& package : {first, second}) {
            // The name comes from the package, giving first.png and second.png. Both are
            // overwritten for each time, so the bytes are read right after each run.
            const docfs::path png = folder_ / (package.stem().string() + ".png");
            const DocumentCommandRun run =
                runDocumentCommand(std::string(VISTREL_RENDER_TOOL) + " " + package.string() + " --time " +
                                   std::to_string(time) + " --out " + png.string() + " 2>&1");
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            pictures.push_back(documentFileBytes(png));
        }
        // Two empty results would count as equal, so the first picture must hold something before
        // the comparison means anything.
        EXPECT_FALSE(pictures[0].empty());
        EXPECT_EQ(pictures[0], pictures[1]);
    }
#endif
}

// The values are set on the window alone and read back from the hand-over of a document without
// one, which shows that the save asked the window for them.
TEST_F(PackageRoundTrip, WithAWindowTheWindowsValuesAreSaved) {
    CompositionDocument& document = newDocument();
    FakeDocumentWindow window;
    window.horizontal = {1, 2};
    window.vertical = {3};
    window.frame = Rect(1, 2, 300, 200);
    window.screen = {1024, 768};
    document.makeWindowControllers(&window);
    const docfs::path package = folder_ / "windowed.vistrelcomposition";
    ASSERT_TRUE(document.writeSafelyToURL(package.string(), PackageIcon::Skip).ok());
    EXPECT_EQ(window.inspectorCommits, 1) << "pending inspector edits are committed first";

    CompositionDocument& reopened = newDocument();
    ASSERT_TRUE(reopened.readFromURL(package.string()).ok());
    EXPECT_EQ(reopened.windowHandOver().horizontalGuides, (std::vector<double>{1, 2}));
    EXPECT_EQ(reopened.windowHandOver().verticalGuides, (std::vector<double>{3}));
    const PlistDictionary& frame = *reopened.windowHandOver().windowFrameDictionary;
    EXPECT_EQ(*frame.find("screenSize")->stringValue(), stringFromSize({1024, 768}));
    EXPECT_EQ(*frame.find("windowFrame")->stringValue(), stringFromRect(Rect(1, 2, 300, 200)));
    // The question is hasIdentifier and not identifier, because asking for the identifier would
    // bring one into being.
    EXPECT_FALSE(reopened.hasIdentifier()) << "no identifier was asked for, so none was stored";
    // The window is a local of this test, while the document lives until the fixture's destructor,
    // so the document must let go of it here.
    document.setWindow(nullptr);
}

TEST_F(PackageRoundTrip, SpeechFolderAndIconFollowThePackage) {
    CompositionDocument& document = newDocument();
    // Before the first save only the folder's name is checked, as there is no package yet. Once
    // saved, the path must be exactly the one inside the package.
    EXPECT_NE(document.generatedSpeechBasePath().find("GeneratedSpeech"), std::string::npos);
    const docfs::path package = folder_ / "speech.vistrelcomposition";
    ASSERT_TRUE(document.writeSafelyToURL(package.string()).ok());
    EXPECT_EQ(document.generatedSpeechBasePath(), (package / "GeneratedSpeech").string());
    // An empty composition still gets an icon: a square around the canvas.
    EXPECT_EQ(pngSize(documentFileBytes(package / "Icon.png")), std::make_pair(1360u, 1360u));
}

// The side depends on the longer side of the canvas alone: 1920 gives 1920 × 1.0625 = 2040, and
// 8192 is first brought down to 2048, giving 2176. The very flat 8192 × 90 canvas gets the same
// square as 8192 × 4096.
TEST_F(PackageRoundTrip, TheIconIsDrawnAtItsOwnSize) {
    struct Case {
        Size canvas;
        std::uint32_t side;
    };
    // A frame of 1920 × 1080 fills a square of 2040; the largest canvas is drawn smaller, into a
    // square of 1.0625 × 2048.
    const Case cases[] = {{{1920, 1080}, 2040}, {{8192, 4096}, 2176}, {{8192, 90}, 2176}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas.width);
        CompositionDocument& document = newDocument();
        document.objectsContainer()->setCanvasSize(c.canvas);
        const docfs::path package = folder_ / "icon.vistrelcomposition";
        // The cases share one path. Without this the second document would be saved over the
        // package of the first instead of to a free place.
        docfs::remove_all(package);
        ASSERT_TRUE(document.writeSafelyToURL(package.string()).ok());
        EXPECT_EQ(pngSize(documentFileBytes(package / "Icon.png")), std::make_pair(c.side, c.side));
    }
}

} // namespace
} // namespace vtl::test
