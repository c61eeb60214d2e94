/*
 * Lets a test drive the application controller step by step, without real time, windows, a
 * recorder process or open documents. The harness builds the controller over the fakes and hands
 * them over as plain pointers; they answer from public fields that the test may set beforehand.
 * Shell, recorder and documents append to one journal, so the order of calls across them can be
 * checked. Time moves only through the timers' advance, and a countdown ends when the test calls
 * the finished callback the fake has stored. The recorder's replies either come inside the request
 * or wait until the test releases them.
 */
#pragma once
// Hand-driven stand-ins for everything the application controller talks to: a clock whose timers
// run when the test advances it, and fakes that note every call in one shared journal.

#include "app/AppController.h"
#include "app/AppDefaults.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vtl::testing {

class ManualTimers : public AppTimers {
public:
    Token after(double seconds, std::function<void()> action) override {
        // Counting starts at 1, so a token of 0 matches no timer.
        const Token token = ++next_;
        pending_[token] = {now_ + seconds, std::move(action)};
        return token;
    }
    // Cancelling a timer that has already run does nothing, because its entry leaves the map
    // before its action starts.
    void cancel(Token token) override { pending_.erase(token); }
    // Runs every timer due by now + seconds, in order of time, including ones they arm.
    void advance(double seconds) {
        const double end = now_ + seconds;
        for (;;) {
            auto due = pending_.end();
            // Finds the earliest timer within the limit. The strict comparison keeps the first one
            // found on a tie, and the map is ordered by token, so equal times run in the order
            // they were armed. The small tolerance lets in a time that rounding has pushed just
            // past the end.
            for (auto it = pending_.begin(); it != pending_.end(); ++it)
                if (it->second.first <= end + 1e-9 &&
                    (due == pending_.end() || it->second.first < due->second.first))
                    due = it;
            if (due == pending_.end()) break;
            // The clock moves to the timer's own time first, so a timer armed by the action counts
            // from there. With advance(5) from 0, a timer due at 3 that arms another after 2 gets
            // it due at 5 and run in the same call; armed after 2.5, it is due at 5.5 and stays.
            now_ = std::max(now_, due->second.first);
            // The action is moved out and its entry erased before it runs, because it may arm or
            // cancel timers and so change the map. The search then starts afresh instead of going
            // on with an old iterator.
            auto action = std::move(due->second.second);
            pending_.erase(due);
            action();
        }
        now_ = end;
    }
    std::size_t pendingCount() const { return pending_.size(); }
    double now() const { return now_; }

private:
    Token next_ = 0;
    double now_ = 0;
    std::map<Token, std::pair<double, std::function<void()>>> pending_;
};

using Journal = std::vector<std::string>;

class FakeShell : public AppShell {
public:
    explicit FakeShell(Journal& journal)
        : journal_(journal) {}
    std::vector<Rect> screens{Rect{0, 0, 1920, 1080}, Rect{1920, 200, 1280, 800}};
    // The answer for any path, since the argument is ignored.
    Result<std::uint64_t> freeBytes = std::uint64_t{50'000'000'000};
    // Keeps the message as well; the journal notes only the title.
    std::vector<std::pair<std::string, std::string>> alerts;
    bool stopKeyHeld = false;

    std::vector<Rect> screenFrames() override { return screens; }
    Result<std::uint64_t> freeDiskSpaceBytes(const std::string&) override { return freeBytes; }
    void showAlert(const std::string& title, const std::string& message) override {
        alerts.emplace_back(title, message);
        journal_.push_back("alert " + title);
    }
    void showRecordWindow() override { journal_.push_back("showRecordWindow"); }
    void hideRecordWindow() override { journal_.push_back("hideRecordWindow"); }
    void showWaitingForScreenResolutionPanel() override { journal_.push_back("showWaitingPanel"); }
    void closeWaitingForScreenResolutionPanel() override { journal_.push_back("closeWaitingPanel"); }
    void hideApplication() override { journal_.push_back("hideApplication"); }
    void activateApplication() override {}
    void playRecordWillTerminateSound() override { journal_.push_back("hintSound"); }
    void enableStartHotKeys(bool enable) override { journal_.push_back(enable ? "hotKeysOn" : "hotKeysOff"); }
    // Kept as a state and not journalled. The recorder fake reads it through a pointer when
    // recording starts.
    void holdStopHotKey(bool hold) override { stopKeyHeld = hold; }
    // 6144 is 0x1800, the mask that the hot key tests expect for Ctrl and Alt together.
    RecordingHotKeys recordingHotKeys() override { return {HotKeyRecord{8, 6144}, HotKeyRecord{35, 6144}}; }
    std::string stopHotKeyText() override { return "Ctrl+Alt+C"; }
    std::string applicationPath() override { return "/opt/vistrel/bin/vistrel"; }
    Status vend() override {
        journal_.push_back("vend");
        return {};
    }
    void postDidLaunch() override { journal_.push_back("postDidLaunch"); }
    void terminate() override { journal_.push_back("terminate"); }
    void setExportProgress(double progress, bool show) override {
        // std::to_string writes six decimals, so 0.5 with show set is noted as "progress 0.500000
        // shown".
        journal_.push_back("progress " + std::to_string(progress) + (show ? " shown" : " hidden"));
    }

private:
    // A reference, so the journal must outlive the fake.
    Journal& journal_;
};

class FakeRecorder : public RecorderLink {
public:
    explicit FakeRecorder(Journal& journal)
        : journal_(journal) {}
    bool staleRecorderRunning = false;
    bool alive = true;
    // A failing launch is still journalled and counted, so tests can tell it from one that was not
    // tried.
    bool launchFails = false;
    bool answerAtOnce = true; // otherwise replies wait in `waiting`
    // Passed to the reply of prepareMovie; the other requests reply with an empty string.
    std::string prepareError;
    std::vector<std::function<void()>> waiting;
    std::optional<PropertyList> preparedSettings;
    // The recorder grabs the stop key at the start: whether the application still held it then.
    const bool* appStopKeyHeld = nullptr;
    bool stopKeyClashed = false;
    // The two kills and the stale stops show up only in these counters, not in the journal; a
    // launch shows up in both.
    int kills = 0, launchedKills = 0, staleStops = 0, launches = 0;

    bool recorderIsRunning() override { return staleRecorderRunning; }
    Status launchRecorder() override {
        journal_.push_back("launchRecorder");
        ++launches;
        if (launchFails) return fail("The recorder cannot be started.");
        return {};
    }
    bool launchedRecorderIsAlive() override { return alive; }
    void prepareMovie(const PropertyList& settings, Answered answered) override {
        journal_.push_back("prepareMovie");
        preparedSettings = settings;
        reply(std::move(answered), prepareError);
    }
    void startAudioRouting(Answered answered) override {
        journal_.push_back("startAudioRouting");
        reply(std::move(answered), "");
    }
    void startRecording(Answered answered) override {
        journal_.push_back("startRecording");
        // The flag is read at the moment of the call, and a clash stays noted even if the key is
        // released later. Without a pointer nothing is checked.
        if (appStopKeyHeld && *appStopKeyHeld) stopKeyClashed = true;
        reply(std::move(answered), "");
    }
    bool stopRecord() override {
        journal_.push_back("stopRecord");
        return true;
    }
    bool pauseResumeRecord() override {
        journal_.push_back("pauseResumeRecord");
        return true;
    }
    void quitWithoutRecording() override { journal_.push_back("quitWithoutRecording"); }
    void postTerminate() override { journal_.push_back("postTerminate"); }
    void askStaleRecorderToStop() override { ++staleStops; }
    bool killStaleRecorder() override {
        ++kills;
        return true;
    }
    bool killLaunchedRecorder() override {
        ++launchedKills;
        return true;
    }
    void answerAll() {
        // The list is moved away before the replies run, since a reply may lead to a new request
        // that appends to it. Such a request waits for the next answerAll.
        auto replies = std::move(waiting);
        for (auto& r : replies)
            r();
    }

private:
    // With answerAtOnce the callback runs before the request itself has returned. Otherwise the
    // error text is copied now, so changing prepareError later does not alter a reply that already
    // waits.
    void reply(Answered answered, std::string error) {
        if (answerAtOnce)
            answered(error);
        else
            waiting.push_back([answered = std::move(answered), error] { answered(error); });
    }
    Journal& journal_;
};

class FakeDocuments : public RecordingDocuments {
public:
    explicit FakeDocuments(Journal& journal)
        : journal_(journal) {}
    std::size_t open = 0;
    bool userKeepsOne = false;
    std::vector<std::string> opened;

    bool hasOpenDocuments() override { return open > 0; }
    void miniaturizeAll() override { journal_.push_back("miniaturizeAll"); }
    void closeAll(std::function<void(bool)> done) override {
        journal_.push_back("closeAll");
        // The count drops before done runs, so the callback already finds no open documents. When
        // the user keeps one, the count stays as it was and done gets false.
        if (!userKeepsOne) open = 0;
        done(!userKeepsOne);
    }
    Status openRecordingAsComposition(const std::string& path) override {
        // Only the file name is journalled, because the harness folder has a random name; the full
        // path goes into opened.
        journal_.push_back("open " + std::filesystem::path(path).filename().string());
        opened.push_back(path);
        ++open;
        return {};
    }

private:
    Journal& journal_;
};

class FakeCountdown : public CountdownPresenter {
public:
    // What the countdown was given and told to do, held apart from the presenter so that the test
    // can still read it and call its callbacks after the controller has dropped the presenter.
    struct Seen {
        Rect frame;
        unsigned seconds = 0;
        std::string stopKey;
        std::function<void(bool)> finished;
        std::function<void()> prepare;
        bool shown = false, hidden = false;
        // Runs after a countdown that ran out, standing for the moment the application waits for
        // the countdown to leave the screen; empty to drive that wait by hand.
        std::function<void()> afterRanOut;
    };
    explicit FakeCountdown(std::shared_ptr<Seen> seen)
        : seen_(std::move(seen)) {}
    void setTarget(std::function<void(bool)> finished, std::function<void()> prepare) override {
        // The callback is stored inside Seen itself, so it captures a plain pointer: a shared one
        // would make Seen own itself and never be freed. Someone else must therefore hold Seen
        // while it runs, as the harness does. The extra step comes after the controller's own
        // callback and only when the countdown ran out, not when it was cancelled.
        seen_->finished = [seen = seen_.get(), finished = std::move(finished)](bool record) {
            finished(record);
            if (record && seen->afterRanOut) seen->afterRanOut();
        };
        seen_->prepare = std::move(prepare);
    }
    // Starts no clock: the countdown stays up until the test calls finished.
    void showAndRun() override { seen_->shown = true; }
    void hide() override { seen_->hidden = true; }

private:
    std::shared_ptr<Seen> seen_;
};

// A controller over the fakes, with a library and support folder in a fresh temporary folder.
struct AppHarness {
    std::filesystem::path root;
    // Declared before the fakes, which take a reference to it when they are constructed.
    Journal journal;
    ManualTimers timers;
    FakeShell shell{journal};
    FakeRecorder recorder{journal};
    FakeDocuments documents{journal};
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<FakeCountdown::Seen> countdown;
    std::unique_ptr<AppController> app;

    AppHarness() {
        // The random number keeps test processes apart, and the counter keeps apart the harnesses
        // within one process.
        root = std::filesystem::temp_directory_path() /
               ("vistrel-app-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        defaults = std::make_unique<UserDefaults>(root / "config" / "defaults.plist");
        // Registered before the controller is built, so its constructor can already read them.
        registerApplicationDefaults(*defaults);
        AppControllerServices s;
        s.shell = &shell;
        recorder.appStopKeyHeld = &shell.stopKeyHeld;
        s.recorder = &recorder;
        s.timers = &timers;
        s.documents = &documents;
        s.defaults = defaults.get();
        s.videosFolder = root / "Videos";
        s.supportFolder = root / "data" / "com.morlunesoftware.vistrel3";
        // Each new countdown replaces the one in the countdown field, so tests see the latest. Its
        // afterRanOut moves the clock on by 0.1 seconds, which stands for the wait until the
        // countdown has left the screen.
        s.makeCountdown = [this](const Rect& frame, int, unsigned seconds, const std::string& stopKey) {
            countdown = std::make_shared<FakeCountdown::Seen>();
            countdown->frame = frame;
            countdown->seconds = seconds;
            countdown->stopKey = stopKey;
            countdown->afterRanOut = [this] { timers.advance(0.1); };
            return std::make_unique<FakeCountdown>(countdown);
        };
        app = std::make_unique<AppController>(std::move(s));
    }
    ~AppHarness() {
        // The controller goes first, as it holds plain pointers to the defaults and the fakes.
        app.reset();
        // The defaults write what is pending when they go: gone before the folder, or they make it again.
        defaults.reset();
        // With an error code the removal does not throw, which would end the program from a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path library() const { return root / "Videos" / "Vistrel"; }
    void set(std::string_view key, PropertyList value) { (void)defaults->set(key, std::move(value)); }
    bool journalHas(const std::string& entry) const {
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    // Hot key to a running recording: launch, announce, countdown run out.
    void recordFullScreen() {
        app->fullScreenAction(RecordSource::HotKey);
        app->remoteRecorderAvailable();
        // Running out also advances the clock by 0.1 through afterRanOut, so the advance(0) below
        // only runs timers that are due by then. With answerAtOnce off, the recorder's replies
        // still wait for answerAll.
        if (countdown && countdown->finished) countdown->finished(true);
        timers.advance(0);
    }
    // What the recorder leaves at the path it was given.
    void writePackage(const std::string& base) {
        // The base path comes without its extension: "/x/Take" gives
        // "/x/Take.vistrelRecord/vtldata". The folder has to be made first, since a file stream
        // creates no folders.
        std::filesystem::create_directories(base + ".vistrelRecord");
        std::ofstream(base + ".vistrelRecord/vtldata") << "frames";
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

} // namespace vtl::testing
