#pragma once
// The desktop popover: whether the recorder covers the desktop, with which colour, picture and
// scaling. The picture is copied into the program's own folder and only its name is stored; a
// failed copy or a file that is no picture is reported and stores nothing. The controls follow
// "values.hideDesktopBackground" while the popover lives. Main thread.

#include "recordui/ArchivedStyleCodec.h"
#include "recordui/views/BaseRecordWindowPopoverController.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <optional>

namespace vtl {

class UserDefaults;

class DesktopConfigurationRecordWindowPopoverController : public BaseRecordWindowPopoverController {
public:
    ~DesktopConfigurationRecordWindowPopoverController() override;

    // Brings the controls in line with the stored settings.
    void redoSurface();
    // Takes the picture as if chosen in the file dialog; false (with the message shown) when refused.
    bool takePicture(const std::filesystem::path& picture);
    void removeExistingImage();
    // Replaces the file dialog (tests).
    void setPicker(std::function<std::optional<std::filesystem::path>()> picker) {
        picker_ = std::move(picker);
    }

    QLabel* imageView() const { return imageView_; }
    QLabel* messageLabel() const { return message_; }
    QPushButton* setImageButton() const { return setImageButton_; }
    QPushButton* removeImageButton() const { return removeImageButton_; }
    QComboBox* imageStretchModePopupButton() const { return stretchMode_; }

protected:
    DesktopConfigurationRecordWindowPopoverController(UserDefaults& defaults, std::filesystem::path folder,
                                                      ArchivedStyleCodec codec,
                                                      RecordWindowController* controller);
    void createContentView() override;
    void popoverWillOpen() override;
    void popoverDidCloseHook() override;

private:
    friend class BaseRecordWindowPopoverController;
    void selectNewImage();

    UserDefaults& defaults_;
    std::filesystem::path folder_;
    ArchivedStyleCodec codec_;
    std::uint64_t observer_ = 0;
    std::function<std::optional<std::filesystem::path>()> picker_;
    QPointer<QLabel> imageView_;
    QPointer<QLabel> message_;
    QPointer<QPushButton> setImageButton_;
    QPointer<QPushButton> removeImageButton_;
    QPointer<QComboBox> stretchMode_;
};

} // namespace vtl
