/*
 * Adapts the capture layer's display stream to the update source interface by forwarding each
 * call. The stream is created before its wrapper, so a source made here holds one from the start.
 */
#include "recorder/ScreenGrabberUpdateSource.h"

namespace vtl {

namespace {

class DisplayStreamSource final : public ScreenGrabberUpdateSource {
public:
    explicit DisplayStreamSource(std::unique_ptr<DisplayStream> stream)
        : stream_(std::move(stream)) {}
    Status start() override { return stream_->start(); }
    void stop() override { stream_->stop(); }
    DisplayStreamPacing pacing() const override { return stream_->pacing(); }

private:
    std::unique_ptr<DisplayStream> stream_;
};

} // namespace

Result<std::unique_ptr<ScreenGrabberUpdateSource>>
openDisplayStreamSource(const DisplayStreamConfiguration& configuration, DisplayStreamHandler handler) {
    auto stream = DisplayStream::create(configuration, std::move(handler));
    // The stream's own failure is handed on, and no source is made.
    if (!stream) return stream.asFailure();
    return std::unique_ptr<ScreenGrabberUpdateSource>(
        std::make_unique<DisplayStreamSource>(std::move(stream).value()));
}

} // namespace vtl
