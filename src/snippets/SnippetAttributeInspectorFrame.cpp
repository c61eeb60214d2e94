/*
 * Edits the rect of a rectangular state, or a rect held by the inspector itself in none-state
 * mode, and can carry it over to the previous and next states. Changes from either source end in
 * one handler, which reports, updates the neighbours, runs the done action and refreshes the
 * display. The on-canvas choice is bracketed by start and done notices to the sheet when the
 * inspector has a binding name.
 */
#include "snippets/SnippetAttributeInspectorFrame.h"

#include "document/CompositionDocument.h"
#include "model/CompositionRectangularState.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "snippets/SnippetAttributeInspectorAngle.h"

namespace vtl {

SnippetAttributeInspectorFrame::SnippetAttributeInspectorFrame(std::shared_ptr<ObservableObject> state,
                                                               SnippetInspectorHost* host)
    : SnippetShownValueInspector(snippetInspectorClassName(SnippetAttributeKind::Frame), std::move(state),
                                 host) {
    if (state_) follow(state_, "rect", [this] { rectChanged(); });
}

// Turning the mode on starts ownRect_ from the state's rect; turning it off writes nothing back,
// and rect() reads the state again.
void SnippetAttributeInspectorFrame::setNoneStateRepresentingMode(bool on) {
    SnippetShownValueInspector::setNoneStateRepresentingMode(on);
    // The layouter reads a rect of the inspector's own; the builder's state is left alone.
    if (on) {
        if (const CompositionRectangularState* state = rectState()) ownRect_ = state->rect();
    }
}

CompositionRectangularState* SnippetAttributeInspectorFrame::rectState() const {
    return dynamic_cast<CompositionRectangularState*>(state_.get());
}

Rect SnippetAttributeInspectorFrame::rect() const {
    if (noneStateRepresentingMode()) return ownRect_;
    const CompositionRectangularState* state = rectState();
    return state ? state->rect() : Rect{};
}

// ownRect_ is a plain member that nothing observes, so that branch calls rectChanged itself. The
// other branch leaves the call to the observation of "rect" set up in the constructor. An equal
// rect stops both.
void SnippetAttributeInspectorFrame::setFrame(const Rect& rect) {
    if (noneStateRepresentingMode()) {
        if (ownRect_ == rect) return;
        ownRect_ = rect;
        rectChanged();
        return;
    }
    if (CompositionRectangularState* state = rectState(); state && !(state->rect() == rect))
        state->setRect(rect);
}

// The previous state takes the current size with a shifted origin. On a 1000 by 500 canvas at
// rotation 0, an origin of (100, 50) becomes (-400, 50). The next state takes the rect unchanged.
void SnippetAttributeInspectorFrame::updateNeighbours() {
    const Rect current = rect();
    if (computesPreviousRectFromAngle_) {
        if (auto* previous = dynamic_cast<CompositionRectangularState*>(previousState_.get())) {
            const CompositionRectangularState* state = rectState();
            Rect moved = current;
            moved.origin = snippetPreviousOriginForRotation(current.origin, state ? state->rotation() : 0.0f,
                                                            canvasSize());
            previous->setRect(moved);
        }
    }
    if (setsNextStateToSameRect_)
        if (auto* next = dynamic_cast<CompositionRectangularState*>(nextState_.get())) next->setRect(current);
}

void SnippetAttributeInspectorFrame::rectChanged() {
    if (isTornDown()) return;
    reportChange();
    updateNeighbours();
    runDoneAction();
    shownValueChanged();
}

bool SnippetAttributeInspectorFrame::showFrameChooser() {
    SnippetInspectorHost* sheet = host();
    if (!sheet) return false;
    if (!interfaceBindingName().empty())
        sheet->inspectorWillStartConfiguringKey(*this, interfaceBindingName());
    if (sheet->beginChoiceForInspector(*this, localizedString("_Snippet_Select_Final_Rect_Hint")))
        return true;
    // A refused choice never reaches doneSelectingFrame, so the start notice sent above is closed
    // here.
    if (!interfaceBindingName().empty()) sheet->inspectorDoneConfiguringKey(*this, interfaceBindingName());
    return false;
}

void SnippetAttributeInspectorFrame::doneSelectingFrame() {
    runDoneAction();
    if (SnippetInspectorHost* sheet = host(); sheet && !interfaceBindingName().empty()) {
        sheet->inspectorChangedValue(*this, interfaceBindingName());
        sheet->inspectorDoneConfiguringKey(*this, interfaceBindingName());
    }
}

// Brings the neighbours up to date even if the rect was never touched, and before the done action
// can read them.
void SnippetAttributeInspectorFrame::performOKAction() {
    updateNeighbours();
    runDoneAction();
}

PropertyList SnippetAttributeInspectorFrame::configuredData() const {
    return PropertyList(stringFromRect(rect()));
}

Status SnippetAttributeInspectorFrame::configureWithData(const PropertyList& data) {
    const std::string* text = data.stringValue();
    const std::optional<Rect> stored = text ? parseRect(*text) : std::nullopt;
    if (!stored) return fail("A frame is stored as the text \"{{x, y}, {w, h}}\".");
    setFrame(*stored);
    return {};
}

} // namespace vtl
