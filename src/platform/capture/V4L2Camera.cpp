/*
 * Captures pictures from Linux video devices through V4L2 and hands them on as BGRA. Opening a
 * camera settles the picture format first and then maps the driver's buffers, whose size depends
 * on that format. start() queues the buffers and launches a thread that waits for a filled one,
 * converts it into a single shared pixel buffer, calls the callback and gives the driver its
 * buffer back. A callback must therefore copy pixels it wants to keep. The free functions at the
 * end list the devices, probe whether one is busy and open one by its id or path.
 */
#include "platform/capture/Camera.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"
#include "platform/jpeg/JpegDecompression.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace vtl {

namespace fs = std::filesystem;

namespace detail {

// Each 4 bytes hold two lumas and the u and v both pixels share. Both strides are given in bytes
// and may exceed the visible row, so every row starts from its own offset instead of where the
// last one ended.
void convertYUYVToBGRA(const std::uint8_t* yuyv, std::size_t yuyvBytesPerRow, int widthPixels,
                       int heightPixels, std::uint8_t* bgra, std::size_t bgraBytesPerRow) {
    auto clamp = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    for (int y = 0; y < heightPixels; ++y) {
        const std::uint8_t* in = yuyv + static_cast<std::size_t>(y) * yuyvBytesPerRow;
        std::uint8_t* out = bgra + static_cast<std::size_t>(y) * bgraBytesPerRow;
        for (int x = 0; x < widthPixels; x += 2) {
            const int u = in[1] - 128, v = in[3] - 128;
            // BT.601 in 16.16 fixed point.
            const int r = (91881 * v) >> 16, g = (-22554 * u - 46802 * v) >> 16, b = (116130 * u) >> 16;
            // For an odd width the second pixel of the last pair is left out, so nothing is
            // written past the row.
            for (int k = 0; k < 2 && x + k < widthPixels; ++k) {
                // Video-range luma is stretched by about 255 / 219: luma 126 gives (110 * 76309)
                // >> 16 = 128, and luma 16 gives 0. Adding chroma can leave the range 0 to 255,
                // hence the clamp.
                const int luma = ((in[k * 2] - 16) * 76309) >> 16;
                out[0] = clamp(luma + b);
                out[1] = clamp(luma + g);
                out[2] = clamp(luma + r);
                out[3] = 255;
                out += 4;
            }
            in += 4;
        }
    }
}

} // namespace detail

namespace {

// A signal can interrupt an ioctl before it has done its work, so such calls are repeated. Any
// other failure is returned with errno intact for the caller to examine.
int retryIoctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::string errnoText() {
    return std::strerror(errno);
}

bool isCaptureDevice(int fd, std::string& card) {
    v4l2_capability capability{};
    if (retryIoctl(fd, VIDIOC_QUERYCAP, &capability) < 0) return false;
    // The capabilities field covers the whole physical device, which may have several nodes;
    // device_caps, where the driver fills it in, describes the node that was opened. Without this,
    // a node that delivers no pictures could pass for a camera.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
    // The name is a fixed array, so its length is bounded in case no terminating zero is there. It
    // is set even when the node turns out not to capture.
    card.assign(reinterpret_cast<const char*>(capability.card),
                strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
    // Streaming is required as well, because mapBuffers() and run() work with queued, mapped
    // buffers and not with read().
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

class V4L2Camera final : public Camera {
public:
    // The thread reads the mappings and the descriptor, so it is stopped before either is
    // released.
    ~V4L2Camera() override {
        stop();
        for (auto& buffer : buffers_)
            if (buffer.start != MAP_FAILED) ::munmap(buffer.start, buffer.length);
        if (fd_ >= 0) ::close(fd_);
    }

    static Result<std::unique_ptr<Camera>> open(const CameraDescription& description) {
        // The object exists before the first step that can fail, so each early return below lets
        // the destructor release whatever has been opened or mapped so far.
        std::unique_ptr<V4L2Camera> camera(new V4L2Camera);
        camera->description_ = description;
        // Non-blocking, so a dequeue in run() reports EAGAIN instead of hanging when no picture is
        // there after all.
        camera->fd_ = ::open(description.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (camera->fd_ < 0)
            return fail("The camera " + description.localizedName + " cannot be opened: " + errnoText() +
                        ".");
        std::string card;
        if (!isCaptureDevice(camera->fd_, card))
            return fail("The device " + description.devicePath + " is no camera.");
        if (Status set = camera->chooseFormat(); !set) return set.asFailure();
        if (Status mapped = camera->mapBuffers(); !mapped) return mapped.asFailure();
        return std::unique_ptr<Camera>(std::move(camera));
    }

    const CameraDescription& description() const override { return description_; }
    int widthPixels() const override { return width_; }
    int heightPixels() const override { return height_; }
    double frameRate() const override { return frameRate_; }

    Status start(CameraFrameCallback callback) override {
        // A thread stays joinable after run() has returned by itself, as it does when the device
        // fails, so stop() is needed before the camera can be started again.
        if (thread_.joinable()) return fail("The camera is running already.");
        // The driver fills only buffers it has been given, so all of them are queued before
        // streaming begins.
        for (std::uint32_t i = 0; i < buffers_.size(); ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(fd_, VIDIOC_QBUF, &buffer) < 0)
                return fail("The camera refused its buffers: " + errnoText() + ".");
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd_, VIDIOC_STREAMON, &type) < 0)
            return fail("The camera does not start: " + errnoText() + ".");
        running_ = true;
        thread_ = std::thread([this, callback = std::move(callback)] { run(callback); });
        return {};
    }

    void stop() override {
        running_ = false;
        // The thread is joined before streaming ends, so run() does not dequeue from a stopped
        // stream. STREAMOFF then takes all buffers off the driver's queues, which lets a later
        // start() queue them afresh.
        if (thread_.joinable()) thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (fd_ >= 0) retryIoctl(fd_, VIDIOC_STREAMOFF, &type);
    }

private:
    V4L2Camera() = default;

    // YUYV where the device has it (no decoding), else motion-JPEG; the largest size up to 1080p.
    Status chooseFormat() {
        struct Choice {
            std::uint32_t format = 0;
            std::uint32_t width = 0, height = 0;
        } best;
        for (std::uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
            v4l2_frmsizeenum size{};
            size.pixel_format = format;
            for (size.index = 0; retryIoctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
                std::uint32_t w = 0, h = 0;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                    w = size.discrete.width;
                    h = size.discrete.height;
                } else {
                    // A stepwise or continuous device states a range instead of a list. Each side
                    // is cut to the limit on its own: a maximum of 2592 x 1944 becomes 1920 x
                    // 1080.
                    w = std::min(size.stepwise.max_width, 1920u);
                    h = std::min(size.stepwise.max_height, 1080u);
                }
                if (w > 1920 || h > 1080 || w < 2 || h < 2) continue;
                // Only a strictly larger area replaces the best so far. YUYV is tried first and so
                // wins a tie, but motion-JPEG at 1920 x 1080 is taken over YUYV at 640 x 480. The
                // 64-bit product keeps the comparison from overflowing.
                if (static_cast<std::uint64_t>(w) * h > static_cast<std::uint64_t>(best.width) * best.height)
                    best = {format, w, h};
            }
        }
        // Reached when the driver lists no usable size, for example because it does not support
        // listing; VIDIOC_S_FMT then settles what is possible.
        if (best.format == 0) best = {V4L2_PIX_FMT_YUYV, 640, 480};
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = best.width;
        format.fmt.pix.height = best.height;
        format.fmt.pix.pixelformat = best.format;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        if (retryIoctl(fd_, VIDIOC_S_FMT, &format) < 0)
            return fail("The camera's picture format cannot be set: " + errnoText() + ".");
        // The driver may change the request to the nearest thing it can do and writes the result
        // back, so format and size are read from the answer and not from the choice above.
        pixelFormat_ = format.fmt.pix.pixelformat;
        if (pixelFormat_ != V4L2_PIX_FMT_YUYV && pixelFormat_ != V4L2_PIX_FMT_MJPEG)
            return fail("The camera delivers neither YUYV nor motion-JPEG pictures.");
        // Sizes and strides come from the driver: checked before any picture is read with them.
        if (format.fmt.pix.width < 2 || format.fmt.pix.height < 2 || format.fmt.pix.width > 8192 ||
            format.fmt.pix.height > 8192)
            return fail("The camera's picture size is not usable.");
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        // A driver may report a stride of 0 or one that is too small. A YUYV row takes at least 2
        // bytes a pixel, so 640 pixels give no less than 1280.
        sourceBytesPerRow_ =
            std::max<std::size_t>(format.fmt.pix.bytesperline, static_cast<std::size_t>(width_) * 2);
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (retryIoctl(fd_, VIDIOC_G_PARM, &parameters) == 0) {
            const v4l2_fract& t = parameters.parm.capture.timeperframe;
            // The driver gives the time per frame, so the rate is its inverse: 1001/30000 becomes
            // about 29.97. A zero in either part, or a driver without this call, leaves the
            // default of 30.
            if (t.numerator > 0 && t.denominator > 0)
                frameRate_ = static_cast<double>(t.denominator) / t.numerator;
        }
        frameRate_ = std::clamp(frameRate_, 1.0, 240.0);
        // Sized once for the settled format; run() relies on it holding width * height * 4 bytes
        // for each converted picture.
        pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
        return {};
    }

    Status mapBuffers() {
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another number than the 4 asked for and writes it back. At least
        // two are needed, so that one can be filled while another is being converted.
        if (retryIoctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 2)
            return fail("The camera cannot stream: " + errnoText() + ".");
        for (std::uint32_t i = 0; i < request.count; ++i) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (retryIoctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0)
                return fail("The camera's buffers cannot be had.");
            void* start =
                ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
            if (start == MAP_FAILED)
                return fail("The camera's buffers cannot be mapped: " + errnoText() + ".");
            // Appended in index order, so a position in buffers_ equals the driver's buffer index,
            // which run() uses to find the data.
            buffers_.push_back({start, buffer.length});
        }
        return {};
    }

    void run(const CameraFrameCallback& callback) {
        while (running_) {
            pollfd wait{fd_, POLLIN, 0};
            // The wait ends after 100 milliseconds at the latest, so stop() is noticed even when
            // the device delivers nothing. A timeout and an interrupted wait both lead back to the
            // check of the flag.
            const int ready = ::poll(&wait, 1, 100);
            if (ready <= 0) continue;
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (retryIoctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
                if (errno == EAGAIN) continue;
                logOnce("camera.dequeue", "The camera " + description_.localizedName +
                                              " stopped delivering: " + errnoText() + ".");
                return;
            }
            // Taken before the conversion, so the time spent decoding does not shift the capture
            // time.
            const double captured = monotonicSeconds();
            if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
                const auto* data = static_cast<const std::uint8_t*>(buffers_[buffer.index].start);
                // The byte count comes from the driver and is held to the mapped length, so the
                // conversion cannot read past the mapping.
                const std::size_t used =
                    std::min<std::size_t>(buffer.bytesused, buffers_[buffer.index].length);
                if (deliver(data, used) && callback) {
                    CameraFrame frame;
                    frame.pixels = pixels_.data();
                    frame.widthPixels = width_;
                    frame.heightPixels = height_;
                    frame.bytesPerRow = static_cast<std::size_t>(width_) * 4;
                    frame.captureTimeSeconds = captured;
                    callback(frame);
                }
            }
            // Damaged and skipped pictures come here too: a buffer that is not queued again is
            // lost to the driver, and after a few of them the stream would stall. By now its
            // pixels have been converted, so it may be overwritten.
            retryIoctl(fd_, VIDIOC_QBUF, &buffer);
        }
    }

    // Converts one device picture into pixels_; false (logged once) for one that is cut short or damaged.
    bool deliver(const std::uint8_t* data, std::size_t size) {
        if (pixelFormat_ == V4L2_PIX_FMT_YUYV) {
            // The last row may lack its padding. With 640 x 480 and a stride of 1280 the least is
            // 1280 * 479 + 1280 = 614400 bytes.
            if (size < sourceBytesPerRow_ * static_cast<std::size_t>(height_ - 1) +
                           static_cast<std::size_t>(width_) * 2) {
                logOnce("camera.short", "The camera delivered a picture cut short; it is left out.");
                return false;
            }
            detail::convertYUYVToBGRA(data, sourceBytesPerRow_, width_, height_, pixels_.data(),
                                      static_cast<std::size_t>(width_) * 4);
            return true;
        }
        JPEGDestination destination;
        destination.topLeft = pixels_.data();
        // The decoder is told the settled size, because pixels_ has room for exactly that picture.
        destination.expectedWidth = static_cast<std::size_t>(width_);
        destination.expectedHeight = static_cast<std::size_t>(height_);
        if (Status decoded = decompressCompleteJPEG(data, size, destination); !decoded) {
            logOnce("camera.jpeg",
                    "The camera delivered a damaged picture (" + decoded.error() + "); it is left out.");
            return false;
        }
        return true;
    }

    struct Mapped {
        void* start;
        std::size_t length;
    };

    CameraDescription description_;
    int fd_ = -1;
    std::uint32_t pixelFormat_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::size_t sourceBytesPerRow_ = 0;
    double frameRate_ = 30;
    std::vector<Mapped> buffers_;
    std::vector<std::uint8_t> pixels_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace

std::vector<CameraDescription> listCameras() {
    std::vector<CameraDescription> cameras;
    std::error_code ec;
    // Stable names, where udev made them.
    std::vector<std::pair<fs::path, std::string>> byID;
    // A missing directory only sets the error code and yields no entries; the cameras then go by
    // their device paths. Resolving each link gives the node to compare with below.
    for (const auto& entry : fs::directory_iterator("/dev/v4l/by-id", ec))
        byID.emplace_back(fs::canonical(entry.path(), ec), entry.path().filename().string());
    std::vector<fs::path> devices;
    for (const auto& entry : fs::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0 && name.size() > 5 &&
            std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            devices.push_back(entry.path());
    }
    // Compared as numbers, since as text video10 would come before video2. The filter above has
    // made sure that only digits follow the prefix.
    std::sort(devices.begin(), devices.end(), [](const fs::path& a, const fs::path& b) {
        return std::stoul(a.filename().string().substr(5)) < std::stoul(b.filename().string().substr(5));
    });
    for (const fs::path& device : devices) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        std::string card;
        const bool capture = isCaptureDevice(fd, card);
        ::close(fd);
        if (!capture) continue;
        CameraDescription d;
        d.devicePath = device.string();
        d.localizedName = card.empty() ? device.filename().string() : card;
        // The path is the fallback id; it can change when devices are plugged in another order, so
        // a name from the by-id directory replaces it where one points to the same node.
        d.uniqueID = d.devicePath;
        for (const auto& [target, name] : byID)
            if (target == fs::canonical(device, ec)) d.uniqueID = name;
        cameras.push_back(std::move(d));
    }
    return cameras;
}

// Asks for a buffer through a descriptor of its own, which the driver refuses with EBUSY while
// another handle holds the device's buffers. A camera opened by this same program therefore counts
// as in use as well. Failures of other kinds, such as a device that is gone, count as not in use.
bool cameraIsInUse(const CameraDescription& camera) {
    const int fd = ::open(camera.devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY;
    v4l2_requestbuffers request{};
    request.count = 1;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    bool busy = false;
    if (::ioctl(fd, VIDIOC_REQBUFS, &request) < 0) {
        busy = errno == EBUSY;
    } else {
        request.count = 0; // gives them back
        ::ioctl(fd, VIDIOC_REQBUFS, &request);
    }
    ::close(fd);
    return busy;
}

Result<std::unique_ptr<Camera>> openCamera(const std::string& uniqueID) {
    const std::vector<CameraDescription> cameras = listCameras();
    if (cameras.empty()) return fail("There is no camera.");
    // Without an id the last camera of the list is taken, which is the one with the highest device
    // number: video2 rather than video0.
    if (uniqueID.empty()) return V4L2Camera::open(cameras.back());
    for (const CameraDescription& camera : cameras)
        if (camera.uniqueID == uniqueID || camera.devicePath == uniqueID) return V4L2Camera::open(camera);
    return fail("The camera " + uniqueID + " is not connected.");
}

} // namespace vtl
