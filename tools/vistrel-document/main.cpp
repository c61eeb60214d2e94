// vistrel-document INPUT [--summary] [--snippets] [--add-snippet ID [--time T] [--insert
// [--transition-time S]] [--preset NAME]] [--snippet-preview ID [--time T] --out FILE.png
// [--size WxH]] [--generate-snippet NAME [--objects I,J,...]] [--delete-snippet ID] [--undo]
// [--save OUT]: opens the composition package or recording package INPUT as the application does,
// prints a summary of it (also when nothing else is asked), lists the snippet catalog with what
// can be added at --time (default 0), renders a built-in snippet as the browser's preview builds it
// (at insert time 0, off the document, shown at --time, default 2) into a PNG, makes a custom
// snippet NAME of the listed objects (indexes from 0 into the summary's list; all by default),
// copying their media as the naming sheet does, and prints "snippet IDENTIFIER", deletes a custom
// snippet as the browser does, adds a snippet as OK on its sheet would (untouched, or with the last
// stored preset of the name applied through its inspectors; custom snippets laid over or, with
// --insert, inserted with the transition time), undoes the last undo step, and saves it as the
// composition package OUT. The catalog is read from $XDG_DATA_HOME, presets from the settings in
// $XDG_CONFIG_HOME. Exits 1 with one line on standard error when the input cannot be opened, the
// snippet cannot be made, deleted, added or previewed, the preset is unknown (nothing is saved
// then) or a file cannot be written, 2 on wrong arguments. Log lines are shown only with
// VISTREL_DOCUMENT_LOG set in the environment.

#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "document/DocumentPackage.h"
#include "model/CompositionBaseObject.h"
#include "model/CompositionChapterMark.h"
#include "model/SharedMediaManager.h"
#include "modernizer/ModernizerProcess.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "render/FilterCatalog.h"
#include "render/VTLObjectsContainerImageGenerator.h"
#include "snippets/CustomSnippetGeneration.h"
#include "snippets/CustomSnippetInserter.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/SnippetPresets.h"
#include "snippets/SnippetPreviewBuild.h"
#include "snippets/VTLSnippetController.h"

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vtl;

namespace {

constexpr const char* usage =
    "usage: vistrel-document INPUT [--summary] [--snippets] [--add-snippet ID [--time T] "
    "[--insert [--transition-time S]] [--preset NAME]] [--snippet-preview ID [--time T] --out FILE.png "
    "[--size WxH]] [--generate-snippet NAME [--objects I,J,...]] [--delete-snippet ID] [--undo] [--save OUT]";
// Preview sides beyond this are refused (the generator's limit).
constexpr long maximumPreviewSide = 16384;
// The browser's preview shows the snippet at this time unless told.
constexpr double defaultPreviewSeconds = 2.0;

int usageError(const std::string& message) {
    std::fprintf(stderr, "vistrel-document: %s (%s)\n", message.c_str(), usage);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vistrel-document: %s\n", message.c_str());
    return 1;
}

void printSummary(const std::string& input, CompositionDocument& document) {
    const CompositionObjectsContainer& container = *document.objectsContainer();
    const Size canvas = container.canvasSize();
    std::printf("composition %s\n", input.c_str());
    std::printf("canvas %g x %g\n", canvas.width, canvas.height);
    std::printf("duration %.3f s\n", document.documentDuration());
    std::printf("time scale %g s\n", document.timeScale());
    std::printf("tracks %zu\n", container.countOfTracks());
    std::printf("objects %zu\n", container.allObjects().size());
    for (const auto& object : container.allObjects()) {
        const auto& track = object->containerTrack();
        // The span the timeline shows: a recording's own times count from its movie, not the composition.
        std::printf("  %s \"%s\" track %d from %.3f to %.3f\n", object->className().c_str(),
                    object->name().c_str(), track ? int(track->trackNumber()) : 0, object->snapStartTime(),
                    object->snapEndTime());
    }
    const MediaEntryList entries = document.sharedMediaManager().entriesForDocument(&document);
    std::printf("media %zu\n", entries.size());
    for (const auto& entry : entries) {
        std::printf("  %s%s\n", entry->relativePathFromDocumentRoot().c_str(),
                    entry->isMissing() ? " (missing)" : "");
    }
    std::printf("chapter marks %zu\n", container.chapterMarks().size());
    for (const auto& mark : container.chronologicallySortedChapterMarks())
        std::printf("  %.3f \"%s\"\n", mark->time(), mark->name().c_str());
}

// A number argument; none when the text is not a number (infinities and NaN are numbers here and
// are refused later, as the application refuses them).
std::optional<double> numberArgument(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') return std::nullopt;
    return value;
}

void printSnippets(const SnippetManager& manager, const CompositionDocument& document, double time) {
    for (const auto& section : manager.snippets()) {
        std::printf("section %s\n", section->sectionID.c_str());
        for (const auto& item : section->snippets)
            std::printf("  %s %s %s \"%s\"\n", item->identifier().c_str(),
                        item->isProtected() ? "built-in" : "custom",
                        canAddSnippet(*item, document, time) ? "enabled" : "disabled", item->name().c_str());
    }
}

struct SnippetRequest {
    std::string identifier;
    double time = 0;
    bool insert = false;
    double transitionTime = 0;
    std::optional<std::string> presetName;
};

struct PreviewRequest {
    std::string identifier;
    std::string out;
    std::optional<Size> size;
};

// The last stored preset of the name for the snippet.
std::optional<PlistDictionary> storedPreset(const std::string& identifier, const std::string& name) {
    const SnippetPresetStore store(UserDefaults::standard());
    std::optional<PlistDictionary> found;
    for (PlistDictionary& preset : store.presetsForIdentifier(identifier))
        if (const std::string* presetName =
                preset.find("name") ? preset.find("name")->stringValue() : nullptr;
            presetName && *presetName == name)
            found = std::move(preset);
    return found;
}

std::optional<long> sideArgument(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
        return std::nullopt;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > maximumPreviewSide) return std::nullopt;
    return value;
}

Status writePreview(CompositionDocument& document, const SnippetManager& manager,
                    const PreviewRequest& request, double time) {
    const std::shared_ptr<SnippetItem> item = manager.itemWithIdentifier(request.identifier);
    if (!item) return fail("there is no snippet " + request.identifier + ".");
    if (!item->isProtected()) return fail("the snippet " + request.identifier + " is not built-in.");
    if (const auto call = builderCallForIdentifier(item->identifier()); call) {
        if (auto reason = unavailableSnippetBuilderReason(call->builder))
            return fail("the snippet " + request.identifier + " cannot be built: " + *reason);
    }
    if (!canAddSnippet(*item, document, 0))
        return fail("the snippet " + request.identifier + " cannot be built: it needs a video track at 0 s.");
    Result<std::shared_ptr<CompositionObjectsContainer>> built =
        buildSnippetPreview(document, *item, SnippetBuilderRegistry::shared());
    if (!built) return fail(built.error());
    const CompositionObjectsContainer& preview = *built.value();
    VTLObjectsContainerImageGenerator generator(request.size ? *request.size : preview.canvasSize(), 1.0f,
                                                nullptr, GeneratorAlpha::With);
    Result<BitmapImage> rendered = generator.bitmapFromObjectsContainer(preview, time, false);
    if (!rendered) return fail("the preview cannot be made: " + rendered.error());
    const BitmapImage& image = rendered.value();
    auto bitmap = std::make_shared<Bitmap>(int(image.width()), int(image.height()));
    if (!bitmap->data()) return fail("there is not enough memory for the preview.");
    for (std::size_t y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->data() + y * bitmap->bytesPerRow(), image.rowAt(y), image.width() * 4);
    const std::vector<std::uint8_t> encoded = bitmap->pngData();
    if (encoded.empty()) return fail("the preview cannot be encoded as PNG.");
    std::FILE* file = std::fopen(request.out.c_str(), "wb");
    if (!file) return fail("cannot write " + request.out + ": " + std::strerror(errno) + ".");
    const bool written = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(request.out.c_str());
        return fail("cannot write " + request.out + ": " + std::strerror(written ? errno : writeError) + ".");
    }
    return {};
}

// "I,J,...": indexes from 0, each listed once; none for anything else.
std::optional<std::vector<std::size_t>> objectIndexes(const std::string& text) {
    std::vector<std::size_t> indexes;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string part =
            text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const auto index = std::size_t(std::stoul(part));
        if (std::find(indexes.begin(), indexes.end(), index) != indexes.end()) return std::nullopt;
        indexes.push_back(index);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return indexes;
}

// Makes a custom snippet of the objects as the naming sheet's OK does; prints its identifier.
Status generateSnippet(SnippetManager& manager, CompositionDocument& document, const std::string& name,
                       const std::optional<std::vector<std::size_t>>& indexes) {
    const ObjectList& all = document.objectsContainer()->allObjects();
    ObjectList objects;
    if (!indexes) objects = all;
    for (std::size_t index : indexes.value_or(std::vector<std::size_t>{})) {
        if (index >= all.size())
            return fail("there is no object " + std::to_string(index) + "; the composition has " +
                        std::to_string(all.size()) + ".");
        objects.push_back(all[index]);
    }
    // Without a window the snippet is made before this returns.
    Result<std::shared_ptr<SnippetItem>> made = fail("the snippet was not made");
    generateCustomSnippet(
        document, objects, name, manager,
        [&made](Result<std::shared_ptr<SnippetItem>> outcome) { made = std::move(outcome); });
    if (!made) return fail("the snippet cannot be made: " + made.error());
    std::printf("snippet %s\n", made.value()->identifier().c_str());
    return {};
}

Status deleteSnippet(SnippetManager& manager, const std::string& identifier) {
    const std::shared_ptr<SnippetItem> item = manager.itemWithIdentifier(identifier);
    if (!item) return fail("there is no snippet " + identifier + ".");
    if (item->isProtected()) return fail("the snippet " + identifier + " is built-in.");
    if (Status deleted = deleteCustomSnippet(manager, item); !deleted)
        return fail("the snippet " + identifier + " cannot be deleted: " + deleted.error());
    return {};
}

// Adds the snippet as OK on its untouched sheet would; prints what went into the document.
Status addSnippet(SnippetManager& manager, CompositionDocument& document, const SnippetRequest& request) {
    const std::shared_ptr<SnippetItem> item = manager.itemWithIdentifier(request.identifier);
    if (!item) return fail("there is no snippet " + request.identifier + ".");
    if (!std::isfinite(request.time) || request.time < 0)
        return fail("--time needs a finite time of 0 or more.");
    if (!std::isfinite(request.transitionTime) || request.transitionTime < 0)
        return fail("--transition-time needs a finite duration of 0 or more.");
    if (const auto call = builderCallForIdentifier(item->identifier()); call) {
        if (auto reason = unavailableSnippetBuilderReason(call->builder))
            return fail("the snippet " + request.identifier + " cannot be added: " + *reason);
    }
    if (!canAddSnippet(*item, document, request.time))
        return fail("the snippet " + request.identifier + " cannot be added at " +
                    std::to_string(request.time) + " s: it needs a video track there.");
    if (!item->isProtected() && !manager.dataForSnippetID(item->identifier()))
        return fail("the snippet " + request.identifier + " has no data.");
    const CompositionObjectsContainer& container = *document.objectsContainer();
    std::set<const CompositionBaseObject*> before;
    for (const auto& object : container.allObjects())
        before.insert(object.get());
    std::optional<PlistDictionary> preset;
    if (request.presetName) {
        if (!item->isProtected()) return fail("the snippet " + request.identifier + " has no presets.");
        preset = storedPreset(item->identifier(), *request.presetName);
        if (!preset)
            return fail("the snippet " + request.identifier + " has no preset \"" + *request.presetName +
                        "\".");
    }
    VTLSnippetController controller;
    controller.setIdentifierForItem(item->identifier());
    const SnippetInsertMode mode = request.insert ? SnippetInsertMode::Insert : SnippetInsertMode::Overlay;
    CustomSnippetInserter inserter(manager);
    if (Status dispatched = addSnippetToDocument(document, *item, mode, request.transitionTime, request.time,
                                                 controller, SnippetBuilderRegistry::shared(), &inserter);
        !dispatched)
        return dispatched;
    if (item->isProtected()) {
        if (preset) {
            if (Status applied = controller.applyPreset(*preset); !applied) {
                controller.cancel();
                return fail("the preset \"" + *request.presetName +
                            "\" cannot be applied: " + applied.error());
            }
        }
        if (Status committed = controller.commit(); !committed) return committed;
    }
    for (const auto& object : container.allObjects()) {
        if (before.count(object.get())) continue;
        const auto& track = object->containerTrack();
        std::printf("added %s \"%s\" track %d from %.3f to %.3f\n", object->className().c_str(),
                    object->name().c_str(), track ? int(track->trackNumber()) : 0, object->snapStartTime(),
                    object->snapEndTime());
    }
    return {};
}

int runTool(int argc, char** argv) {
    std::optional<std::string> input, output;
    bool summary = false;
    bool listSnippets = false;
    bool undo = false;
    bool timeGiven = false;
    bool transitionGiven = false;
    bool addRequested = false;
    SnippetRequest request;
    std::optional<PreviewRequest> preview;
    std::optional<std::string> previewOut, sizeText;
    std::optional<std::string> generateName, deleteIdentifier, objectsText;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::printf("%s\n", usage);
            return 0;
        }
        if (argument == "--summary") {
            summary = true;
        } else if (argument == "--snippets") {
            listSnippets = true;
        } else if (argument == "--undo") {
            undo = true;
        } else if (argument == "--insert") {
            request.insert = true;
        } else if (argument == "--add-snippet") {
            if (i + 1 >= argc) return usageError("--add-snippet needs a snippet identifier.");
            request.identifier = argv[++i];
            addRequested = true;
        } else if (argument == "--preset") {
            if (i + 1 >= argc) return usageError("--preset needs a preset name.");
            request.presetName = argv[++i];
        } else if (argument == "--snippet-preview") {
            if (i + 1 >= argc) return usageError("--snippet-preview needs a snippet identifier.");
            preview = PreviewRequest{argv[++i], {}, std::nullopt};
        } else if (argument == "--generate-snippet") {
            if (i + 1 >= argc) return usageError("--generate-snippet needs a name.");
            generateName = argv[++i];
        } else if (argument == "--objects") {
            if (i + 1 >= argc) return usageError("--objects needs a list of object indexes.");
            objectsText = argv[++i];
        } else if (argument == "--delete-snippet") {
            if (i + 1 >= argc) return usageError("--delete-snippet needs a snippet identifier.");
            deleteIdentifier = argv[++i];
        } else if (argument == "--out") {
            if (i + 1 >= argc) return usageError("--out needs a value.");
            previewOut = argv[++i];
        } else if (argument == "--size") {
            if (i + 1 >= argc) return usageError("--size needs a value.");
            sizeText = argv[++i];
        } else if (argument == "--time" || argument == "--transition-time") {
            if (i + 1 >= argc) return usageError(argument + " needs a value.");
            const std::optional<double> value = numberArgument(argv[++i]);
            if (!value) return usageError(argument + " needs a number of seconds.");
            (argument == "--time" ? request.time : request.transitionTime) = *value;
            (argument == "--time" ? timeGiven : transitionGiven) = true;
        } else if (argument == "--save") {
            if (i + 1 >= argc) return usageError("--save needs a value.");
            output = argv[++i];
        } else if (argument.rfind("--", 0) == 0) {
            return usageError("unknown option " + argument + ".");
        } else if (input) {
            return usageError("only one input can be opened.");
        } else {
            input = argument;
        }
    }
    if (!input) return usageError("no input given.");
    if (request.insert && !addRequested) return usageError("--insert needs --add-snippet.");
    if (transitionGiven && !request.insert) return usageError("--transition-time needs --insert.");
    if (timeGiven && !addRequested && !listSnippets && !preview)
        return usageError("--time needs --snippets, --add-snippet or --snippet-preview.");
    if (request.presetName && !addRequested) return usageError("--preset needs --add-snippet.");
    if ((previewOut || sizeText) && !preview) return usageError("--out and --size need --snippet-preview.");
    if (preview) {
        if (!previewOut) return usageError("--snippet-preview needs --out.");
        std::string extension = std::filesystem::path(*previewOut).extension().string();
        for (char& c : extension)
            c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (extension != ".png")
            return usageError("the preview \"" + *previewOut + "\" does not end in .png.");
        preview->out = *previewOut;
        if (sizeText) {
            const std::size_t x = sizeText->find('x');
            const std::optional<long> w =
                x == std::string::npos ? std::nullopt : sideArgument(sizeText->substr(0, x));
            const std::optional<long> h =
                x == std::string::npos ? std::nullopt : sideArgument(sizeText->substr(x + 1));
            if (!w || !h)
                return usageError("the size \"" + *sizeText + "\" is not WxH with sides from 1 to " +
                                  std::to_string(maximumPreviewSide) + ".");
            preview->size = Size{double(*w), double(*h)};
        }
    }
    std::optional<std::vector<std::size_t>> indexes;
    if (objectsText) {
        if (!generateName) return usageError("--objects needs --generate-snippet.");
        indexes = objectIndexes(*objectsText);
        if (!indexes)
            return usageError("the objects \"" + *objectsText +
                              "\" are not indexes I,J,... listed once each.");
    }
    if (output && std::filesystem::path(*output).filename().empty())
        return usageError("--save needs a package path.");

    // Texts lay out and the package icon is drawn with the font system, which needs an
    // application object; no display is used.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int qtArgc = 1;
    static char qtName[] = "vistrel-document";
    static char* qtArgv[] = {qtName, nullptr};
    // The tool reports a failure in one line of its own; notes of the toolkit and the log would add more.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (!std::getenv("VISTREL_DOCUMENT_LOG")) setLogSink([](std::string_view) {});
    QGuiApplication application(qtArgc, qtArgv);

    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("vistrel-document-" + std::to_string(::getpid()));
    struct RemoveTemporary {
        std::filesystem::path folder;
        ~RemoveTemporary() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removeTemporary{temporary};
    SharedMediaManager media(temporary);
    ModernizerProcess modernizer(ModernizerProcess::toolBesideRunningProgram());
    auto document = std::make_unique<CompositionDocument>();
    document->setSharedMediaManager(&media);
    document->setLegacyMovieConverter(&modernizer);
    document->setSaveCancellation([] { return interrupts::caughtSignal() != 0; });
    // The input is only read: a save goes where --save says.
    document->setPackageAccess(PackageAccess::ReadOnly);
    const std::string type =
        isRecordingPackagePath(*input) ? package::recordingTypeName : "vistrelcomposition";
    const Status read = document->readFromURL(*input, type);
    // A signal that came while starting or reading (which it stops) ends the tool before anything
    // is written.
    if (interrupts::caughtSignal() != 0) {
        if (output)
            std::fprintf(stderr, "vistrel-document: interrupted; %s was left as it was.\n", output->c_str());
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
        interrupts::endAsInterrupted();
    }
    if (!read) return failure(read.error());
    const bool catalogUsed = addRequested || listSnippets || preview || generateName || deleteIdentifier;
    if (catalogUsed) {
        if (!std::isfinite(request.time) || request.time < 0)
            return failure("--time needs a finite time of 0 or more.");
        SnippetManager manager(SnippetManager::defaultSupportFolder());
        if (generateName) {
            if (Status made = generateSnippet(manager, *document, *generateName, indexes); !made)
                return failure(made.error());
        }
        if (deleteIdentifier) {
            if (Status deleted = deleteSnippet(manager, *deleteIdentifier); !deleted)
                return failure(deleted.error());
        }
        if (listSnippets) printSnippets(manager, *document, request.time);
        if (preview) {
            if (Status written = writePreview(*document, manager, *preview,
                                              timeGiven ? request.time : defaultPreviewSeconds);
                !written)
                return failure(written.error());
        }
        if (addRequested) {
            if (Status added = addSnippet(manager, *document, request); !added) return failure(added.error());
        }
    }
    if (undo) {
        // The pass's changes close into their undo step first.
        runMainLoopOnce(0);
        if (!document->undoManager()->canUndo()) return failure("there is nothing to undo.");
        document->undoManager()->undo();
    }
    if (summary || (!output && !catalogUsed && !undo)) printSummary(*input, *document);
    if (output) {
        if (Status saved = document->writeSafelyToURL(*output); !saved) {
            if (interrupts::caughtSignal() == 0) return failure(saved.error());
            std::fprintf(stderr, "vistrel-document: interrupted; %s was left as it was.\n", output->c_str());
            std::error_code ignored;
            std::filesystem::remove_all(temporary, ignored);
            interrupts::endAsInterrupted();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C and SIGTERM are noted from the first moment (a shell may start the tool with them
    // ignored), and cancel a save between its steps instead of cutting it anywhere.
    vtl::interrupts::catchInterrupts();
    // Effects added here take the defaults and ranges the program gives them.
    vtl::installFilterDescriptionCatalog(vtl::FilterCatalog::standard());
    // Running out of memory on a large input is reported as any other failure is, never an abort.
    try {
        return runTool(argc, argv);
    } catch (const std::bad_alloc&) {
        return failure("there is not enough memory for this input.");
    }
}
