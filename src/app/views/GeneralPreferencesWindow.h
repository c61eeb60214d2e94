#pragma once
// The general preferences window: the recordings library folder with "Choose…", the five global
// keys with a reset button, and the statistics opt-in. Built once and kept for the life of the
// application, which owns it; the settings logic lives in GeneralPreferences. Main thread.

#include "app/views/HotKeyWidget.h"

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QWidget;

namespace vtl {

class AppHotKeys;
class GeneralPreferences;

class GeneralPreferencesWindow : public HotKeyViewEvents {
public:
    GeneralPreferencesWindow(GeneralPreferences& preferences, AppHotKeys& hotKeys);
    ~GeneralPreferencesWindow() override;

    // Builds the window on first use, then brings it to the front as the key window.
    void showPreferencesWindow();
    QWidget* window() const { return window_.get(); }

    // "Choose…": a folder dialog, window-modal. What its OK does is chooseLibraryFolder.
    void changeLibraryPathClicked();
    // A folder that cannot be written is refused with a message and changes nothing.
    void chooseLibraryFolder(const std::filesystem::path& folder);
    void setDefaultHotkeys();

    void beginEditHotKeyInView(HotKeyWidget& view) override;
    void endEditHotKeyInView(HotKeyWidget& view) override;

    // For tests: the widgets, in the order fixed area, full screen, single window, stop, pause.
    HotKeyWidget* hotKeyWidget(int index) const;
    QCheckBox* usageDataCheckbox() const { return usageData_; }
    QLabel* pathLabel() const { return path_; }
    QFileDialog* folderDialog() const;
    // Refusals are shown through this; a message box by default.
    void setMessageHandler(std::function<void(const QString&)> show) { showMessage_ = std::move(show); }

private:
    void build();
    void showLibraryFolder();

    GeneralPreferences& preferences_;
    AppHotKeys& hotKeys_;
    std::unique_ptr<QWidget> window_;
    QLabel* path_ = nullptr;
    QCheckBox* usageData_ = nullptr;
    HotKeyWidget* keys_[5] = {};
    QPointer<QFileDialog> dialog_;
    std::function<void(const QString&)> showMessage_;
};

} // namespace vtl
