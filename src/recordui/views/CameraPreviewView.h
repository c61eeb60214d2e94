#pragma once
// Shows the live picture of one camera, scaled to fit and centred. The camera is opened, started
// and stopped on one serial queue, so a stop never overtakes its start and no camera is left
// running behind a gone view. The camera's thread scales each frame to the view's pixel size into
// a one-slot mailbox; the main thread draws the newest one when it next paints, so a slow screen
// skips frames instead of queueing them. Main thread; the camera's thread only touches the mailbox.

#include "platform/capture/Camera.h"
#include "platform/foundation/Result.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vtl {

class CameraPreviewView : public QWidget {
    Q_OBJECT
public:
    // Opens a camera by unique id; runs on the preview's queue.
    using Opener = std::function<Result<std::unique_ptr<Camera>>(const std::string& uniqueID)>;

    explicit CameraPreviewView(QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    // Replaces the opener (tests give a test-pattern camera).
    void setOpener(Opener opener);
    // Shows the camera (nullopt: stops and clears). True when a start was queued; a camera that
    // then fails to open or start clears the view and reports through the failure callback.
    bool setCamera(const std::optional<std::string>& uniqueID);
    const std::optional<std::string>& camera() const { return camera_; }

    // Called on the main thread after each new picture (repeats are to be expected).
    void setFirstImageCallback(std::function<void()> callback) { firstImage_ = std::move(callback); }
    void setFailureCallback(std::function<void(const std::string&)> callback) {
        failed_ = std::move(callback);
    }

    // The newest picture as drawn (scaled to the view) and the camera's own size; null/empty
    // before the first.
    QImage currentImage() const;
    QSize currentCameraSize() const;
    // Frames the camera delivered and pictures this view drew, since the camera was set.
    std::uint64_t deliveredFrameCount() const;
    std::uint64_t drawnFrameCount() const { return drawn_; }

    struct Shared;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pictureArrived(std::uint64_t generation);
    void startFailed(std::uint64_t generation, const std::string& message);
    void updateTargetSize();

    std::shared_ptr<Shared> shared_;
    std::optional<std::string> camera_;
    std::function<void()> firstImage_;
    std::function<void(const std::string&)> failed_;
    std::uint64_t drawn_ = 0;
    std::uint64_t lastDrawnSerial_ = 0;
};

} // namespace vtl
