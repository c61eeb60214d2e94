/*
 * Runs the snippet sheet from a builder's configurations to the finished edit.
 * configureWithDictionaries makes an inspector for each attribute and gathers the objects around
 * an off-screen container, previewObjects shows them with the document's, and inspector callbacks
 * pass changes on to the layouter, the bubble trail or the hotkey text. The document and the
 * insert time have to be set before configuring, because inspectors, trail and layout read them
 * then. commit moves the result into the document and cancel drops it; either sets finished_,
 * after which commit fails and cancel does nothing.
 */
#include "snippets/VTLSnippetController.h"

#include "document/CompositionDocument.h"
#include "editing/EditTransaction.h"
#include "editing/timeline/TimelineModel.h"
#include "model/CompositionBaseObject.h"
#include "objects/CompositionRectangularObject.h"
#include "objects/CompositionTextObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "snippets/SnippetAttributeInspector.h"
#include "snippets/SnippetAttributeInspectorFrame.h"
#include "snippets/SnippetAttributeInspectorHotkey.h"
#include "snippets/SnippetAttributeInspectorNumber.h"
#include "snippets/SnippetAttributeInspectorPoint.h"
#include "snippets/SnippetAttributeInspectorTiming.h"
#include "snippets/SnippetAttributeInspectorTitle.h"
#include "snippets/SnippetAttributeInspectorTrack.h"
#include "snippets/SnippetBubbleTrail.h"
#include "snippets/SnippetKeyedLayouter.h"
#include "snippets/SnippetLayouter.h"
#include "snippets/SnippetPresets.h"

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

VTLSnippetController::~VTLSnippetController() {
    tearDownInspectors();
}

// Runs on commit or cancel and again from the destructor, so tearDown on an inspector has to bear
// a second call. The inspectors stay in inspectors_, which keeps pointers to them valid until the
// controller goes.
void VTLSnippetController::tearDownInspectors() {
    choiceInspector_ = nullptr;
    for (auto& inspector : inspectors_)
        inspector->tearDown();
}

void VTLSnippetController::setDocument(CompositionDocument* document) {
    document_ = document;
    // The canvas size is copied at this moment, and a null document leaves the last size in place.
    // A configuration that brings its own container replaces this one later.
    if (document_) fakeContainer_->setCanvasSize(document_->objectsContainer()->canvasSize());
}

void VTLSnippetController::setInsertTime(double seconds) {
    startTime_ = seconds;
    currentTime_ = seconds;
    loop_.start(seconds);
}

// A new loop knows neither its end nor its start, so both are given again from the stored values.
void VTLSnippetController::setPreviewClock(SnippetPreviewLoop::Clock clock) {
    loop_ = SnippetPreviewLoop(std::move(clock));
    loop_.setMaxTime(maxTime_);
    loop_.start(startTime_);
}

double VTLSnippetController::tickPreview() {
    currentTime_ = loop_.tick();
    return currentTime_;
}

// The end is an absolute time: a start of 10 and a duration of 4 give 14. It is not worked out
// again when the insert time changes, so set that first.
void VTLSnippetController::setDuration(double seconds) {
    setMaxTime(startTime_ + seconds);
}

void VTLSnippetController::setMaxTime(double seconds) {
    maxTime_ = seconds;
    loop_.setMaxTime(seconds);
}

Size VTLSnippetController::snippetCanvasSize() const {
    return fakeContainer_ ? fakeContainer_->canvasSize() : Size{};
}

// Makes one inspector and its entry; without an attribute it is the title row. The key joins the
// class name and a running number, so the second inspector of a class ends in "_2". Presets find
// their values by these keys, so changing the order of attributes of one class in a builder would
// send stored values to the wrong inspector. The count runs on across configurations.
void VTLSnippetController::addAttribute(const std::string& className,
                                        std::optional<SnippetAttribute> attribute, const std::string& title) {
    auto counted = std::find_if(inspectorClassCounts_.begin(), inspectorClassCounts_.end(),
                                [&](const auto& entry) { return entry.first == className; });
    if (counted == inspectorClassCounts_.end())
        counted = inspectorClassCounts_.insert(counted, {className, 0});
    ++counted->second;
    SnippetAttributeEntry entry;
    entry.inspectorClassName = className;
    entry.serializationKey = className + "_" + std::to_string(counted->second);
    entry.attribute = std::move(attribute);

    std::unique_ptr<SnippetAttributeInspector> inspector;
    if (!entry.attribute) {
        auto titleInspector = std::make_unique<SnippetAttributeInspectorTitle>(this);
        titleInspector->setTitle(title);
        inspector = std::move(titleInspector);
    } else {
        // This refers into entry, which is moved into attributes_ at the end, so it must not be
        // used after that.
        SnippetAttribute& values = *entry.attribute;
        inspector = makeSnippetAttributeInspector(values, this);
        inspector->setInterfaceBindingName(values.interfaceBindingName);
        inspector->setObservationInfos(values.observationInfo);
        inspector->setDoneAction(values.doneAction);
        if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(inspector.get())) {
            if (values.frameValue) frame->setFrame(*values.frameValue);
        } else if (auto* number = dynamic_cast<SnippetAttributeInspectorNumber*>(inspector.get())) {
            // A number object also seeds the trail's circle count and reports later changes to the
            // sheet. A change block is used only when there is no number object, and leaves the
            // count alone.
            if (values.numberObject) {
                number->setNumber(values.numberObject);
                temporarySnippetInt_ = number->currentNumber();
                number->setReportsToSheet(true);
            } else if (values.numberObjectChangeBlock) {
                number->setChangeBlock(values.numberObjectChangeBlock);
            }
        } else if (dynamic_cast<SnippetAttributeInspectorPoint*>(inspector.get())) {
            // Seeds the starting point of the bubble trail, which the initial action may need as
            // soon as the inspectors are built.
            if (values.point) temporaryPoint1_ = *values.point;
        } else if (auto* hotkey = dynamic_cast<SnippetAttributeInspectorHotkey*>(inspector.get())) {
            // Reads the main object, which therefore has to be set before its attributes are
            // added.
            if (const auto* text = dynamic_cast<const CompositionTextObject*>(mainObject_.get()))
                hotkey->setDisplayedKeyCodeString(text->text());
        } else if (auto* timing = dynamic_cast<SnippetAttributeInspectorTiming*>(inspector.get())) {
            if (values.durationSeconds) {
                // A refused duration is only logged; the inspector is still added.
                if (Status set = timing->setDuration(*values.durationSeconds); !set) logMessage(set.error());
            }
        }
        inspector->setDocument(document_);
    }
    inspector->setSerializationKey(entry.serializationKey);
    inspectors_.push_back(std::move(inspector));
    attributes_.push_back(std::move(entry));
}

void VTLSnippetController::configureWithDictionaries(std::vector<SnippetConfiguration> configurations) {
    configurations_ = std::move(configurations);
    for (const SnippetConfiguration& configuration : configurations_) {
        // With several configurations the last one decides about shifting, whereas a single
        // exclusive one is enough to hide the document's objects.
        shiftLaterObjects_ = configuration.shiftLaterObjectsWhenInserting;
        if (configuration.objectsAreExclusive) objectsAreExclusive_ = true;
        // Has to come before the objects are given their container, or they would point to the one
        // being replaced.
        if (configuration.objectsContainer) fakeContainer_ = configuration.objectsContainer;
        mainObject_ = configuration.object;
        // The last object in the list stands in for a missing main object.
        if (!mainObject_ && !configuration.objects.empty()) mainObject_ = configuration.objects.back();
        if (mainObject_) {
            mainObject_->setObjectsContainer(fakeContainer_.get());
            setMaxTime(mainObject_->endTime());
        }
        // While this is set, inspectorChangedValue, performInspectorAction and numberChanged
        // return at once, so filling in the starting values does not count as an edit.
        buildingInspectors_ = true;
        addAttribute(snippetTitleInspectorClassName, std::nullopt, configuration.name);
        for (const SnippetAttribute& attribute : configuration.configurableAttributes)
            addAttribute(snippetInspectorClassName(attribute.kind), attribute, configuration.name);
        buildingInspectors_ = false;
        // The main object is added by itself only when the list is empty. Otherwise the list alone
        // counts, and a main object that is not in it is never added.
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
        // Comes after the attributes, which have set the trail's start point and circle count.
        if (configuration.initialAction == SnippetSheetAction::ConfigureBubbleAnimation)
            configureBubbleAnimation();
        if (configuration.initialAction != SnippetSheetAction::None && performAction_)
            performAction_(*this, configuration.initialAction);
    }
    // Waits until every configuration has its inspectors, since bindLayouter looks them up by
    // name. If several attributes name a layouter, the last one is used.
    for (const SnippetConfiguration& configuration : configurations_)
        for (const SnippetAttribute& attribute : configuration.configurableAttributes)
            if (attribute.snippetLayouter) layouter_ = attribute.snippetLayouter;
    if (layouter_) {
        bindLayouter();
        // The layouter gets its container before the first layout, which needs somewhere to work.
        layouter_->setContainer(fakeContainer_);
        layouter_->relayout();
    }
}

// Lists what the preview draws from the bottom up: document objects unless the snippet is
// exclusive, then the trail, then the snippet. Hidden objects are taken out last, so hiding works
// for all three groups.
ObjectList VTLSnippetController::previewObjects() const {
    ObjectList drawn;
    if (!objectsAreExclusive_ && document_ && document_->objectsContainer())
        drawn = document_->objectsContainer()->transitionsAndObjects();
    // Objects may point to the off-screen container without being in its list; while that list is
    // empty, the objects waiting to be added are drawn instead.
    const ObjectList& snippet = fakeContainer_ && !fakeContainer_->allObjects().empty()
                                    ? fakeContainer_->transitionsAndObjects()
                                    : objectsToAdd_;
    // A trail lies beneath what it leads to, as OK adds it first.
    for (const auto& object : temporaryObjects_)
        if (object) drawn.push_back(object);
    // An object already listed above is not drawn twice.
    for (const auto& object : snippet)
        if (std::find(drawn.begin(), drawn.end(), object) == drawn.end()) drawn.push_back(object);
    std::erase_if(drawn, [this](const auto& object) {
        return std::find(objectsNotToDraw_.begin(), objectsNotToDraw_.end(), object) !=
               objectsNotToDraw_.end();
    });
    return drawn;
}

void VTLSnippetController::bindLayouter() {
    auto* keyed = dynamic_cast<SnippetKeyedLayouter*>(layouter_.get());
    if (!keyed) return;
    // The inspectors bound to the layouter's keys start from its values.
    if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(
            inspectorForInterfaceBindingName(SnippetKeyedLayouter::rectKey)))
        frame->setFrame(keyed->rect());
    if (auto* track = dynamic_cast<SnippetAttributeInspectorTrack*>(
            inspectorForInterfaceBindingName(SnippetKeyedLayouter::trackKey)))
        track->setTrack(keyed->track());
}

SnippetAttributeInspector* VTLSnippetController::inspectorWithSerializationKey(const std::string& key) const {
    SnippetAttributeInspector* match = nullptr;
    for (const auto& inspector : inspectors_)
        if (inspector->serializationKey() == key) match = inspector.get();
    return match;
}

SnippetAttributeInspector*
VTLSnippetController::inspectorForInterfaceBindingName(const std::string& name) const {
    SnippetAttributeInspector* match = nullptr;
    // An empty name finds nothing, instead of matching inspectors that have no binding. If several
    // share a name, the last one is returned.
    for (const auto& inspector : inspectors_)
        if (!name.empty() && inspector->interfaceBindingName() == name) match = inspector.get();
    return match;
}

// Works in two passes. The first records the current value of each inspector that stores one and
// checks that at least one key fits; the second applies the values. Keys missing from the preset
// leave their inspectors as they are, so a partly fitting preset succeeds.
Status VTLSnippetController::applyPreset(const PlistDictionary& preset) {
    std::vector<SnippetPresetInspector*> storing;
    std::vector<PropertyList> before;
    bool fits = false;
    for (const auto& inspector : inspectors_) {
        if (!inspector->hasConfiguredDataToStore()) continue;
        storing.push_back(inspector.get());
        before.push_back(inspector->configuredData());
        if (preset.find(inspector->serializationKey())) fits = true;
    }
    if (!fits) {
        logMessage("The preset fits none of the snippet's attributes; nothing was changed.");
        return fail("The preset fits none of the snippet's attributes.");
    }
    Status result;
    for (SnippetPresetInspector* inspector : storing) {
        const PropertyList* value = preset.find(inspector->serializationKey());
        if (!value) continue;
        if (Status taken = inspector->configureWithData(*value); !taken) {
            result = fail("The preset's value for " + inspector->serializationKey() + " has the wrong form.");
            break;
        }
    }
    if (!result) {
        // All or nothing: the values taken before the wrong one go back.
        for (std::size_t i = 0; i < storing.size(); ++i)
            logIfFailed(storing[i]->configureWithData(before[i]),
                        "The snippet's " + storing[i]->serializationKey() + " was not restored");
        logMessage(result.error() + " Nothing was changed.");
    }
    return result;
}

// Passes a changed value to the keyed layouter; without one there is nothing to do. The inspector
// must be of the kind that belongs to the key, otherwise no value is taken over.
void VTLSnippetController::inspectorChangedValue(SnippetAttributeInspector& inspector,
                                                 const std::string& keyPath) {
    if (buildingInspectors_ || keyPath.empty()) return;
    auto* keyed = dynamic_cast<SnippetKeyedLayouter*>(layouter_.get());
    if (!keyed) return;
    if (keyPath == SnippetKeyedLayouter::trackKey) {
        if (auto* track = dynamic_cast<SnippetAttributeInspectorTrack*>(&inspector); track && track->track())
            keyed->setTrack(track->track());
        // A new track is handed over without the relayout that the other keys end in.
        return;
    }
    if (keyPath == SnippetKeyedLayouter::rectKey) {
        if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(&inspector))
            keyed->setRect(frame->rect());
    } else if (keyPath == SnippetKeyedLayouter::timeKey) {
        if (auto* timing = dynamic_cast<SnippetAttributeInspectorTiming*>(&inspector))
            keyed->setDuration(timing->duration());
    }
    keyed->relayoutSnippet();
}

void VTLSnippetController::inspectorWillStartConfiguringKey(SnippetAttributeInspector&,
                                                            const std::string& key) {
    auto* keyed = dynamic_cast<SnippetKeyedLayouter*>(layouter_.get());
    if (!keyed) return;
    keyed->willStartConfigurationForKey(key);
    // Objects are appended without a check for duplicates; std::erase in
    // inspectorDoneConfiguringKey removes all equal entries, so repeated starts leave nothing
    // hidden.
    for (const auto& object : keyed->objectsNotToDrawWhileConfiguringKey(key))
        objectsNotToDraw_.push_back(object);
}

void VTLSnippetController::inspectorDoneConfiguringKey(SnippetAttributeInspector&, const std::string& key) {
    auto* keyed = dynamic_cast<SnippetKeyedLayouter*>(layouter_.get());
    if (!keyed) return;
    // The layouter has to name the same objects for the key as at the start, since one it leaves
    // out would stay hidden in the preview.
    for (const auto& object : keyed->objectsNotToDrawWhileConfiguringKey(key))
        std::erase(objectsNotToDraw_, object);
    keyed->doneConfiguringKey(key);
}

void VTLSnippetController::performInspectorAction(SnippetSheetAction action,
                                                  SnippetAttributeInspector& inspector) {
    if (buildingInspectors_ || finished_) return;
    switch (action) {
    case SnippetSheetAction::None:
        return;
    case SnippetSheetAction::ConfigureBubbleAnimation:
        configureBubbleAnimation();
        break;
    case SnippetSheetAction::TakeBubbleStart:
        if (auto* point = dynamic_cast<SnippetAttributeInspectorPoint*>(&inspector))
            takeBubbleStartFromInspector(point->point());
        break;
    case SnippetSheetAction::TakeBubbleEnd:
        takeBubbleEndFromInspector();
        break;
    case SnippetSheetAction::RedoHotkey:
        if (auto* hotkey = dynamic_cast<SnippetAttributeInspectorHotkey*>(&inspector))
            redoHotkey(hotkey->hotkeyString());
        break;
    }
    // The outside handler runs after the controller's own work and so sees the new state. It is
    // called even if the inspector was of another kind and nothing was done above.
    if (performAction_) performAction_(*this, action);
}

void VTLSnippetController::numberChanged(SnippetAttributeInspector& inspector) {
    if (buildingInspectors_ || finished_) return;
    if (auto* number = dynamic_cast<SnippetAttributeInspectorNumber*>(&inspector))
        numberChanged(number->currentNumber());
}

// Only one inspector at a time can ask for a choice in the preview. A false result means that
// another choice is open or the sheet is finished, and changes nothing.
bool VTLSnippetController::beginChoiceForInspector(SnippetAttributeInspector& inspector,
                                                   const std::string& message) {
    if (choiceInspector_ || finished_) return false;
    choiceInspector_ = &inspector;
    choiceMessage_ = message;
    if (choiceChanged_) choiceChanged_();
    return true;
}

void VTLSnippetController::finishChoice() {
    SnippetAttributeInspector* inspector = choiceInspector_;
    if (!inspector) return;
    // Cleared before the inspector is told, so that it can begin another choice from within the
    // call without being refused.
    choiceInspector_ = nullptr;
    choiceMessage_.clear();
    if (auto* frame = dynamic_cast<SnippetAttributeInspectorFrame*>(inspector))
        frame->doneSelectingFrame();
    else if (auto* point = dynamic_cast<SnippetAttributeInspectorPoint*>(inspector))
        point->doneSelectingPoint(point->point());
    if (choiceChanged_) choiceChanged_();
}

void VTLSnippetController::redoHotkey(const std::string& keys) {
    auto* text = dynamic_cast<CompositionTextObject*>(mainObject_.get());
    if (!text || finished_) return;
    // The text is set first because the width below is measured from it.
    text->setText(keys);
    const double canvasWidth = snippetCanvasSize().width;
    Rect rect = text->rectForTime(startTime_);
    rect.size.width = text->requiredSize().width;
    // On a canvas 1920 wide, a key cap 200 wide is placed at x 860.
    rect.origin.x = (canvasWidth - rect.size.width) * 0.5;
    text->setRect(rect, startTime_);
    if (!temporaryBOOL1_) return;
    // The animated key cap: in from the left, held, out to the right.
    for (const auto& state : text->states()) {
        auto* keyframe = dynamic_cast<CompositionRectangularState*>(state.get());
        if (!keyframe) continue;
        Rect placed = rect;
        // The times are compared exactly, so keyframes at any other time keep their rects. With
        // the same 1920 and 200, the cap is at x -200 at 0, at 860 from 0.5 to 3.5, and at 1920 at
        // 4. Height and vertical position are those of the start rect throughout.
        if (keyframe->time() == 0.0)
            placed.origin.x = -rect.size.width;
        else if (keyframe->time() == 4.0)
            placed.origin.x = canvasWidth;
        else if (keyframe->time() != 0.5 && keyframe->time() != 3.5)
            continue;
        keyframe->setRect(placed);
    }
}

// Rebuilds the whole trail from the stored start point and circle count, so it can be called after
// any change to them. It does nothing unless the main object is a rectangular one.
void VTLSnippetController::configureBubbleAnimation() {
    const auto callout = std::dynamic_pointer_cast<CompositionRectangularObject>(mainObject_);
    if (!callout || !fakeContainer_) return;
    // The previous trail goes completely before the new one is made.
    for (const auto& object : temporaryObjects_) {
        if (!object) continue;
        // Each old object has to leave three places: the container's list, the callout's subtracks
        // and its own container pointer. Otherwise circles of the old trail would remain beside
        // the new ones.
        if (fakeContainer_->containsObject(object.get())) fakeContainer_->removeObject(object.get());
        callout->removeSubtrack(object.get());
        object->setObjectsContainer(nullptr);
    }
    temporaryObjects_.clear();
    // The preview ends with the callout, whose duration may have changed since the last trail.
    setMaxTime(startTime_ + callout->duration());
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

// Carries out the insertion as one edit. If it fails, finished_ stays false, so the sheet remains
// usable and can commit again or be cancelled.
Status VTLSnippetController::commit() {
    if (finished_) return fail("The snippet sheet has already been closed.");
    if (!document_) return fail("The snippet has no document to go into.");
    CompositionObjectsContainer& container = *document_->objectsContainer();
    // The trail goes in front of the snippet's objects in the list, so it ends up beneath them.
    ObjectList toAdd = temporaryObjects_;
    toAdd.insert(toAdd.end(), objectsToAdd_.begin(), objectsToAdd_.end());
    EditTransaction edit(container, "Insert Snippet");
    if (layouter_) {
        // With a layouter, the layouter alone changes the document; the list above and the shift
        // are not used.
        edit.step([&] { return layouter_->applyToDocument(*document_); });
    } else {
        edit.step([&]() -> Status {
            if (shiftLaterObjects_ && mainObject_) {
                // A snippet of 4 seconds shifts by 3.5, one of 0.3 would give -0.2 and shifts
                // nothing. The shift comes before the objects are added, so they are not moved
                // along with the rest.
                const double shift = mainObject_->duration() - shiftOverlapSeconds;
                // A snippet shorter than the overlap makes no room; it never pulls objects earlier.
                if (shift > 0)
                    if (Status shifted = TimelineModel(container).shiftLater(startTime_, shift); !shifted)
                        return shifted;
            }
            // Objects leave the off-screen container before they enter the document's, so that
            // none is listed in both.
            for (const auto& object : toAdd)
                if (fakeContainer_->containsObject(object.get())) fakeContainer_->removeObject(object.get());
            container.addObjectsFromArray(toAdd);
            for (const auto& object : toAdd) {
                // Checks that each object has really arrived; the error ends the step and makes
                // the commit fail.
                if (!container.containsObject(object.get()))
                    return fail("The snippet's objects could not be added.");
                object->setObjectsContainer(&container);
            }
            return {};
        });
    }
    if (Status done = edit.commit(); !done) return done;
    // After a layouter's edit the list of added objects is empty, because the controller did not
    // add them itself.
    added_ = layouter_ ? ObjectList{} : toAdd;
    finished_ = true;
    NotificationCenter::defaultCenter().post(resumeObservingForInspectorNotification, document_);
    document_->countStatistic("SnippetConfiguration_preset_insert");
    tearDownInspectors();
    // Releases the configurations with the objects and callbacks they hold.
    configurations_.clear();
    return {};
}

// Closes the sheet without an edit to the document made here. After a successful commit it returns
// at once, so the inserted objects keep their container.
void VTLSnippetController::cancel() {
    if (finished_) return;
    if (layouter_) layouter_->cleanUp();
    finished_ = true;
    if (document_)
        NotificationCenter::defaultCenter().post(resumeObservingForInspectorNotification, document_);
    // Clears the pointers to the off-screen container, which could outlast it if something else
    // still holds the objects.
    for (const auto& object : objectsToAdd_)
        if (object) object->setObjectsContainer(nullptr);
    tearDownInspectors();
    configurations_.clear();
}

} // namespace vtl
