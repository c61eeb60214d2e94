// CompositionQuartzObject: the entry and its composition, the renderer that keeps the input
// values, the archive and the picture handed to the pipeline.

#include "objects/CompositionQuartzObject.h"

#include "model/CompositionMediaEntry.h"
#include "model/CompositionObjectsContainer.h"
#include "model/CompositionRectangularState.h"
#include "model/SharedMediaManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/quartz/QuartzComposition.h"

#include <algorithm>
#include <cmath>

namespace vtl {

namespace {

using QuartzObject = CompositionQuartzObject;

} // namespace

const ModelKeyTable<CompositionQuartzObject>& QuartzObject::keyValueTable() {
    // A write through this key can be undone and runs the setter, so it also invalidates the
    // object.
    static const auto table = ModelKeyTable<QuartzObject>().undoable(
        "respectQuartzTransparency", &QuartzObject::respectQuartzTransparency,
        &QuartzObject::setRespectQuartzTransparency);
    return table;
}

QuartzObject::CompositionQuartzObject(CompositionObjectsContainer* container)
    : ModelKeyCoding(container) {}

QuartzObject::CompositionQuartzObject(CompositionObjectsContainer* container,
                                      std::shared_ptr<CompositionBaseState> baseState)
    : ModelKeyCoding(container, std::move(baseState)) {}

QuartzObject::~CompositionQuartzObject() {
    // The renderer was made with a pointer to this object, so it is let go first, while the other
    // members still exist, under the lock its readers take.
    MutexLock lock(rendererMutex_);
    renderer_.reset();
}

void QuartzObject::didConstruct() {
    // Looked up before the base class runs, for the same reason as the early return below: an
    // object that already has its none state is not new and must not get the default panels again.
    const bool isNew = noneAnimationState() == nullptr;
    CompositionRectangularObject::didConstruct();
    if (!isNew) return;
    const bool wasDisabled = undoDisabled();
    CompositionUndoObject::setUndoDisabled(true);
    setPropertyNames({"TranslationPropertiesView.nib", "ObjectFrameRectProperties.nib", "ObjectScaling.nib",
                      "ObjectFramePropertiesView.nib", "ObjectFrameDrawingPropertiesView.nib",
                      "ObjectCornerRadiusPropertyView.nib", "ObjectFrameShadowPropertiesView.nib",
                      quartzCompositionPanel, "MaskProperties.nib", "DependentObjectPropertiesView.nib"});
    // The field is written directly, because the setter would also invalidate an object that is
    // still being set up.
    respectQuartzTransparency_ = false;
    CompositionUndoObject::setUndoDisabled(wasDisabled);
}

// --- Composition

quartz::CompositionRef QuartzObject::loadComposition() {
    // Only loads: apart from the failure text the object is unchanged, and the caller hands the
    // result to setComposition. A null result means that loadFailure_ says why.
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    if (!entry) {
        loadFailure_ = "The object names no composition file.";
        return nullptr;
    }
    Result<quartz::CompositionRef> loaded = quartz::Composition::load(entry->dataPath());
    if (!loaded) {
        loadFailure_ = loaded.error();
        logMessage("The composition " + entry->dataPath() + " cannot be played: " + loaded.error());
        return nullptr;
    }
    // Copied into a package when it was added, the file has no sprite beside it until a save brings
    // the sprite along: it is still beside the file that was added.
    const quartz::CompositionRef& composition = loaded.value();
    const std::string imported = entry->fileSystemPath();
    // The second load is tried only for a composition that lists resources, has no sprite and was
    // copied from another path; in other cases the first result is final.
    if (composition && !composition->sprite() && !composition->resources().empty() &&
        imported != entry->dataPath()) {
        std::error_code error;
        // With an error code, a file that is gone or cannot be reached answers false instead of
        // throwing.
        if (std::filesystem::is_regular_file(imported, error)) {
            Result<quartz::CompositionRef> original = quartz::Composition::load(imported);
            // The original takes over only if it does have its sprite; otherwise the copy in the
            // package is played without one. The reference composition points into loaded and is
            // not used after this assignment.
            if (original && original.value() && original.value()->sprite()) loaded = std::move(original);
        }
    }
    loadFailure_.clear();
    return std::move(loaded).value();
}

void QuartzObject::setComposition(quartz::CompositionRef composition, Initial initial) {
    // Tells whether this is the object's first composition. The reference also keeps the old
    // renderer alive to the end of the method, so the swap below does not destroy it while the
    // lock is held.
    std::shared_ptr<QuartzRenderer> previous = quartzRenderer();
    // Only a first composition of a new object fills the canvas: on 1920 by 1080 the rect becomes
    // (0, 0, 1920, 1080). With Initial::No, or when a renderer is being replaced, the rect stays.
    if (!previous && initial == Initial::Yes) {
        if (auto* none = dynamic_cast<CompositionRectangularState*>(noneAnimationState().get())) {
            const Size canvas = originalSize();
            none->setRect(Rect(0, 0, canvas.width, canvas.height));
        }
    }
    // The renderer is built before the lock is taken, so the render thread does not wait for it. A
    // null composition leaves the object without a renderer.
    std::shared_ptr<QuartzRenderer> fresh =
        composition ? std::make_shared<QuartzRenderer>(std::move(composition), this) : nullptr;
    {
        MutexLock lock(rendererMutex_);
        renderer_ = fresh;
    }
    // The panel goes with a composition that has nothing to set; it never comes back.
    if (fresh && !fresh->compositionHasSettableInputValues()) {
        std::vector<std::string> names = propertyNames();
        // The names are written back only if the panel was really among them, and without an undo
        // step, since this follows from the file and is no edit by the user.
        if (std::erase(names, std::string(quartzCompositionPanel)) > 0) {
            const bool wasDisabled = undoDisabled();
            CompositionUndoObject::setUndoDisabled(true);
            setPropertyNames(names);
            CompositionUndoObject::setUndoDisabled(wasDisabled);
        }
    }
}

void QuartzObject::setCompositionFromMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    // The old entry is given up before it is replaced, while it can still be reached. A null entry
    // ends with no renderer and no use counted.
    if (auto current = mediaEntry()) current->sharedManager().removedMediaEntry(current);
    CompositionRectangularObject::setMediaEntry(entry);
    setComposition(loadComposition(), Initial::Yes);
    if (entry) entry->addToUsageCounter(1);
    invalidate();
}

void QuartzObject::setupWithMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    setCompositionFromMediaEntry(entry);
}

void QuartzObject::setMediaEntryAndSettings(const std::shared_ptr<CompositionMediaEntry>& entry,
                                            const PropertyList& settings) {
    setCompositionFromMediaEntry(entry);
    // Input values live in the renderer. If the composition could not be loaded there is none, so
    // the values wait in temporarySettings_ until loadResources succeeds.
    if (auto renderer = quartzRenderer())
        renderer->setSettingsFromDictionary(settings);
    else
        temporarySettings_ = settings;
}

void QuartzObject::setMediaEntry(const std::shared_ptr<CompositionMediaEntry>& entry) {
    // Must be read before the exchange: the values sit in the renderer that setComposition
    // replaces further down, and would be lost with it.
    const PropertyList settings = compositionSettings();
    if (auto current = mediaEntry()) current->sharedManager().removedMediaEntry(current);
    CompositionRectangularObject::setMediaEntry(entry);
    quartz::CompositionRef composition = loadComposition();
    // The names come from the new composition; if it did not load, the list is emptied so that no
    // names of the former one remain.
    setNamesOfFilesThatNeedToBeCopiedToResources(composition ? composition->resources()
                                                             : std::vector<std::string>());
    // Unlike setCompositionFromMediaEntry, this keeps the rect even when the object had no
    // renderer before.
    setComposition(std::move(composition), Initial::No);
    if (auto renderer = quartzRenderer()) {
        renderer->setSettingsFromDictionary(settings);
        temporarySettings_.reset();
    } else {
        temporarySettings_ = settings;
    }
    if (entry) entry->addToUsageCounter(1);
    invalidate();
}

std::shared_ptr<QuartzRenderer> QuartzObject::quartzRenderer() const {
    // Hands out a shared reference, so a frame being drawn keeps its renderer even if the main
    // thread installs another meanwhile.
    MutexLock lock(rendererMutex_);
    return renderer_;
}

quartz::InputStore* QuartzObject::renderer() const {
    std::shared_ptr<QuartzRenderer> current = quartzRenderer();
    // The pointer borrows from the renderer the object holds. It must not be kept across a call
    // that replaces or drops that renderer, such as setMediaEntry or loadResources.
    return current ? &current->renderer() : nullptr;
}

PropertyList QuartzObject::compositionSettings() const {
    if (auto renderer = quartzRenderer()) return renderer->compositionSettings();
    // Without a composition the stored values are kept as they came.
    return temporarySettings_.value_or(PropertyList::dictionary());
}

std::string QuartzObject::mediaPathForSerialization() const {
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    return entry ? entry->dataPath() : std::string();
}

void QuartzObject::setRespectQuartzTransparency(bool respect) {
    setObservedValue("respectQuartzTransparency", respectQuartzTransparency_, respect);
    invalidate();
}

std::vector<std::string> QuartzObject::namesOfFilesThatNeedToBeCopiedToResources() const {
    // Returns a copy, so the caller can go through the names, or add to them as
    // resourceFilesToCopy does, without holding the lock.
    MutexLock lock(namesMutex_);
    return namesOfFilesThatNeedToBeCopiedToResources_;
}

void QuartzObject::setNamesOfFilesThatNeedToBeCopiedToResources(std::vector<std::string> names) {
    MutexLock lock(namesMutex_);
    namesOfFilesThatNeedToBeCopiedToResources_ = std::move(names);
}

bool QuartzObject::isPlainResourceName(const std::string& name) {
    // The name has to stay a single component inside the folder it is joined to: "clip.mov"
    // passes, "../clip.mov" and "media/clip.mov" do not. An absolute name would even replace the
    // folder when joined, and its slash rules it out too. The limit of 255 counts bytes, not
    // characters.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<std::filesystem::path> QuartzObject::resourceFilesToCopy() const {
    std::vector<std::filesystem::path> files;
    const std::string composition = mediaPathForSerialization();
    if (composition.empty()) return files;
    const std::filesystem::path folder = std::filesystem::path(composition).parent_path();
    // Once the composition file is in a package, the resources named for this object are not beside
    // it until a save has copied them: they are still beside the file it was imported from.
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    const std::filesystem::path importedFolder =
        entry ? std::filesystem::path(entry->fileSystemPath()).parent_path() : std::filesystem::path();
    std::vector<std::string> names = namesOfFilesThatNeedToBeCopiedToResources();
    // Marks where the object's own names end, before the listed ones are appended. With A and B of
    // its own and B and C listed, the names are A, B, C and the mark is 2: A and B may come from
    // the import folder, C may not.
    const std::size_t namedForThisObject = names.size();
    // The files the composition itself lists travel too (an object read from a package has no names
    // of its own); they are taken from beside the composition only, never from outside its package.
    if (Result<std::vector<std::string>> listed = quartz::Composition::resourcesOfFile(composition))
        for (const std::string& name : listed.value())
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!isPlainResourceName(name)) {
            logOnce("quartz-resource-name",
                    "A composition's resource name that is not a plain file name is skipped.");
            continue;
        }
        std::error_code error;
        const bool beside = std::filesystem::is_regular_file(folder / name, error);
        if (beside) {
            files.push_back(folder / name);
        } else if (i < namedForThisObject) {
            // An own name found in neither folder is still returned, as a path beside the
            // composition, so the caller meets the missing file. A name that was only listed is
            // dropped silently instead.
            if (!importedFolder.empty() && std::filesystem::is_regular_file(importedFolder / name, error))
                files.push_back(importedFolder / name);
            else
                files.push_back(folder / name);
        }
    }
    return files;
}

// --- What the kind answers

Size QuartzObject::originalSize() const {
    // A composition has no size of its own here: it takes the canvas, or the renderer's default
    // while the object is in no container.
    if (CompositionObjectsContainer* container = compositionObjectsContainer())
        return container->canvasSize();
    return quartz::Renderer::defaultSize;
}

void QuartzObject::setRect(const Rect& rect, double compositionTime) {
    // Posted before the rect changes, on each call, even when the new rect equals the old one. The
    // rect that setComposition writes straight into the none state does not pass through here.
    NotificationCenter::defaultCenter().post(quartzObjectRendererWasReplacedNotification, this);
    CompositionRectangularObject::setRect(rect, compositionTime);
}

bool QuartzObject::loadResources() {
    quartz::CompositionRef composition = loadComposition();
    if (!composition) {
        // On failure the old renderer goes, but temporarySettings_ is left alone, so values read
        // from the archive are still there for a later attempt.
        MutexLock lock(rendererMutex_);
        renderer_.reset();
        return false;
    }
    setComposition(std::move(composition), Initial::No);
    // The waiting values can be applied only now that setComposition has made a renderer. They are
    // then dropped, as the renderer holds them from here on.
    if (temporarySettings_) {
        if (auto renderer = quartzRenderer()) renderer->setSettingsFromDictionary(*temporarySettings_);
        temporarySettings_.reset();
    }
    return true;
}

void QuartzObject::prepareForDeletion() {
    // Gives up this object's use of the entry without forgetting the entry; awakeAfterUndelete
    // counts it again, so each deletion is matched by its undo.
    if (auto entry = mediaEntry()) entry->sharedManager().removedMediaEntry(entry);
    CompositionRectangularObject::prepareForDeletion();
}

void QuartzObject::awakeAfterUndelete() {
    if (auto entry = mediaEntry()) entry->addToUsageCounter(1);
    CompositionRectangularObject::awakeAfterUndelete();
}

// --- Copying

std::shared_ptr<CompositionBaseObject>
QuartzObject::makeEmptyCopy(std::shared_ptr<CompositionBaseState> baseState) const {
    return makeModelObject<CompositionQuartzObject>(compositionObjectsContainer(), std::move(baseState));
}

void QuartzObject::copyValuesInto(CompositionBaseObject& base) const {
    CompositionRectangularObject::copyValuesInto(base);
    auto* target = dynamic_cast<QuartzObject*>(&base);
    if (!target) return;
    // The copy counts its own use and keeps the copied rect: it is not a new object.
    const std::shared_ptr<CompositionMediaEntry> entry = mediaEntry();
    // The base setter is named explicitly to get round the override, which would count a use and
    // invalidate by itself. The use is counted once, two lines below.
    target->CompositionRectangularObject::setMediaEntry(entry);
    target->setComposition(target->loadComposition(), Initial::No);
    if (entry) entry->addToUsageCounter(1);
    // Taken from the source's renderer or, without one, from its waiting values, so an object
    // whose file is missing still passes its settings on.
    const PropertyList settings = compositionSettings();
    if (auto renderer = target->quartzRenderer())
        renderer->setSettingsFromDictionary(settings);
    else
        target->temporarySettings_ = settings;
    target->respectQuartzTransparency_ = respectQuartzTransparency_;
    target->setNamesOfFilesThatNeedToBeCopiedToResources(namesOfFilesThatNeedToBeCopiedToResources());
}

// --- Archive

void QuartzObject::encodeWithCoder(KeyedArchiver& coder) const {
    CompositionRectangularObject::encodeWithCoder(coder);
    coder.encodeObject("key_mediaEntry", ArchivedValue(mediaEntry()));
    // For an object whose composition is missing this writes the waiting values back, so saving
    // the document does not lose them.
    coder.encodeObject("key_quartzCompositionSettings",
                       ArchivedValue::fromPropertyList(compositionSettings()));
    coder.encodeBool("key_respectTransparency", respectQuartzTransparency_);
}

void QuartzObject::initWithCoder(KeyedUnarchiver& coder) {
    CompositionRectangularObject::initWithCoder(coder);
    // The base setter only stores the entry: nothing is loaded and no use is counted while
    // decoding. The renderer comes later, from loadResources.
    CompositionRectangularObject::setMediaEntry(
        coder.decodeObjectOfClass<CompositionMediaEntry>("key_mediaEntry"));
    temporarySettings_.reset();
    if (coder.containsValueForKey("key_quartzCompositionSettings")) {
        // Checked against the composition's inputs once it is loaded; only a dictionary is kept.
        PropertyList settings = coder.decodeObjectForKey("key_quartzCompositionSettings").toPropertyList();
        if (settings.isDictionary()) temporarySettings_ = std::move(settings);
    }
    respectQuartzTransparency_ = coder.decodeBoolForKey("key_respectTransparency");
}

void QuartzObject::registerClasses(ArchiveClassRegistry& registry) {
    registry.registerClass("CompositionQuartzObject", "CompositionRectangularObject", [] {
        return std::static_pointer_cast<Archivable>(makeModelObject<CompositionQuartzObject>(nullptr));
    });
}

// --- Drawing

CIImage QuartzObject::createImageAtTime(const ObjectImageRequest& request) {
    // Zero, negative, infinite and NaN factors all end here with a null image.
    if (!std::isfinite(request.xFactor) || !std::isfinite(request.yFactor) || !(request.xFactor > 0) ||
        !(request.yFactor > 0))
        return {};
    // The local reference keeps this renderer for the whole frame.
    const std::shared_ptr<QuartzRenderer> renderer = quartzRenderer();
    if (!renderer) return {};
    // The renderer counts time from the object's start: an object starting at second 4 and asked
    // for second 10 is drawn at its second 6.
    CIImage image = renderer->ciImageForTime(request.compositionTime - startTime());
    if (!image.isNull() && (request.xFactor != 1.0 || request.yFactor != 1.0f))
        image = imageScaledBy(image, request.xFactor, request.yFactor);
    return image;
}

} // namespace vtl
