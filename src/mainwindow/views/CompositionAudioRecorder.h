#pragma once
// The voice-over sheet: a window-modal dialog on the composition window that records a narration
// while the composition runs in a simple viewer from the insert time, shows the input's level, the
// times and the countdown to the next chapter mark, plays the take back, and inserts it at the
// insert time as a "Voice Over <date>" audio object. The session holds the logic; the sheet turns
// buttons into its calls and its calls into widgets. Owned by the composition window (a child that
// the window deletes once `done` has run, or earlier when it closes, which ends a take cleanly).

#include "audio/VTLAudioDeviceRecorder.h"
#include "audio/VoiceOverSession.h"
#include "mainwindow/views/VoiceOverSheetRegistry.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace vtl {

class AudioHardware;
class CompositionDocument;
class CompositionSimpleViewer;
class PeakView;
class SoundFilePlayback;

class CompositionAudioRecorder final : public QDialog,
                                       private VoiceOverSessionDelegate,
                                       private PeakDelegate {
public:
    static constexpr const char* lastUsedDeviceDefaultsKey = "VoiceOverLastUsedDeviceUIDDictionary";
    static constexpr double displayIntervalSeconds = 0.04;

    struct Options {
        std::shared_ptr<AudioHardware> hardware; // the shared one unless set
        // Where takes go; the document's media manager's temporary folder unless set.
        std::string temporaryFolder;
    };

    CompositionAudioRecorder(QWidget& window, CompositionDocument& document, double insertTimeSeconds,
                             std::function<void()> done, Options options);
    ~CompositionAudioRecorder() override;

    // Whether the machine has an audio input at all.
    static bool hasAudioInput(AudioHardware& hardware);
    // Makes the sheet and shows it window-modal on the window.
    static CompositionAudioRecorder* showSheetInWindow(QWidget& window, CompositionDocument& document,
                                                       double insertTimeSeconds, std::function<void()> done,
                                                       Options options = {});

    // What the composition window registers to open the sheet (the shared audio layer).
    static VoiceOverSheetFactory factory();

    VoiceOverSession& session() { return *session_; }
    CompositionSimpleViewer* viewer() const { return viewer_; }
    PeakView* peakView() const { return peakView_; }
    QPushButton* recordStopOKButton() const { return recordStopOKButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* discardAndRedoButton() const { return discardAndRedoButton_; }
    QComboBox* deviceChooser() const { return deviceChooser_; }
    QLabel* timeRecordedField() const { return timeRecordedField_; }
    QLabel* timeToEndField() const { return timeToEndField_; }
    QLabel* nextChapterMarkNameField() const { return nextChapterMarkNameField_; }
    QLabel* nextChapterMarkTimeField() const { return nextChapterMarkTimeField_; }

    // Escape cancels as the Cancel button does (ignored while starting or stopping).
    void reject() override;

private:
    // --- VoiceOverSessionDelegate
    void voiceOverStateChanged(VoiceOverState previous, VoiceOverState current) override;
    void voiceOverDisplayChanged(const VoiceOverDisplay& display) override;
    void voiceOverTimeJumped() override;
    void voiceOverRememberDevice(const RememberedVoiceOverDevice& device) override;
    void voiceOverReviewTake(const std::string& path) override;
    void voiceOverStopReview() override;
    void voiceOverFailed(const std::string& message) override;
    void voiceOverInputStopped() override;
    int voiceOverInsert(const std::string& path, double insertTimeSeconds) override;
    void voiceOverInsertMadeNothing(const std::string& path) override;
    void voiceOverClose() override;
    // --- PeakDelegate (the writer's thread)
    void deviceRecorder(VTLAudioDeviceRecorder& recorder, float peak, float hold) override;

    void buildInterface();
    void rebuildDevicesPopup();
    void updateButtons();
    void showFields(const VoiceOverDisplay& display);
    void clearFields();
    void fade(QWidget* widget, bool in);
    void showAlert(const std::string& title, const std::string& text, std::function<void()> then);

    CompositionDocument& document_;
    std::shared_ptr<AudioHardware> hardware_;
    std::function<void()> done_;
    std::unique_ptr<VoiceOverSession> session_;
    std::unique_ptr<SoundFilePlayback> review_;
    std::uint64_t deviceObserver_ = 0;
    bool rebuildingMenu_ = false;

    CompositionSimpleViewer* viewer_ = nullptr;
    QSlider* timeLineView_ = nullptr;
    QWidget* metaInfoBox_ = nullptr;
    QLabel* timeRecordedField_ = nullptr;
    QLabel* timeToEndField_ = nullptr;
    QLabel* nextChapterMarkNameField_ = nullptr;
    QLabel* nextChapterMarkTimeField_ = nullptr;
    QLabel* nextChapterMarkLabel_ = nullptr;
    QLabel* choseAudioLabel_ = nullptr;
    QComboBox* deviceChooser_ = nullptr;
    PeakView* peakView_ = nullptr;
    QPushButton* discardAndRedoButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* recordStopOKButton_ = nullptr;
    QTimer* playTimer_ = nullptr;
};

} // namespace vtl
