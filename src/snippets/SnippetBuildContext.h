#pragma once
// Everything a snippet builder may read, taken from the document on the main thread before the
// dispatch runs: builders never touch the document itself, since the browser builds previews
// while the user edits. The document pointer is only passed on to the controller. Plain value.

#include "model/CompositionObjectsContainer.h"
#include "model/RGBAColor.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <string>

namespace vtl {

class CompositionBaseObject;
class CompositionDocument;
class SnippetItem;

// Whether the snippet is laid over the composition or makes room for itself in the timeline.
enum class SnippetInsertMode { Overlay, Insert };

struct SnippetBuildContext {
    // Not owned; handed to the controller, never read by builders.
    CompositionDocument* document = nullptr;
    Size canvasSize{1280, 720};
    RGBAColor backgroundColor1;
    RGBAColor backgroundColor2;
    BackgroundKind backgroundKind = BackgroundKind::LinearGradient;
    // The item's display name, the "name" of every configuration.
    std::string displayName;
    SnippetInsertMode insertMode = SnippetInsertMode::Overlay;
    double transitionTimeSeconds = 0;
    double insertTimeSeconds = 0;
    // For the zooms: a copy of the video track they work on, detached from the document.
    std::shared_ptr<CompositionBaseObject> videoTrack;
    // The document's track that copy was made from: what OK on a zoom changes.
    std::weak_ptr<CompositionBaseObject> videoTrackSource;
    // The browser's preview: the objects never join the document, so the media they show is
    // registered for no document (a save would otherwise copy it into the package).
    bool forPreview = false;

    // Fails for times that are not finite or negative.
    static Result<SnippetBuildContext> make(CompositionDocument& document, const SnippetItem& item,
                                            SnippetInsertMode mode, double transitionTimeSeconds,
                                            double insertTimeSeconds);
};

// The video track the zooms work on at the time: the window's choice where there is a window,
// else the first visible recording or movie track running at the time; null when there is none.
std::shared_ptr<CompositionBaseObject> snippetVideoTrackAtTime(const CompositionDocument& document,
                                                               double timeSeconds);

} // namespace vtl
