#pragma once
// One display in the screen chooser: its miniature, "Screen n" and its size; a press and release
// inside starts the action. The miniature is handed in (taken elsewhere, off the main thread).
// Owned by the chooser's content view; main thread.

#include "platform/foundation/Geometry.h"
#include "recordui/views/RecordChooserButton.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

namespace vtl {

class RecordFullscreenRecordWindowPopoverControllerScreenButton : public RecordChooserButton {
    Q_OBJECT
public:
    RecordFullscreenRecordWindowPopoverControllerScreenButton(std::uint32_t displayID, int screenNumber,
                                                              Size screenSize, QWidget* parent = nullptr);

    std::uint32_t displayID() const { return displayID_; }
    int screenNumber() const { return screenNumber_; }
    void setScreenImage(QImage image);
    const QImage& screenImage() const { return image_; }
    // The monitor's product name, shown after the number; empty for none.
    void setScreenName(std::string name);
    const std::string& screenName() const { return name_; }
    void setAction(std::function<void(RecordFullscreenRecordWindowPopoverControllerScreenButton&)> action) {
        action_ = std::move(action);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void clicked() override;

private:
    std::uint32_t displayID_;
    int screenNumber_;
    Size screenSize_;
    QImage image_;
    std::string name_;
    std::function<void(RecordFullscreenRecordWindowPopoverControllerScreenButton&)> action_;
};

} // namespace vtl
