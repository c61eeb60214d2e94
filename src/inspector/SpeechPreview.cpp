/*
 * Turns a text into a sound file and plays it, in two stages driven by delegate calls. While
 * synthesizer_ is set the file is being written; when that succeeds, player_ takes over. Both
 * stages finish in end(), which deletes the file and reports back, whereas stop() cleans up
 * silently.
 */
#include "inspector/SpeechPreview.h"

#include "audio/AudioPlayer.h"
#include "audio/AudioPlayerDelegate.h"
#include "model/CompositionBaseObject.h"
#include "platform/foundation/Log.h"
#include "platform/speech/SpeechSynthesizer.h"

#include <filesystem>

namespace vtl {

namespace {

class SoundSpeechPreview final : public SpeechPreview,
                                 private SpeechSynthesizerDelegate,
                                 private AudioPlayerDelegate {
public:
    ~SoundSpeechPreview() override { stop(); }

    Status start(const std::string& text, const std::string& voice, std::function<void()> finished) override {
        stop();
        // A unique name keeps previews from sharing a file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("vistrel-speech-preview-" + makeGloballyUniqueString() + ".aiff"))
                    .string();
        synthesizer_ = std::make_unique<SpeechSynthesizer>(voice);
        synthesizer_->setDelegate(this);
        if (Status started = synthesizer_->startSpeakingToFile(text, path_); !started) {
            synthesizer_.reset();
            path_.clear();
            return started;
        }
        // Stored only after a successful start, so a failed one is reported by the Status alone.
        finished_ = std::move(finished);
        return {};
    }

    void stop() override {
        // Cleared first, so a delegate call made while stopping has nothing to run.
        finished_ = nullptr;
        if (synthesizer_) synthesizer_->stopSpeaking();
        synthesizer_.reset();
        if (player_) player_->stopPlaying();
        player_.reset();
        removeFile();
    }

    bool isRunning() const override { return synthesizer_ != nullptr || player_ != nullptr; }

private:
    void speechSynthesizerDidFinishSpeaking(SpeechSynthesizer&, bool success) override {
        // The synthesizer may go from inside this call: it is released at the end.
        std::unique_ptr<SpeechSynthesizer> done = std::move(synthesizer_);
        if (!success) {
            logMessage("inspector: the speech preview could not be synthesized");
            end();
            return;
        }
        player_ = std::make_unique<AudioPlayer>(path_);
        player_->setDelegate(this);
        player_->play();
        // If playback did not begin, the preview ends here rather than waiting for playerDone().
        if (!player_->currentlyPlaying()) end();
    }

    void playerDone(AudioPlayer&) override { end(); }

    void end() {
        // Taken out before the call, so it runs once; it runs last, when isRunning() is already
        // false and a new start() is possible.
        std::function<void()> finished = std::exchange(finished_, nullptr);
        // Released on the next pass: the player may be the caller.
        if (player_) releasedPlayer_ = std::move(player_);
        removeFile();
        if (finished) finished();
    }

    void removeFile() {
        if (path_.empty()) return;
        // With an error code, a failed removal does not throw.
        std::error_code error;
        std::filesystem::remove(path_, error);
        path_.clear();
    }

    std::string path_;
    std::unique_ptr<SpeechSynthesizer> synthesizer_;
    std::unique_ptr<AudioPlayer> player_;
    // Not counted by isRunning().
    std::unique_ptr<AudioPlayer> releasedPlayer_;
    std::function<void()> finished_;
};

} // namespace

std::unique_ptr<SpeechPreview> makeSoundSpeechPreview() {
    return std::make_unique<SoundSpeechPreview>();
}

} // namespace vtl
