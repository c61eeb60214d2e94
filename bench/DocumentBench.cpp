// Composition packages: opening and saving a composition of 500 texts and shapes against
// unarchiving and archiving-and-writing the same bytes, and the media copy of a first save against
// `cp -r` of the same recording package. The recording's size is DOCUMENT_BENCH_RECORDING_MB
// (default 64; 1024 for the 1 GB case). The document commands: copy and paste of 100 objects
// against archiving them (with the copy and the reading of its payload apart), and an export through the
// export session against `vistrel-export` with the same settings (run pinned to two cores).

#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "document/DocumentPackage.h"
#include "editing/EditingState.h"
#include "export/ExportSession.h"
#include "model/CompositionBaseObject.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/FileHandle.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "support/TimeMoveKeyForTests.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace vtl;
namespace fs = std::filesystem;

namespace {

// Qt keeps references to argc and argv for as long as the application lives, so both are static
// like the application itself. The first call builds it and later calls return the same object, so
// any bench can ask for it first.
QGuiApplication& documentBenchApplication() {
    static int argc = 1;
    static char name[] = "document_bench";
    static char* argv[] = {name, nullptr};
    // The last argument 0 keeps a platform already set in the environment; offscreen is only the
    // fallback. It has to be set before the application is constructed, because Qt reads it there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(argc, argv);
    return app;
}

// One scratch folder for each run, named by process id so that two runs at the same time do not
// write over each other, for example document-bench-4711 under the system's temporary folder.
const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path made = fs::temp_directory_path() / ("document-bench-" + std::to_string(::getpid()));
        fs::create_directories(made);
        // The handler builds the path again instead of using `folder`. It is registered while
        // `folder` is still being initialized, so at exit `folder` is destroyed first and the
        // handler runs after it.
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("document-bench-" + std::to_string(::getpid())));
        });
        return made;
    }();
    return folder;
}

SharedMediaManager& benchMedia() {
    // The one media manager that every document here is given. Its constructor argument calls
    // benchFolder(), so the folder's removal is registered before this object is complete; at exit
    // the manager is therefore destroyed first and its folder removed afterwards.
    static SharedMediaManager media(benchFolder() / "TemporaryResources");
    return media;
}

// A saved package of 250 texts and 250 shapes, made once.
const fs::path& objectsPackage() {
    // The lambda runs on the first call only, so whichever bench asks first pays for building the
    // package. Callers ask for it before their timed part.
    static const fs::path package = [] {
        documentBenchApplication();
        // Drops log output for the rest of the run, so that writing messages is not part of the
        // measured times.
        setLogSink([](std::string_view) {});
        auto style = makeModelObject<TextVisualization>();
        style->setName("Bench");
        style->setFont(ArchivedFont{"DejaVu Sans", 18});
        // Installed before the first text object is made. The provider captures the shared pointer
        // by value, which keeps the style alive after this lambda has returned.
        CompositionTextObject::setDefaultStyleProvider([style] { return style; });
        CompositionDocument document;
        document.setSharedMediaManager(&benchMedia());
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({1920, 1080});
        // A shape and a text start together every half second and last four seconds. Pair 0 covers
        // 0 to 4 and pair 249 covers 124.5 to 128.5, so in the middle of the composition eight
        // pairs overlap at any time.
        for (int i = 0; i < 250; ++i) {
            const double start = i * 0.5;
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4);
            shape->setRect(Rect(10 + i, 20 + i, 200, 120), start);
            shape->setColor(RGBAColor::device(0.2, 0.5, 0.8, 1), start);
            container.addObject(shape);
            auto text = makeModelObject<CompositionTextObject>(&container);
            text->setStartTimeEndTime(vtl::test::timeMoveKey(), start, start + 4);
            container.addObject(text);
            text->setText("Text number " + std::to_string(i));
            text->setRect(Rect(300, 40 + i, 400, 60), start);
        }
        fs::path made = benchFolder() / "objects.vistrelcomposition";
        // A failed save is only printed and the path is returned all the same; the benches that
        // open the package check the result of reading it themselves.
        if (Status saved = document.writeSafelyToURL(made.string(), PackageIcon::Skip); !saved)
            std::fprintf(stderr, "document_bench: %s\n", saved.error().c_str());
        document.tearDown();
        return made;
    }();
    return package;
}

// Takes the composition file out of the saved package, making the package first if needed. The
// result is unwrapped without a check, so the package must have been saved.
std::vector<std::uint8_t> compositionBytes() {
    return FileHandle::readWholeFile((objectsPackage() / package::compositionFileName).string()).value();
}

void BM_OpenComposition(benchmark::State& state) {
    const fs::path& package = objectsPackage();
    for (auto _ : state) {
        CompositionDocument document;
        document.setSharedMediaManager(&benchMedia());
        if (!document.readFromURL(package.string()).ok()) state.SkipWithError("the package does not open");
        // Tearing down is left out of the time. The document's construction and its destruction at
        // the end of the round are still counted, along with the reading.
        state.PauseTiming();
        document.tearDown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the object graph decoded from bytes already in memory.
void BM_UnarchiveComposition(benchmark::State& state) {
    // Read before the loop, so the baseline holds no file access: the difference from
    // BM_OpenComposition is what the package and the document add to the decoding.
    const std::vector<std::uint8_t> bytes = compositionBytes();
    package::registerDocumentClasses();
    for (auto _ : state) {
        // A new unarchiver each round, so no round can reuse objects decoded by the one before.
        KeyedUnarchiver coder;
        if (!coder.open(bytes).ok()) state.SkipWithError("damaged");
        auto root = coder.decodeDictionaryForKey("root");
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_UnarchiveComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveComposition(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&benchMedia());
    if (!document.readFromURL(objectsPackage().string()).ok())
        state.SkipWithError("the package does not open");
    // One save before the clock starts, so that each timed save finds a package already at the
    // target. The first timed round then does the same work as the later ones.
    const fs::path target = benchFolder() / "saved.vistrelcomposition";
    (void)document.writeSafelyToURL(target.string(), PackageIcon::Skip);
    for (auto _ : state) {
        if (!document.writeSafelyToURL(target.string(), PackageIcon::Skip).ok())
            state.SkipWithError("save failed");
    }
    document.tearDown();
}
BENCHMARK(BM_SaveComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same root archived and written durably (written, synced) to one file.
void BM_ArchiveAndWriteComposition(benchmark::State& state) {
    CompositionDocument document;
    document.setSharedMediaManager(&benchMedia());
    if (!document.readFromURL(objectsPackage().string()).ok())
        state.SkipWithError("the package does not open");
    package::RootValues root;
    // The root is filled once from the opened document, outside the loop. A timed round is then
    // only archiving, truncating the file, writing, syncing and closing.
    root.container = document.objectsContainer();
    root.mediaEntries = benchMedia().entriesForDocument(&document);
    const fs::path target = benchFolder() / "plain-composition";
    for (auto _ : state) {
        Result<PlistBytes> bytes = package::archiveRoot(root);
        Result<FileHandle> file = FileHandle::open(target.string(), FileOpenMode::CreateTruncate);
        if (!bytes || !file) state.SkipWithError("cannot write");
        (void)file.value().writeAll(bytes.value().data(), bytes.value().size());
        (void)file.value().sync();
        (void)file.value().close();
    }
    document.tearDown();
}
BENCHMARK(BM_ArchiveAndWriteComposition)->Unit(benchmark::kMillisecond)->UseRealTime();

// The size in megabytes, never below 1. A missing variable gives 64, and so do text without a
// leading number, which strtol reads as 0, and negative values.
std::uint64_t recordingMegabytes() {
    const char* text = std::getenv("DOCUMENT_BENCH_RECORDING_MB");
    const long value = text ? std::strtol(text, nullptr, 10) : 64;
    return value > 0 ? std::uint64_t(value) : 64;
}

// A recording package of the size: a few large files and some small ones.
const fs::path& recordingPackage() {
    static const fs::path package = [] {
        fs::path made = benchFolder() / "large.vistrelRecord";
        fs::create_directories(made);
        // The fixed seed gives the same bytes in every run, so runs can be compared. Random words
        // leave no zero runs or repeats that a file system could store more cheaply than real
        // frames.
        std::mt19937_64 random(3);
        // One megabyte as 64-bit words: 1048576 / 8 = 131072 of them. The block is refilled for
        // each megabyte written, so memory use stays the same for a 1 GB recording.
        std::vector<std::uint64_t> block((1 << 20) / 8);
        const std::uint64_t megabytes = recordingMegabytes();
        // The size is split evenly over four files: 64 gives four of 16 MB, 1024 gives four of 256
        // MB.
        for (int file = 0; file < 4; ++file) {
            std::ofstream out(made / ("frames" + std::to_string(file)), std::ios::binary);
            for (std::uint64_t mb = 0; mb < megabytes / 4; ++mb) {
                for (auto& word : block)
                    word = random();
                out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
            }
        }
        // Each small file holds just its own name, which adds files to the copy but next to
        // nothing to its size.
        for (const char* name : {"mouse", "metadata", "mouseVisualization"})
            std::ofstream(made / name) << name;
        return made;
    }();
    return package;
}

void BM_FirstSaveCopiesRecording(benchmark::State& state) {
    const fs::path& recording = recordingPackage();
    const fs::path target = benchFolder() / "copy.vistrelcomposition";
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, every round after the first would save over the previous copy and no
        // longer be a first save.
        fs::remove_all(target);
        auto document = std::make_unique<CompositionDocument>();
        document->setSharedMediaManager(&benchMedia());
        // Registers the recording with this round's document and counts one use of it while the
        // clock is stopped, so the timed part is the save alone.
        auto entry = benchMedia().entryForResourceWithFileSystemPath(recording.string(), document.get(),
                                                                     SharedMediaManager::ResourceCopy::None);
        entry->addToUsageCounter(1);
        state.ResumeTiming();
        if (!document->writeSafelyToURL(target.string(), PackageIcon::Skip).ok())
            state.SkipWithError("save failed");
        state.PauseTiming();
        document->tearDown();
        // The document is held by pointer so that it can be destroyed here, while the clock is
        // still stopped. As a plain local it would be destroyed after timing resumes.
        document.reset();
        state.ResumeTiming();
    }
    // Multiplication binds before the shift: 5 rounds of 64 MB are 320 << 20 = 335544320 bytes.
    // BM_CpRecording counts the same way, so the two throughputs compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * recordingMegabytes() << 20));
}
// The number of rounds is fixed because each one writes the whole recording; left to itself the
// library would choose how often to repeat it.
BENCHMARK(BM_FirstSaveCopiesRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Baseline: the coreutils copy of the same package.
void BM_CpRecording(benchmark::State& state) {
    const fs::path& recording = recordingPackage();
    const fs::path target = benchFolder() / "cp-copy";
    const std::string command = "cp -r '" + recording.string() + "' '" + target.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // If the target existed, `cp -r` would put the copy inside it instead of making it anew,
        // and the folder would grow with each round.
        fs::remove_all(target);
        state.ResumeTiming();
        // The time includes starting the shell and cp. The copying happens in a child process, so
        // only wall-clock time shows it, not this process's CPU time.
        if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * recordingMegabytes() << 20));
}
BENCHMARK(BM_CpRecording)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

namespace {

// --- Document commands

// The window a document's commands read the selection from; questions answer the default.
class BenchWindow : public CompositionDocumentWindow {
public:
    EditingState& editingState() override { return editing; }
    void animatedScrollToObject(const std::shared_ptr<CompositionBaseObject>&) override {}
    void takeValuesFromInspector() override {}
    DocumentAlertAnswer runAlert(const DocumentAlert&) override { return {}; }
    // Counted rather than sounded: the paste bench takes any beep as a sign that a command was
    // refused.
    void beep() override { ++beeps; }
    PlistDictionary expandedCollapsedPropertyViewStates() const override { return {}; }
    void setExpandedCollapsedPropertyViewStates(const PlistDictionary&) override {}
    std::vector<double> horizontalGuides() const override { return {}; }
    std::vector<double> verticalGuides() const override { return {}; }
    void setGuides(const std::vector<double>&, const std::vector<double>&) override {}
    void setPixelsPerSecond(double) override {}
    Rect windowFrame() const override { return {}; }
    Size screenSize() const override { return {}; }
    void setWindowFrame(const Rect&) override {}
    void resizeWindowToGoodInitialSize() override {}
    EditingState editing;
    int beeps = 0;
};

// A document of 100 shapes, all selected.
struct HundredObjects {
    HundredObjects() {
        documentBenchApplication();
        setLogSink([](std::string_view) {});
        document.setSharedMediaManager(&benchMedia());
        document.setWindow(&window);
        document.setPasteboard(&pasteboard);
        CompositionObjectsContainer& container = *document.objectsContainer();
        for (int i = 0; i < 100; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), i * 0.5, i * 0.5 + 4);
            shape->setRect(Rect(10 + i, 20 + i, 200, 120), i * 0.5);
            container.addObject(shape);
            objects.push_back(shape);
        }
        // Runs what adding the objects left queued, so that it does not fall into the first timed
        // round. The undo history is emptied next, so that a later undo takes back a paste and not
        // this setup.
        runMainLoopOnce(0);
        document.undoManager()->removeAllActions();
        window.editing.setSelectedObjects(objects);
    }
    // Members are destroyed in reverse order, so the window goes before the document. The document
    // therefore lets go of the window and is torn down here, while both still exist.
    ~HundredObjects() {
        document.setWindow(nullptr);
        document.tearDown();
    }
    CompositionDocument document;
    BenchWindow window;
    MemoryPasteboard pasteboard;
    ObjectList objects;
};

void BM_CopyPaste100Objects(benchmark::State& state) {
    HundredObjects bench;
    for (auto _ : state) {
        // Selects the original hundred again, whatever the previous round's paste and undo left
        // selected, so that each round copies the same objects.
        bench.window.editing.setSelectedObjects(bench.objects);
        bench.document.copy();
        bench.document.paste();
        state.PauseTiming();
        runMainLoopOnce(0);
        // The hundred originals and their hundred copies make 200. Any other count, or a beep,
        // means that the round did not measure a whole copy and paste.
        if (bench.window.beeps != 0 || bench.document.objectsContainer()->allObjects().size() != 200)
            state.SkipWithError("the paste did not happen");
        // Goes back to the hundred originals; otherwise the next round would end with 300 objects
        // and fail the check above. Clearing the history afterwards drops the redo entry too, so
        // it does not grow from round to round.
        bench.document.undoManager()->undo();
        runMainLoopOnce(0);
        bench.document.undoManager()->removeAllActions();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyPaste100Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: one keyed archive of the same 100 objects.
void BM_Archive100Objects(benchmark::State& state) {
    HundredObjects bench;
    for (auto _ : state) {
        KeyedArchiver archiver;
        archiver.encodeObject(KeyedArchiver::rootKey, ArchivedValue::array(bench.objects));
        benchmark::DoNotOptimize(archiver.finishEncoding());
    }
}
BENCHMARK(BM_Archive100Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The parts of copy and paste: the copy alone (one archive of the objects with their payload), and
// the pasted payload read and checked without placing anything (one unarchive of it).
void BM_Copy100Objects(benchmark::State& state) {
    HundredObjects bench;
    for (auto _ : state)
        bench.document.copy();
}
BENCHMARK(BM_Copy100Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPayloadOf100Objects(benchmark::State& state) {
    HundredObjects bench;
    // A single copy outside the loop fills the pasteboard, and its bytes are taken out once, so
    // the rounds measure reading them only. The dry run places nothing, so there is nothing to
    // undo between rounds.
    bench.document.copy();
    const std::vector<std::uint8_t> bytes = bench.pasteboard.dataForType(CompositionDocument::copyPasteType)
                                                .value_or(std::vector<std::uint8_t>{});
    for (auto _ : state) {
        auto read = bench.document.insertObjectsFromData(bytes, CompositionDocument::InsertRun::DryRun, 0);
        if (!read) state.SkipWithError("the payload does not read");
    }
}
BENCHMARK(BM_ReadPayloadOf100Objects)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten seconds of 1280 x 720 shapes and texts, saved once.
const fs::path& exportPackage() {
    static const fs::path package = [] {
        documentBenchApplication();
        setLogSink([](std::string_view) {});
        CompositionDocument document;
        document.setSharedMediaManager(&benchMedia());
        CompositionObjectsContainer& container = *document.objectsContainer();
        container.setCanvasSize({1280, 720});
        // The shapes start a quarter second apart and all end at 10, so the load rises until 4.75
        // seconds and all twenty are drawn from then on. The last one reaches from (780, 410) to
        // (1080, 590), still inside the canvas.
        for (int i = 0; i < 20; ++i) {
            auto shape = makeModelObject<CompositionShapeObject>(&container, int32_t(ShapeKind::Polygon));
            shape->setStartTimeEndTime(vtl::test::timeMoveKey(), i * 0.25, 10);
            shape->setRect(Rect(20 + 40 * i, 30 + 20 * i, 300, 180), i * 0.25);
            shape->setColor(RGBAColor::device(0.1 * (i % 10), 0.5, 0.8, 1), i * 0.25);
            container.addObject(shape);
        }
        fs::path made = benchFolder() / "export.vistrelcomposition";
        if (Status saved = document.writeSafelyToURL(made.string(), PackageIcon::Skip); !saved)
            std::fprintf(stderr, "document_bench: %s\n", saved.error().c_str());
        document.tearDown();
        return made;
    }();
    return package;
}

// The sheets answer at once: the default settings and a path.
class BenchSheets : public ExportSheets {
public:
    explicit BenchSheets(std::string path)
        : path_(std::move(path)) {}
    void showSettings(ExportSettings&, const std::string&,
                      std::function<void(std::optional<std::string>)> chosen) override {
        // Answers before showSettings returns, leaving the settings as they were passed in, so the
        // export goes on with them and no time is spent waiting for a user.
        chosen(path_);
    }
    void showProgress(double, std::function<void()>) override {}
    void advanceProgress(double) override {}
    void hideProgress() override {}
    // Keeps the text of the latest message instead of showing it; the bench reads an empty string
    // as an export without complaint.
    void showMessage(const std::string&, const std::string& text) override { failure = text; }
    void alertUser() override {}
    std::string failure;

private:
    std::string path_;
};

void BM_ExportThroughTheSheets(benchmark::State& state) {
    const fs::path movie = benchFolder() / "sheets.m4v";
    for (auto _ : state) {
        state.PauseTiming();
        CompositionDocument document;
        document.setSharedMediaManager(&benchMedia());
        if (Status read = document.readFromURL(exportPackage().string()); !read) {
            state.SkipWithError(read.error().c_str());
            // SkipWithError only marks the run as failed and does not leave the loop body, so the
            // break is what keeps an unread document from being exported.
            break;
        }
        state.ResumeTiming();
        bool ended = false;
        auto sheets = std::make_unique<BenchSheets>(movie.string());
        // Ownership of the sheets moves into the session below, and this pointer is kept to read
        // `failure` afterwards. It must not be used once the session is gone.
        BenchSheets* shown = sheets.get();
        ExportSession session(document.objectsContainer(), std::move(sheets));
        session.setEndHandler([&ended] { ended = true; });
        session.begin("sheets");
        // The session works through the main loop, so this thread has to keep running it. Only the
        // end handler ends the wait, and the clock stops right after it.
        while (!ended)
            runMainLoopOnce(0.01);
        state.PauseTiming();
        if (!shown->failure.empty() || !fs::exists(movie)) state.SkipWithError("the export failed");
        // Removed so that the check for the movie in the next round cannot be satisfied by this
        // round's file.
        fs::remove(movie);
        document.tearDown();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExportThroughTheSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The baseline: the export tool with the same settings (H.264, 60 frames per second, the canvas
// size, the encoder's bit rate).
void BM_ExportTool(benchmark::State& state) {
    const fs::path movie = benchFolder() / "tool.m4v";
    // Built before the loop, which also makes the export package outside the timed part. The
    // tool's path comes from the build as a macro, and its output is discarded, so only its exit
    // status tells of a failure.
    const std::string command = std::string(VISTREL_EXPORT_TOOL) + " '" + exportPackage().string() + "' '" +
                                movie.string() + "' --fps 60 >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("the export tool failed");
        state.PauseTiming();
        fs::remove(movie);
        state.ResumeTiming();
    }
}
// Wall-clock time is needed here because the tool runs as its own process; its start-up is counted
// as well.
BENCHMARK(BM_ExportTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
