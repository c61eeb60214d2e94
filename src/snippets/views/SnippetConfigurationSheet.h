#pragma once
// The snippet configuration sheet: a window-modal sheet on the composition window with the
// looping preview of the snippet over the composition, the column of attribute inspectors, a time
// slider that only shows, the presets popup, and OK, Done (during an on-canvas choice) and Cancel.
// Return is OK (Done during a choice), Escape is Cancel, Ctrl+Return confirms from anywhere. The
// window that shows it owns it (a child); closing that window cancels it first. The controller is
// shared with whoever built the snippet; the document changes only at OK.

#include "platform/foundation/Result.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QTimer;
class QToolButton;

namespace vtl {

class CompositionSimpleViewer;
class UserDefaults;
class VTLSnippetController;

class SnippetConfigurationSheet final : public QDialog {
public:
    // The controller has been configured by the builder; presets are kept in the defaults.
    SnippetConfigurationSheet(std::shared_ptr<VTLSnippetController> controller, UserDefaults& defaults,
                              QWidget* window);
    ~SnippetConfigurationSheet() override;

    // Shows the sheet on the window and starts the preview; told once of OK (true) or Cancel.
    void begin(std::function<void(bool ok)> finished);
    void ok();
    void cancel() { cancelSheet(); }
    bool isRunning() const { return running_; }

    CompositionSimpleViewer* viewer() const { return viewer_; }
    QWidget* inspectorColumn() const { return column_; }
    QTimer* previewTimer() const { return timer_; }
    QToolButton* presetsButton() const { return presetsButton_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    // The overlay of a running on-canvas choice, or null.
    QWidget* choiceOverlay() const { return overlay_; }
    const QImage& onTopImage() const { return onTopImage_; }
    // One preview step: the loop's time into the viewer and the slider.
    void tick();
    // The largest the sheet may grow: until the viewer shows the canvas at its size.
    QSize maximumSheetSize() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override { cancelSheet(); }
    void showEvent(QShowEvent* event) override;

private:
    void cancelSheet();
    void finish(bool ok);
    void choiceChanged();
    void setOnTopImage(const QImage& image);
    void rebuildPresetsMenu();
    void savePreset();
    void managePresets();
    void stopTimer();

    std::shared_ptr<VTLSnippetController> controller_;
    UserDefaults& defaults_;
    QWidget* window_;
    CompositionSimpleViewer* viewer_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* error_ = nullptr;
    QSlider* slider_ = nullptr;
    QToolButton* presetsButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPlainTextEdit* firstTextField_ = nullptr;
    QTimer* timer_ = nullptr;
    QWidget* overlay_ = nullptr;
    QImage onTopImage_;
    std::function<void(bool)> finished_;
    bool running_ = false;
    bool focusedOnce_ = false;
};

} // namespace vtl
