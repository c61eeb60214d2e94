// vistrel-export --sign-in | --sign-out |
//   INPUT --upload --title T --tags T [--description D] [--category ID]
//   [--privacy public|unlisted|private] [--language CODE] --confirm-rights
#include "UploadCommands.h"

#include "document/DocumentOpening.h"
#include "document/SpeechSynthesisTracker.h"
#include "export/CompositionUploadExport.h"
#include "export/YouTubeUploadForm.h"
#include "export/YouTubeUploadLanguages.h"
#include "export/upload/VideoServiceClient.h"
#include "export/upload/VideoServiceRegistration.h"
#include "model/SharedMediaManager.h"
#include "model/VistrelLanguage.h"
#include "platform/foundation/InterruptSignals.h"
#include "platform/foundation/Log.h"
#include "platform/mainloop/QtMainLoop.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

namespace vtl::tool {

namespace {

// Runs the command lines that sign in to the video service, sign out of it, or export a
// composition as a movie and upload it. The argument parser fills one plain struct, checks it and
// hands it to one command function, which builds a ToolLoop before its client. Sign-in and upload
// start work that reports through callbacks, and those end the run by giving the loop an exit
// status; sign-out returns without running the loop. An upload goes through category lookup when
// none was given, then export, then sending, each step started from the completion of the one
// before. Results go to standard output, progress and failures to standard error.
constexpr const char* uploadUsage =
    "usage: vistrel-export --sign-in | --sign-out | INPUT --upload --title T --tags T [--description D] "
    "[--category ID] [--privacy public|unlisted|private] [--language CODE] --confirm-rights";

// Returns exit status 2, for wrong arguments, so that a caller can print and leave in one return
// statement.
int uploadUsageError(const std::string& message) {
    std::fprintf(stderr, "vistrel-export: %s (%s)\n", message.c_str(), uploadUsage);
    return 2;
}

// Returns exit status 1, for work that failed. The value is handed on either as a function's
// return or to ToolLoop::finish.
int uploadFailure(const std::string& message) {
    std::fprintf(stderr, "vistrel-export: %s\n", message.c_str());
    return 1;
}

// An optional left empty means the option was not given, which differs from an empty value:
// without --privacy the form keeps its default, while --privacy "" is refused as unknown.
struct UploadArguments {
    bool signIn = false, signOut = false, upload = false;
    std::optional<std::string> input, title, tags, description, category, privacy, language;
    bool confirmRights = false;
};

// Keeps the process's one application object and runs its loop until `finish` is called.
class ToolLoop {
public:
    ToolLoop() {
        // The last argument 0 keeps a platform already set in the environment; offscreen is just
        // the fallback, so no display is needed.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Toolkit notes and log lines are dropped, so that standard error carries just the tool's
        // own progress and failure lines.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        // The application object comes before the main loop and the interrupt timer, which is its
        // child and needs its event loop to fire.
        application_ = std::make_unique<QGuiApplication>(argc_, argv_);
        installQtMainLoop();
        setLogSink([](std::string_view) {});
        interrupts::catchInterrupts();
        connectInterrupts();
    }
    // Takes down in the reverse order of the constructor: the main loop is uninstalled while the
    // application object still exists.
    ~ToolLoop() {
        uninstallQtMainLoop();
        application_.reset();
    }
    // Holds one stop action; a later call replaces the earlier. The callers' actions refer to
    // their local variables, so they are valid just while the calling function runs.
    void onInterrupt(std::function<void()> stop) { stop_ = std::move(stop); }
    // A callback may call finish before the loop starts, when QCoreApplication::exit has no
    // effect. The stored status covers that case: after an early finish(1), run returns 1 at once
    // instead of waiting in exec for an end that has already come.
    int run() { return status_ >= 0 ? status_ : QCoreApplication::exec(); }
    void finish(int status) {
        status_ = status;
        QCoreApplication::exit(status);
    }

private:
    void connectInterrupts() {
        auto* poll = new QTimer(application_.get());
        // A caught signal is just noted, so the timer looks for it every 50 ms and does the
        // stopping in ordinary code. It fires while events are processed; a signal during blocking
        // work is noticed afterwards.
        QObject::connect(poll, &QTimer::timeout, [this] {
            if (interrupts::caughtSignal() == 0) return;
            // The running work is cancelled before the process ends; with no action set there is
            // nothing to cancel.
            if (stop_) stop_();
            std::fprintf(stderr, "vistrel-export: interrupted.\n");
            interrupts::endAsInterrupted();
        });
        poll->start(50);
    }

    // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are static
    // rather than locals of the constructor.
    static inline int argc_ = 1;
    static inline char name_[] = "vistrel-export";
    static inline char* argv_[] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> application_;
    std::function<void()> stop_;
    // -1 means not finished yet, so statuses given to finish must be 0 or more.
    int status_ = -1;
};

// The holder owns the client and the returned pointer borrows it, so the holder must outlive each
// use of the result. On failure the holder is left untouched.
Result<VideoServiceClient*> makeClient(std::unique_ptr<VideoServiceClient>& holder) {
    Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::fromEnvironment();
    if (!endpoints) return endpoints.asFailure();
    const VideoServiceRegistration registration = VideoServiceRegistration::fromEnvironment();
    if (!registration.isValid()) return fail("This build has no registration with the video service.");
    holder = std::make_unique<VideoServiceClient>(*endpoints, registration, keychain::defaultPath());
    return holder.get();
}

int signIn() {
    ToolLoop loop;
    std::unique_ptr<VideoServiceClient> holder;
    Result<VideoServiceClient*> client = makeClient(holder);
    if (!client) return uploadFailure(client.error());
    loop.onInterrupt([&] { (*client)->cancelSignIn(); });
    (*client)->signIn(
        [](const QUrl& url) {
            std::printf("%s\n", url.toEncoded().constData());
            // Standard output may be buffered when it is piped; without the flush a reader would
            // not get the address while the tool waits for the sign-in.
            std::fflush(stdout);
        },
        [&](Status status) {
            if (!status) {
                loop.finish(uploadFailure(status.error()));
                return;
            }
            std::printf("signed in as %s\n", (*client)->userName().toUtf8().constData());
            std::fflush(stdout);
            loop.finish(0);
        });
    return loop.run();
}

// Unlike makeClient, this does not check that the registration is valid, so a missing registration
// does not by itself stop a sign-out.
int signOut() {
    ToolLoop loop;
    Result<VideoServiceEndpoints> endpoints = VideoServiceEndpoints::fromEnvironment();
    if (!endpoints) return uploadFailure(endpoints.error());
    VideoServiceClient client(*endpoints, VideoServiceRegistration::fromEnvironment(),
                              keychain::defaultPath());
    if (Status removed = client.signOut(); !removed) return uploadFailure(removed.error());
    return 0;
}

// Builds the request's metadata from the form as it is at the time of the call. An empty
// description or tag list is left out, but the category is written even when empty, so it must be
// filled in first.
QByteArray videoJson(const YouTubeUploadForm& form) {
    QJsonObject snippet{{"title", QString::fromStdString(form.title)}};
    if (!form.description.empty()) snippet.insert("description", QString::fromStdString(form.description));
    if (!form.tags.empty()) {
        QJsonArray tags;
        for (const std::string& tag : splitYouTubeTags(form.tags))
            tags.append(QString::fromStdString(tag));
        snippet.insert("tags", tags);
    }
    snippet.insert("categoryId", QString::fromStdString(form.categoryId));
    const QJsonObject status{{"privacyStatus", QString::fromStdString(youTubePrivacyStatus(form.privacy))}};
    return QJsonDocument(QJsonObject{{"snippet", snippet}, {"status", status}})
        .toJson(QJsonDocument::Compact);
}

// Expects an input to be present; runUploadCommand checks that before calling.
int upload(const UploadArguments& arguments) {
    YouTubeUploadForm form;
    form.title = arguments.title.value_or("");
    form.tags = arguments.tags.value_or("");
    form.description = arguments.description.value_or("");
    form.categoryId = arguments.category.value_or("");
    form.rightsConfirmed = arguments.confirmRights;
    // Without the option, or with "public", the form's default privacy stays.
    if (arguments.privacy) {
        const std::string& privacy = *arguments.privacy;
        if (privacy == "unlisted")
            form.privacy = YouTubePrivacy::Unlisted;
        else if (privacy == "private")
            form.privacy = YouTubePrivacy::Private;
        else if (privacy != "public")
            return uploadUsageError("the privacy \"" + privacy + "\" is not public, unlisted or private.");
    }
    // The form is checked before the loop, the client and the document exist, so a wrong argument
    // costs no work.
    const YouTubeFormWarnings warnings = youTubeFormWarnings(form);
    if (warnings.title) return uploadUsageError("the title needs 3 characters or more.");
    if (warnings.tags) return uploadUsageError("the tags need 3 characters or more.");
    if (warnings.rights) return uploadUsageError("--confirm-rights is needed.");

    ToolLoop loop;
    std::unique_ptr<VideoServiceClient> holder;
    Result<VideoServiceClient*> made = makeClient(holder);
    if (!made) return uploadFailure(made.error());
    VideoServiceClient& client = **made;
    // Asked before the document is opened, so that a long export is not made for an upload that
    // cannot start.
    if (!client.isSignedIn())
        return uploadFailure("Not signed in to the video service; run vistrel-export --sign-in.");

    // The process number in the name keeps tools running at the same time out of each other's
    // folder.
    const std::filesystem::path temporary =
        std::filesystem::temp_directory_path() / ("vistrel-export-" + std::to_string(::getpid()));
    // Declared before the document that uses it, so it is destroyed after it.
    SharedMediaManager media(temporary);
    Result<std::unique_ptr<CompositionDocument>> opened =
        openDocument(*arguments.input, media, PackageAccess::ReadOnly);
    if (!opened) return uploadFailure(opened.error());
    // Speech still being made would be missing from the languages' sound, so the export waits for
    // it, but gives up after 120 seconds.
    if (!opened.value()->speechSynthesisTracker().waitUntilIdle(120))
        return uploadFailure("The speech of the composition is still being synthesized after two minutes.");
    const std::shared_ptr<CompositionObjectsContainer> container = opened.value()->objectsContainer();
    const YouTubeUploadLanguages languages(container->languagesToExport());
    std::shared_ptr<VistrelLanguage> language = languages.selected(0);
    if (arguments.language) {
        // Cleared first, so that a code matching no candidate leaves null and is refused instead
        // of falling back to the default language.
        language = nullptr;
        for (const auto& candidate : languages.languages())
            if (candidate->localeIdentifier() == *arguments.language) language = candidate;
        if (!language)
            return uploadUsageError("the composition has no language \"" + *arguments.language + "\".");
    }

    CompositionUploadExport exporter(container);
    // Set once both objects exist. Either the export or the upload may be running when a signal
    // comes, so both are cancelled.
    loop.onInterrupt([&] {
        client.cancel();
        exporter.cancel();
    });
    // Both this and exportMovie capture locals by reference. That holds because the function stays
    // in loop.run until a callback finishes it.
    auto sendMovie = [&](const std::string& path) {
        client.startUpload(
            {QString::fromStdString(path), videoJson(form),
             QString::fromStdString(mimeTypeForFilename(path))},
            [](qint64 sent, qint64 total) {
                std::fprintf(stderr, "\rvistrel-export: uploaded %lld of %lld bytes", (long long)sent,
                             (long long)total);
            },
            [&](Result<QString> videoId) {
                // Progress rewrites one line with a carriage return; this ends that line before a
                // message follows.
                std::fputc('\n', stderr);
                if (!videoId) {
                    loop.finish(uploadFailure(videoId.error()));
                    return;
                }
                std::printf("%s\n", videoId->toUtf8().constData());
                std::fflush(stdout);
                loop.finish(0);
            });
    };
    auto exportMovie = [&] {
        const Status started = exporter.start(
            language,
            [&](double seconds) {
                std::fprintf(stderr, "\rvistrel-export: exported %.1f of %.1f s", seconds,
                             exporter.movieLengthSeconds());
            },
            [&](Result<std::string> path) {
                std::fputc('\n', stderr);
                if (!path) {
                    loop.finish(uploadFailure(path.error()));
                    return;
                }
                // Success does not finish the loop here: the run goes on with the upload, whose
                // completion sets the status.
                sendMovie(*path);
            });
        // A refused start is finished here. With --category given this can happen before loop.run,
        // which then returns the stored 1.
        if (!started) loop.finish(uploadFailure(started.error()));
    };
    if (form.categoryId.empty()) {
        // As the sheet does: the first category the service lists.
        client.fetchCategories({}, [&](Result<std::vector<VideoCategory>> categories) {
            if (!categories || categories->empty()) {
                loop.finish(uploadFailure(categories ? std::string("The video service lists no categories.")
                                                     : categories.error()));
                return;
            }
            // The form is captured by reference, so the category set here is in the metadata that
            // sendMovie builds later.
            form.categoryId = categories->front().id.toStdString();
            exportMovie();
        });
    } else {
        exportMovie();
    }
    const int status = loop.run();
    // Both are cancelled whatever the status, while the locals their callbacks refer to still
    // exist.
    client.cancel();
    exporter.cancel();
    return status;
}

} // namespace

// Looks at the arguments in any position, so INPUT may stand before --upload.
bool isUploadCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--sign-in" || argument == "--sign-out" || argument == "--upload") return true;
    }
    return false;
}

int runUploadCommand(int argc, char** argv) {
    UploadArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the next argument whatever it looks like and moves the loop's index past it, so a
        // title may begin with dashes. It returns false when the option is last.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        // Options with a value share one path through a pointer to their field; null means the
        // argument is something else. A repeated option overwrites its earlier value.
        std::optional<std::string>* field = argument == "--title"         ? &arguments.title
                                            : argument == "--tags"        ? &arguments.tags
                                            : argument == "--description" ? &arguments.description
                                            : argument == "--category"    ? &arguments.category
                                            : argument == "--privacy"     ? &arguments.privacy
                                            : argument == "--language"    ? &arguments.language
                                                                          : nullptr;
        if (field) {
            if (!value(*field)) return uploadUsageError(argument + " needs a value.");
        } else if (argument == "--sign-in") {
            arguments.signIn = true;
        } else if (argument == "--sign-out") {
            arguments.signOut = true;
        } else if (argument == "--upload") {
            arguments.upload = true;
        } else if (argument == "--confirm-rights") {
            arguments.confirmRights = true;
        } else if (argument.rfind("--", 0) == 0) {
            return uploadUsageError("unknown option " + argument + ".");
        } else if (!arguments.input) {
            arguments.input = argument;
        } else {
            return uploadUsageError("only one input can be given.");
        }
    }
    // Counts the commands given: --sign-in with --upload makes 2 and an input alone makes 0, and
    // both are refused.
    const int commands = int(arguments.signIn) + int(arguments.signOut) + int(arguments.upload);
    if (commands != 1) return uploadUsageError("give one of --sign-in, --sign-out and --upload.");
    if (arguments.signIn || arguments.signOut) {
        if (arguments.input || arguments.title || arguments.tags || arguments.confirmRights)
            return uploadUsageError("--sign-in and --sign-out take no other arguments.");
        return arguments.signIn ? signIn() : signOut();
    }
    if (!arguments.input) return uploadUsageError("no input given.");
    return upload(arguments);
}

} // namespace vtl::tool
