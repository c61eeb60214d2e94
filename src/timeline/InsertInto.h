#pragma once
// Inserting a clip into another: the target is split at the drop time, the part after it is pushed
// right by the inserted clip's length, and the inserted clip fills the gap, butted against both
// parts or overlapping each by 0.5 s with a transition on each side. Finds the target a Ctrl-drop
// offers and performs the popover's answer as one undo step of its own. Made by the window's
// timeline controller per answer; owns nothing.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Result.h"
#include "timeline/ClipEditingContext.h"

#include <cstdint>
#include <memory>

namespace vtl {

inline constexpr double insertTransitionSeconds = 0.5;

// A pending insertion, kept while the insert popover asks how.
struct InsertOffer {
    std::shared_ptr<CompositionBaseObject> object;
    std::shared_ptr<CompositionBaseObject> target;
    double timeSeconds = 0;
};

enum class InsertVariant { WithoutTransitions, WithTransitions };

class InsertInto {
public:
    explicit InsertInto(const ClipEditingContext& context)
        : context_(context) {}

    // The one transitionable clip on the track whose span strictly holds the time, when the dragged
    // object transitions too; else none.
    static std::shared_ptr<CompositionBaseObject>
    objectForInsertion(const CompositionObjectsContainer& container, const CompositionBaseObject& object,
                       double timeSeconds, int32_t trackNumber);

    // The popover's answer. Refused (the pushed part would run into a later clip, or the target
    // cannot be split there): nothing changes and the error says why.
    Status insert(const InsertOffer& offer, InsertVariant variant) const;

private:
    Status performInsertion(const InsertOffer& offer, InsertVariant variant) const;

    ClipEditingContext context_;
};

} // namespace vtl
