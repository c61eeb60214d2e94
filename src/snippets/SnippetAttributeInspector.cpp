/*
 * Runs the shared life cycle of a snippet attribute's inspector and builds the right kind for an
 * attribute. Callbacks sit in two lists, one for the builder's blocks and one for the paths a
 * subclass follows; installing the builder's entries recreates the second list so that it comes
 * last. Changes and done actions reach the sheet through host(), which answers null once
 * tearDown() has run. The factory constructs by kind first and hands over the neighbouring states
 * afterwards.
 */
#include "snippets/SnippetAttributeInspector.h"

#include "document/CompositionDocument.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetAttributeInspectorAngle.h"
#include "snippets/SnippetAttributeInspectorBackgroundColor.h"
#include "snippets/SnippetAttributeInspectorColor.h"
#include "snippets/SnippetAttributeInspectorFont.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorHotkey.h"
#include "snippets/SnippetAttributeInspectorNumber.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetAttributeInspectorText.h"
#include "snippets/SnippetAttributeInspectorTiming.h"
#include "snippets/SnippetAttributeInspectorTrack.h"
#include "snippets/SnippetKeyPathObservation.h"

namespace vtl {

// The host is kept as a plain pointer and not owned, so it must outlive the calls made through it.
SnippetAttributeInspector::SnippetAttributeInspector(std::string className,
                                                     std::shared_ptr<ObservableObject> state,
                                                     SnippetInspectorHost* host)
    : state_(std::move(state))
    , className_(std::move(className))
    , host_(host) {}

SnippetAttributeInspector::~SnippetAttributeInspector() {
    // Observations call back into this object; they end before it does.
    for (auto& observation : observations_)
        observation->stop();
    // After tearDown() both lists are empty and nothing is left to stop here.
    for (auto& observation : entryObservations_)
        observation->stop();
}

void SnippetAttributeInspector::tearDown() {
    if (tornDown_) return;
    // Set before anything is stopped or released, so code that runs during the teardown already
    // gets null from host() and can't add a follow().
    tornDown_ = true;
    for (auto& observation : observations_)
        observation->stop();
    observations_.clear();
    for (auto& observation : entryObservations_)
        observation->stop();
    entryObservations_.clear();
    // These records hold the subclass's callbacks, from which startOwnObservations() could
    // otherwise start them again.
    ownFollows_.clear();
    // The builder's closures hold the snippet's objects; they go with the sheet.
    observationInfo_.clear();
}

void SnippetAttributeInspector::setObservationInfos(std::vector<SnippetObservation> observations) {
    VTL_ASSERT(!observationInfosSet_, "The observations of a snippet inspector are set only once.");
    if (observationInfosSet_ || tornDown_) return;
    observationInfosSet_ = true;
    // Moved into the member before the loop, because the callbacks below find their entry by index
    // in observationInfo_. The vector keeps its size until tearDown() empties it, so the indexes
    // stay right.
    observationInfo_ = std::move(observations);
    for (std::size_t i = 0; i < observationInfo_.size(); ++i) {
        const SnippetObservation& entry = observationInfo_[i];
        // A skipped entry still keeps its place: with three entries and no block in the second,
        // the callbacks hold 0 and 2.
        if (!entry.object || !entry.block) continue;
        entryObservations_.push_back(
            std::make_unique<SnippetKeyPathObservation>(entry.object, entry.keyPath, [this, i] {
                // The bounds check covers a call that arrives after tearDown() has emptied the
                // vector.
                if (i < observationInfo_.size() && observationInfo_[i].block) {
                    // The block may change what it observes again; run a copy.
                    auto block = observationInfo_[i].block;
                    // If the block leads to tearDown(), the stored original is destroyed, while
                    // this copy lives until it returns.
                    block();
                }
            }));
    }
    // Subclasses may have followed paths in their constructors, ahead of the entries above;
    // starting them anew puts them behind.
    startOwnObservations();
}

// Rebuilds the list from ownFollows_. The callbacks are copied out, so the records stay usable,
// and an object that no longer exists is passed over.
void SnippetAttributeInspector::startOwnObservations() {
    for (auto& observation : observations_)
        observation->stop();
    observations_.clear();
    for (const OwnFollow& own : ownFollows_)
        if (auto object = own.object.lock())
            observations_.push_back(
                std::make_unique<SnippetKeyPathObservation>(object, own.keyPath, own.changed));
}

void SnippetAttributeInspector::follow(const std::shared_ptr<ObservableObject>& object,
                                       const std::string& keyPath, std::function<void()> changed) {
    if (tornDown_ || !object) return;
    // The callback is copied here and moved on the next line; in the opposite order the record
    // would keep a moved-from function. The record's weak pointer doesn't keep the object alive.
    ownFollows_.push_back(OwnFollow{object, keyPath, changed});
    observations_.push_back(std::make_unique<SnippetKeyPathObservation>(object, keyPath, std::move(changed)));
}

void SnippetAttributeInspector::setInterfaceBindingName(std::string name) {
    interfaceBindingName_ = std::move(name);
    // An empty name leaves the mode as it is: after "a" and then "", the name is gone but the mode
    // stays on.
    if (!interfaceBindingName_.empty()) setNoneStateRepresentingMode(true);
}

// Does nothing after tearDown(), without a host, or while the done action is None.
void SnippetAttributeInspector::runDoneAction() {
    if (SnippetInspectorHost* sheet = host(); sheet && doneAction_ != SnippetSheetAction::None)
        sheet->performInspectorAction(doneAction_, *this);
}

void SnippetAttributeInspector::reportChange() {
    // The binding name goes along even when it is empty.
    if (SnippetInspectorHost* sheet = host()) sheet->inspectorChangedValue(*this, interfaceBindingName_);
}

Size SnippetAttributeInspector::canvasSize() const {
    // Without a host the caller gets a default Size and needs no null check of its own.
    if (host_) return host_->snippetCanvasSize();
    return Size{};
}

// --- Making them

std::unique_ptr<SnippetAttributeInspector> makeSnippetAttributeInspector(const SnippetAttribute& attribute,
                                                                         SnippetInspectorHost* host) {
    const auto& state = attribute.state;
    std::unique_ptr<SnippetAttributeInspector> made;
    switch (attribute.kind) {
    case SnippetAttributeKind::Color: {
        auto color = std::make_unique<SnippetAttributeInspectorColor>(state, host);
        color->setObserveKeyPath(attribute.colorKeyPath);
        made = std::move(color);
        break;
    }
    case SnippetAttributeKind::Font: {
        auto font = std::make_unique<SnippetAttributeInspectorFont>(state, host);
        // The object is handed over before start(), so start() can already reach it; Text below
        // keeps the same order.
        font->setRepresentedObject(attribute.object);
        font->start();
        made = std::move(font);
        break;
    }
    case SnippetAttributeKind::BackgroundColor:
        made = std::make_unique<SnippetAttributeInspectorBackgroundColor>(state, host);
        break;
    case SnippetAttributeKind::Frame: {
        auto frame = std::make_unique<SnippetAttributeInspectorFrame>(state, host);
        frame->setOnlyMovable(attribute.onlyMovable);
        frame->setComputesPreviousRectFromAngle(attribute.computesPreviousRectFromAngle);
        frame->setSetsNextStateToSameRect(attribute.setsNextStateToSameRect);
        made = std::move(frame);
        break;
    }
    case SnippetAttributeKind::Timing: {
        auto timing = std::make_unique<SnippetAttributeInspectorTiming>(state, host);
        made = std::move(timing);
        break;
    }
    case SnippetAttributeKind::Angle:
        made = std::make_unique<SnippetAttributeInspectorAngle>(state, host);
        break;
    case SnippetAttributeKind::Text: {
        auto text = std::make_unique<SnippetAttributeInspectorText>(state, host);
        text->setRepresentedObject(attribute.object);
        text->start();
        made = std::move(text);
        break;
    }
    case SnippetAttributeKind::Number:
        made = std::make_unique<SnippetAttributeInspectorNumber>(state, host);
        break;
    case SnippetAttributeKind::Point: {
        auto point = std::make_unique<SnippetAttributeInspectorPoint>(state, host);
        // An attribute without a point leaves the inspector with what its constructor set.
        if (attribute.point) point->setPoint(*attribute.point);
        made = std::move(point);
        break;
    }
    case SnippetAttributeKind::Hotkey:
        made = std::make_unique<SnippetAttributeInspectorHotkey>(state, host);
        break;
    case SnippetAttributeKind::Track: {
        auto track = std::make_unique<SnippetAttributeInspectorTrack>(state, host);
        track->setTrack(attribute.object);
        made = std::move(track);
        break;
    }
    }
    // A kind that matches no case ends up here, so callers must be ready for null.
    if (!made) return nullptr;
    // Text and Font got the object before start() and Track through setTrack(), so only the other
    // kinds receive it here.
    if (attribute.kind != SnippetAttributeKind::Text && attribute.kind != SnippetAttributeKind::Font &&
        attribute.kind != SnippetAttributeKind::Track)
        made->setRepresentedObject(attribute.object);
    // Set only after construction, so a subclass constructor still sees null neighbours and has to
    // read them later, when its callbacks run.
    made->setPreviousState(attribute.previousState);
    made->setNextState(attribute.nextState);
    made->setStatesToSetKeyPathIn(attribute.statesToSetKeyPathIn);
    return made;
}

} // namespace vtl
