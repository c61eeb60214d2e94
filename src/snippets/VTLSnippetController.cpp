#include "snippets/VTLSnippetController.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "model/CompositionBaseObject.h"
#include "objects/CompositionRectangularObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "snippets/SnippetBubbleTrail.h"
#include "snippets/SnippetLayouter.h"

#include <algorithm>

namespace vtl {

namespace {

// OK shifts later objects by the snippet's duration less this overlap.
constexpr double shiftOverlapSeconds = 0.5;

} // namespace

VTLSnippetController::VTLSnippetController()
    : fakeContainer_(makeModelObject<CompositionObjectsContainer>()) {
    fakeContainer_->setIsOffscreen(true);
}

VTLSnippetController::~VTLSnippetController() = default;

void VTLSnippetController::setDocument(CompositionDocument* document) {
    document_ = document;
    if (document_) fakeContainer_->setCanvasSize(document_->objectsContainer()->canvasSize());
}

void VTLSnippetController::setInsertTime(double seconds) {
    startTime_ = seconds;
    currentTime_ = seconds;
}

void VTLSnippetController::addAttribute(const std::string& className,
                                        std::optional<SnippetAttribute> attribute) {
    auto counted = std::find_if(inspectorClassCounts_.begin(), inspectorClassCounts_.end(),
                                [&](const auto& entry) { return entry.first == className; });
    if (counted == inspectorClassCounts_.end())
        counted = inspectorClassCounts_.insert(counted, {className, 0});
    ++counted->second;
    SnippetAttributeEntry entry;
    entry.inspectorClassName = className;
    entry.serializationKey = className + "_" + std::to_string(counted->second);
    entry.attribute = std::move(attribute);
    if (entry.attribute) {
        if (entry.attribute->numberObject)
            temporarySnippetInt_ = static_cast<long>(*entry.attribute->numberObject);
        if (entry.attribute->point) temporaryPoint1_ = *entry.attribute->point;
    }
    attributes_.push_back(std::move(entry));
}

void VTLSnippetController::configureWithDictionaries(std::vector<SnippetConfiguration> configurations) {
    configurations_ = std::move(configurations);
    for (const SnippetConfiguration& configuration : configurations_) {
        shiftLaterObjects_ = configuration.shiftLaterObjectsWhenInserting;
        if (configuration.objectsContainer) fakeContainer_ = configuration.objectsContainer;
        mainObject_ = configuration.object;
        if (!mainObject_ && !configuration.objects.empty()) mainObject_ = configuration.objects.back();
        if (mainObject_) {
            mainObject_->setObjectsContainer(fakeContainer_.get());
            maxTime_ = mainObject_->endTime();
        }
        addAttribute(snippetTitleInspectorClassName, std::nullopt);
        for (const SnippetAttribute& attribute : configuration.configurableAttributes)
            addAttribute(snippetInspectorClassName(attribute.kind), attribute);
        if (mainObject_ && configuration.objects.empty()) {
            objectsToAdd_.push_back(mainObject_);
        } else {
            for (const auto& object : configuration.objects) {
                if (!object) continue;
                object->setObjectsContainer(fakeContainer_.get());
                objectsToAdd_.push_back(object);
            }
        }
        temporaryBOOL1_ = configuration.contextBOOL;
        if (configuration.initialAction == SnippetSheetAction::ConfigureBubbleAnimation)
            configureBubbleAnimation();
        if (configuration.initialAction != SnippetSheetAction::None && performAction_)
            performAction_(*this, configuration.initialAction);
    }
    for (const SnippetConfiguration& configuration : configurations_)
        for (const SnippetAttribute& attribute : configuration.configurableAttributes)
            if (attribute.snippetLayouter) layouter_ = attribute.snippetLayouter;
    if (layouter_) {
        layouter_->setContainer(fakeContainer_);
        layouter_->relayout();
    }
}

void VTLSnippetController::configureBubbleAnimation() {
    const auto callout = std::dynamic_pointer_cast<CompositionRectangularObject>(mainObject_);
    if (!callout || !fakeContainer_) return;
    // The previous trail goes completely before the new one is made.
    for (const auto& object : temporaryObjects_) {
        if (!object) continue;
        if (fakeContainer_->containsObject(object.get())) fakeContainer_->removeObject(object.get());
        callout->removeSubtrack(object.get());
        object->setObjectsContainer(nullptr);
    }
    temporaryObjects_.clear();
    maxTime_ = startTime_ + callout->duration();
    temporaryRect1_ = callout->rectForTime(startTime_);
    BubbleTrailInput input;
    input.callout = callout;
    input.start = temporaryPoint1_;
    input.circleCount = temporarySnippetInt_;
    input.startTime = startTime_;
    input.container = fakeContainer_.get();
    input.target = BubbleTrailTarget::Sheet;
    temporaryObjects_ = generateBubbleTrail(input);
}

void VTLSnippetController::takeBubbleEndFromInspector() {
    if (mainObject_ && mainObject_->asVisual())
        temporaryRect1_ = mainObject_->asVisual()->rectForTime(startTime_);
    configureBubbleAnimation();
}

void VTLSnippetController::takeBubbleStartFromInspector(Point point) {
    temporaryPoint1_ = point;
    configureBubbleAnimation();
}

void VTLSnippetController::numberChanged(long number) {
    temporarySnippetInt_ = number;
    configureBubbleAnimation();
}

void VTLSnippetController::showSheet() {
    if (showSheet_) showSheet_(*this);
}

Status VTLSnippetController::commit() {
    if (finished_) return fail("The snippet sheet has already been closed.");
    if (!document_) return fail("The snippet has no document to go into.");
    CompositionObjectsContainer& container = *document_->objectsContainer();
    ObjectList toAdd = temporaryObjects_;
    toAdd.insert(toAdd.end(), objectsToAdd_.begin(), objectsToAdd_.end());
    EditTransaction edit(container);
    if (layouter_) {
        edit.step([&] { return layouter_->applyToDocument(*document_); });
    } else {
        edit.step([&]() -> Status {
            if (shiftLaterObjects_ && mainObject_) {
                const double shift = mainObject_->duration() - shiftOverlapSeconds;
                // A snippet shorter than the overlap makes no room; it never pulls objects earlier.
                if (shift > 0) container.moveAllObjectsBeginningAfter(startTime_, shift);
            }
            for (const auto& object : toAdd)
                if (fakeContainer_->containsObject(object.get())) fakeContainer_->removeObject(object.get());
            container.addObjectsFromArray(toAdd);
            for (const auto& object : toAdd) {
                if (!container.containsObject(object.get()))
                    return fail("The snippet's objects could not be added.");
                object->setObjectsContainer(&container);
            }
            return {};
        });
    }
    if (Status done = edit.commit(); !done) return done;
    added_ = layouter_ ? ObjectList{} : toAdd;
    finished_ = true;
    NotificationCenter::defaultCenter().post(resumeObservingForInspectorNotification, document_);
    document_->countStatistic("SnippetConfiguration_preset_insert");
    configurations_.clear();
    return {};
}

void VTLSnippetController::cancel() {
    if (finished_) return;
    if (layouter_) layouter_->cleanUp();
    finished_ = true;
    if (document_)
        NotificationCenter::defaultCenter().post(resumeObservingForInspectorNotification, document_);
    for (const auto& object : objectsToAdd_)
        if (object) object->setObjectsContainer(nullptr);
    configurations_.clear();
}

} // namespace vtl
