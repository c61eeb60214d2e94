// vistrel-snippet-sheet PACKAGE ID [--time T] --save OUT: opens the composition or recording
// package PACKAGE as the application does and shows the configuration sheet of the built-in
// snippet ID, inserted at T seconds (default 0), on a plain window. OK saves the composition with
// the snippet as the package OUT and exits 0; Cancel, Escape or closing the window writes nothing
// and exits 3. The catalog is read from $XDG_DATA_HOME, presets from the settings in
// $XDG_CONFIG_HOME. Exits 1 with one line on standard error when the package cannot be opened, the
// snippet cannot be built or OUT cannot be saved, 2 on wrong arguments.

#include "document/CompositionDocument.h"
#include "document/DocumentOpening.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/mainloop/QtMainLoop.h"
#include "render/FilterCatalog.h"
#include "snippets/SnippetBuilders.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/SnippetManager.h"
#include "snippets/VTLSnippetController.h"
#include "snippets/views/SnippetConfigurationSheet.h"

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

using namespace vtl;

namespace {

// Checks all arguments first, so wrong ones return 2 before any Qt object or temporary folder
// exists. It then opens the package, adds the snippet to the document in memory and runs the sheet
// in the Qt event loop. One controller links the two halves: addSnippetToDocument receives it and
// the sheet then works on the same object. The document is written to disk only from the sheet's
// callback, and the status set there becomes the exit code.
constexpr const char* usage = "usage: vistrel-snippet-sheet PACKAGE ID [--time T] --save OUT";
constexpr int cancelledStatus = 3;

int usageError(const std::string& message) {
    std::fprintf(stderr, "vistrel-snippet-sheet: %s (%s)\n", message.c_str(), usage);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vistrel-snippet-sheet: %s\n", message.c_str());
    return 1;
}

// The whole text has to be used up by strtod: "2.5" gives 2.5, while "2.5s" leaves the end pointer
// on the "s" and gives nothing. "nan" and "inf" do parse, so isfinite turns them away.
std::optional<double> timeArgument(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

int runTool(int argc, char** argv) {
    std::optional<std::string> package, identifier, output;
    double time = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help") {
            std::printf("%s\n", usage);
            return 0;
        }
        if (argument == "--time") {
            if (i + 1 >= argc) return usageError("--time needs a value.");
            const std::optional<double> value = timeArgument(argv[++i]);
            if (!value) return usageError("--time needs a finite number of seconds of at least 0.");
            time = *value;
        } else if (argument == "--save") {
            if (i + 1 >= argc) return usageError("--save needs a value.");
            output = argv[++i];
        } else if (argument.rfind("--", 0) == 0) {
            return usageError("unknown option " + argument + ".");
        } else if (!package) {
            package = argument;
        } else if (!identifier) {
            identifier = argument;
        } else {
            return usageError("only one package and one snippet can be given.");
        }
    }
    if (!package || !identifier) return usageError("a package and a snippet identifier are needed.");
    // A path such as "out/" has an empty file name and is refused here, before the user spends
    // time in the sheet.
    if (!output || std::filesystem::path(*output).filename().empty())
        return usageError("--save needs a package path.");

    // QApplication keeps references to the count and the array, so they are static and outlive it.
    // Qt sees only the program name, never the tool's own arguments.
    static int qtArgc = 1;
    static char qtName[] = "vistrel-snippet-sheet";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication application(qtArgc, qtArgv);
    installQtMainLoop();

    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("vistrel-snippet-sheet-" + std::to_string(::getpid()));
    // Locals are destroyed in reverse order. Declared before the media manager and the document,
    // this guard removes the folder after both are gone, on early returns too. The error code
    // keeps a failed removal from throwing out of the destructor.
    struct RemoveTemporary {
        std::filesystem::path folder;
        ~RemoveTemporary() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removeTemporary{temporary};
    SharedMediaManager media(temporary);
    Result<std::unique_ptr<CompositionDocument>> opened = openDocument(*package, media);
    if (!opened) return failure(opened.error());
    std::unique_ptr<CompositionDocument> document = std::move(opened).value();

    const SnippetManager manager(SnippetManager::defaultSupportFolder());
    const std::shared_ptr<SnippetItem> item = manager.itemWithIdentifier(*identifier);
    if (!item) return failure("there is no snippet " + *identifier + ".");
    if (!item->isProtected()) return failure("the snippet " + *identifier + " is not built-in.");
    // An identifier without a builder call skips this check and goes on to the insertion below.
    if (const auto call = builderCallForIdentifier(item->identifier()); call) {
        if (auto reason = unavailableSnippetBuilderReason(call->builder))
            return failure("the snippet " + *identifier + " cannot be built: " + *reason);
    }
    // Asked before the insertion, so a refusal comes while the document is still unchanged.
    if (!canAddSnippet(*item, *document, time))
        return failure("the snippet " + *identifier + " cannot be added at " + std::to_string(time) +
                       " s: it needs a video track there.");
    auto controller = std::make_shared<VTLSnippetController>();
    controller->setIdentifierForItem(item->identifier());
    if (Status built = addSnippetToDocument(*document, *item, SnippetInsertMode::Overlay, 0, time,
                                            *controller, SnippetBuilderRegistry::shared(), nullptr);
        !built)
        return failure(built.error());

    QWidget host;
    host.setWindowTitle(QString::fromStdString("vistrel-snippet-sheet " + item->identifier()));
    host.resize(1280, 800);
    host.show();
    // Stays at this value unless the callback reports OK, which replaces it with 0, or with 1 when
    // saving fails.
    int status = cancelledStatus;
    auto* sheet = new SnippetConfigurationSheet(controller, UserDefaults::standard(), &host);
    // The callback captures locals by reference. That holds because exec() below returns before
    // any of them goes out of scope.
    sheet->begin([&](bool ok) {
        if (ok) {
            const Status saved = document->writeSafelyToURL(*output);
            status = saved ? 0 : failure(saved.error());
        }
        // The exit is queued so that it runs from the event loop after the callback has returned,
        // and so that it isn't lost if the callback comes before exec() has started. Its 0 only
        // ends the loop; the process exits with status.
        QMetaObject::invokeMethod(
            &application, [] { QApplication::exit(0); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    // Deleted while its parent is still alive. Qt then takes it out of the parent's child list, so
    // host doesn't delete it a second time.
    delete sheet;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Effects added here take the defaults and ranges the program gives them.
    vtl::installFilterDescriptionCatalog(vtl::FilterCatalog::standard());
    // Unwinding out of runTool destroys its locals first, so the temporary folder is already
    // removed when the message is printed.
    try {
        return runTool(argc, argv);
    } catch (const std::bad_alloc&) {
        return failure("there is not enough memory for this input.");
    }
}
