#pragma once
// The logic half of the snippet configuration sheet: takes a builder's configurations, keeps the
// snippet's objects in an off-screen container and the list of attributes (with the keys their
// presets use) for the inspectors, and on OK moves the objects into the document as one undo step
// (commit) or on Cancel leaves the document untouched (cancel). The window shows it. Made by the
// dispatch's caller, which keeps it until OK or Cancel; main thread only.

#include "model/CompositionObjectsContainer.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Result.h"
#include "snippets/SnippetAttributeInspector.h"
#include "snippets/SnippetGeneration.h"
#include "snippets/SnippetPreviewLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionDocument;
class SnippetLayouter;

// One row of the sheet's inspector column: the title (no attribute) or an attribute, with the key
// under which presets store its value ("SnippetAttributeInspectorColor_1", …).
struct SnippetAttributeEntry {
    std::string inspectorClassName;
    std::string serializationKey;
    std::optional<SnippetAttribute> attribute;
};

class VTLSnippetController final : public VTLSnippetGeneration, public SnippetInspectorHost {
public:
    VTLSnippetController();
    ~VTLSnippetController() override;
    VTLSnippetController(const VTLSnippetController&) = delete;
    VTLSnippetController& operator=(const VTLSnippetController&) = delete;

    // The catalog identifier of the snippet; the key of its presets.
    void setIdentifierForItem(std::string identifier) { identifierForItem_ = std::move(identifier); }
    const std::string& identifierForItem() const { return identifierForItem_; }
    CompositionDocument* document() const { return document_; }

    // --- VTLSnippetGeneration
    void setDocument(CompositionDocument* document) override;
    bool takesInsertTime() const override { return true; }
    void setInsertTime(double seconds) override;
    // Sets up each configuration in order; the last one decides the shift of later objects.
    void configureWithDictionaries(std::vector<SnippetConfiguration> configurations) override;
    bool isForPreview() const override { return false; }
    bool takesShowSheet() const override { return true; }
    void showSheet() override;

    // The window's part: shows the sheet, and runs the initial and done actions the configurations
    // name (the bubble trail, the hot key).
    void setShowSheetHandler(std::function<void(VTLSnippetController&)> handler) {
        showSheet_ = std::move(handler);
    }
    void setActionHandler(std::function<void(VTLSnippetController&, SnippetSheetAction)> handler) {
        performAction_ = std::move(handler);
    }

    // OK: one undo step that shifts later objects where asked and adds the temporary objects, then
    // the snippet's objects, to the document (or lets the layouter do so). A failure changes
    // nothing, and the sheet stays open.
    Status commit();
    // Cancel: the document and its undo stack stay as they were.
    void cancel();
    bool isFinished() const { return finished_; }

    // The inspectors, title first, in the column's order; they live until OK or Cancel.
    const std::vector<std::unique_ptr<SnippetAttributeInspector>>& inspectors() const { return inspectors_; }
    SnippetAttributeInspector* inspectorWithSerializationKey(const std::string& key) const;
    // The last inspector whose binding name is the name.
    SnippetAttributeInspector* inspectorForInterfaceBindingName(const std::string& name) const;
    // Applies a stored preset through the inspectors. A preset that fits none of them, or holds a
    // value of the wrong form, changes nothing and logs a line.
    Status applyPreset(const PlistDictionary& preset);

    // The preview loop, on the clock given (the monotonic clock unless set).
    void setPreviewClock(SnippetPreviewLoop::Clock clock);
    const SnippetPreviewLoop& previewLoop() const { return loop_; }
    // Advances the preview; answers the time to show.
    double tickPreview();
    void setDuration(double seconds);
    void setMaxTime(double seconds);

    // The on-canvas choice that runs (rect or point); OK finishes it before anything else.
    SnippetAttributeInspector* currentChoiceInspector() const { return choiceInspector_; }
    const std::string& choiceMessage() const { return choiceMessage_; }
    // Ends the running choice: the inspector takes the chosen value.
    void finishChoice();
    // The window hears of choices beginning and ending.
    void setChoiceChangedHandler(std::function<void()> handler) { choiceChanged_ = std::move(handler); }
    // What the preview draws, bottom up: the document's objects (unless the snippet is exclusive),
    // the generated trail and then the snippet's, without those left out while a layouter key is
    // edited.
    ObjectList previewObjects() const;
    // What the preview leaves out while a layouter key is edited.
    const ObjectList& objectsNotToDrawCurrently() const { return objectsNotToDraw_; }

    // The hot key's done action: the key cap shows the keys, sized and centred again.
    void redoHotkey(const std::string& keys);

    // --- SnippetInspectorHost
    Size snippetCanvasSize() const override;
    void inspectorChangedValue(SnippetAttributeInspector& inspector, const std::string& keyPath) override;
    void inspectorWillStartConfiguringKey(SnippetAttributeInspector& inspector,
                                          const std::string& key) override;
    void inspectorDoneConfiguringKey(SnippetAttributeInspector& inspector, const std::string& key) override;
    void performInspectorAction(SnippetSheetAction action, SnippetAttributeInspector& inspector) override;
    bool beginChoiceForInspector(SnippetAttributeInspector& inspector, const std::string& message) override;
    void setSnippetDuration(double seconds) override { setDuration(seconds); }
    void numberChanged(SnippetAttributeInspector& inspector) override;

    const std::vector<SnippetAttributeEntry>& attributeEntries() const { return attributes_; }
    const std::vector<SnippetConfiguration>& configurations() const { return configurations_; }
    const std::shared_ptr<CompositionObjectsContainer>& fakeObjectsContainer() const {
        return fakeContainer_;
    }
    const std::shared_ptr<CompositionBaseObject>& temporaryObject1() const { return mainObject_; }
    // The bubble trail: regenerated from the callout, the start point and the circle count, and
    // again whenever the frame, point or number inspector confirms a new value.
    void configureBubbleAnimation();
    void takeBubbleEndFromInspector();
    void takeBubbleStartFromInspector(Point point);
    void numberChanged(long number);
    Rect temporaryRect1() const { return temporaryRect1_; }

    const ObjectList& objectsToAdd() const { return objectsToAdd_; }
    ObjectList& temporaryObjects() { return temporaryObjects_; }
    // What the last commit put into the document, in the order added.
    const ObjectList& addedObjects() const { return added_; }
    const std::shared_ptr<SnippetLayouter>& snippetLayouter() const { return layouter_; }
    bool shiftLaterObjectsWhenInserting() const { return shiftLaterObjects_; }
    bool temporaryBOOL1() const { return temporaryBOOL1_; }
    long temporarySnippetInt() const { return temporarySnippetInt_; }
    Point temporaryPoint1() const { return temporaryPoint1_; }
    double startTime() const { return startTime_; }
    double maxTime() const { return maxTime_; }
    double currentTime() const { return currentTime_; }
    void setCurrentTime(double seconds) { currentTime_ = seconds; }

private:
    void addAttribute(const std::string& className, std::optional<SnippetAttribute> attribute,
                      const std::string& title);
    void bindLayouter();
    void tearDownInspectors();

    std::string identifierForItem_;
    CompositionDocument* document_ = nullptr;
    std::shared_ptr<CompositionObjectsContainer> fakeContainer_;
    std::vector<SnippetConfiguration> configurations_;
    std::vector<SnippetAttributeEntry> attributes_;
    std::vector<std::pair<std::string, int>> inspectorClassCounts_;
    std::vector<std::unique_ptr<SnippetAttributeInspector>> inspectors_;
    // While the inspectors are made their set-up values report nothing.
    bool buildingInspectors_ = false;
    SnippetPreviewLoop loop_{nullptr};
    SnippetAttributeInspector* choiceInspector_ = nullptr;
    std::string choiceMessage_;
    std::function<void()> choiceChanged_;
    ObjectList objectsNotToDraw_;
    std::shared_ptr<CompositionBaseObject> mainObject_;
    ObjectList objectsToAdd_;
    ObjectList temporaryObjects_;
    ObjectList added_;
    std::shared_ptr<SnippetLayouter> layouter_;
    std::function<void(VTLSnippetController&)> showSheet_;
    std::function<void(VTLSnippetController&, SnippetSheetAction)> performAction_;
    bool shiftLaterObjects_ = false;
    bool objectsAreExclusive_ = false;
    bool temporaryBOOL1_ = false;
    long temporarySnippetInt_ = 0;
    Point temporaryPoint1_;
    Rect temporaryRect1_;
    double startTime_ = 0;
    double maxTime_ = 0;
    double currentTime_ = 0;
    bool finished_ = false;
};

} // namespace vtl
