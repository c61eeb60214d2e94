#pragma once
// One adjustable attribute of a snippet in the configuration sheet: the rules of its kind (which
// states follow the edited one, what a change reports), its observations of the builder's key
// paths, its done action and its preset value. The sheet's widgets hand it their values and show
// what it holds; it reports to its host, the sheet's controller, which owns it and tears it down
// before it goes. Main thread only.

#include "platform/foundation/Geometry.h"
#include "snippets/SnippetConfiguration.h"
#include "snippets/SnippetInspectorHost.h"
#include "snippets/SnippetPresets.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionBaseObject;
class CompositionDocument;
class SnippetKeyPathObservation;

class SnippetAttributeInspector : public SnippetPresetInspector {
public:
    SnippetAttributeInspector(std::string className, std::shared_ptr<ObservableObject> state,
                              SnippetInspectorHost* host);
    ~SnippetAttributeInspector() override;
    SnippetAttributeInspector(const SnippetAttributeInspector&) = delete;
    SnippetAttributeInspector& operator=(const SnippetAttributeInspector&) = delete;

    const std::string& className() const { return className_; }
    const std::shared_ptr<ObservableObject>& state() const { return state_; }

    // Stops every observation and drops the builder's closures; nothing reports afterwards.
    virtual void tearDown();
    bool isTornDown() const { return tornDown_; }

    void setDoneAction(SnippetSheetAction action) { doneAction_ = action; }
    SnippetSheetAction doneAction() const { return doneAction_; }
    // Once only: each entry's block runs after every change of its key path.
    void setObservationInfos(std::vector<SnippetObservation> observations);
    void setRepresentedObject(std::shared_ptr<CompositionBaseObject> object) { object_ = std::move(object); }
    const std::shared_ptr<CompositionBaseObject>& representedObject() const { return object_; }
    void setStatesToSetKeyPathIn(std::vector<std::shared_ptr<ObservableObject>> states) {
        statesToSetKeyPathIn_ = std::move(states);
    }
    void setPreviousState(std::shared_ptr<ObservableObject> state) { previousState_ = std::move(state); }
    void setNextState(std::shared_ptr<ObservableObject> state) { nextState_ = std::move(state); }
    virtual void setDocument(CompositionDocument* document) { document_ = document; }

    void setSerializationKey(std::string key) { serializationKey_ = std::move(key); }
    std::string serializationKey() const override { return serializationKey_; }
    bool hasConfiguredDataToStore() const override { return false; }
    PropertyList configuredData() const override { return {}; }
    Status configureWithData(const PropertyList&) override { return {}; }

    // A layouter binds to the inspector under this name; a name switches on none-state mode.
    void setInterfaceBindingName(std::string name);
    const std::string& interfaceBindingName() const { return interfaceBindingName_; }
    virtual void setNoneStateRepresentingMode(bool on) { noneStateMode_ = on; }
    bool noneStateRepresentingMode() const { return noneStateMode_; }

    // OK on the sheet while this inspector's value is still to be confirmed.
    virtual void performOKAction() { runDoneAction(); }
    void runDoneAction();

protected:
    void reportChange();
    SnippetInspectorHost* host() const { return tornDown_ ? nullptr : host_; }
    CompositionDocument* document() const { return document_; }
    Size canvasSize() const;
    // Follows a key path of an object for as long as the inspector lives.
    void follow(const std::shared_ptr<ObservableObject>& object, const std::string& keyPath,
                std::function<void()> changed);

    std::shared_ptr<ObservableObject> state_;
    std::shared_ptr<ObservableObject> previousState_;
    std::shared_ptr<ObservableObject> nextState_;
    std::vector<std::shared_ptr<ObservableObject>> statesToSetKeyPathIn_;
    std::shared_ptr<CompositionBaseObject> object_;

private:
    std::string className_;
    SnippetInspectorHost* host_;
    CompositionDocument* document_ = nullptr;
    SnippetSheetAction doneAction_ = SnippetSheetAction::None;
    std::vector<SnippetObservation> observationInfo_;
    bool observationInfosSet_ = false;
    struct OwnFollow {
        std::weak_ptr<ObservableObject> object;
        std::string keyPath;
        std::function<void()> changed;
    };
    void startOwnObservations();
    // The inspector's own paths run after the builder's blocks, which may update what it reads.
    std::vector<OwnFollow> ownFollows_;
    std::vector<std::unique_ptr<SnippetKeyPathObservation>> observations_;
    std::vector<std::unique_ptr<SnippetKeyPathObservation>> entryObservations_;
    std::string serializationKey_;
    std::string interfaceBindingName_;
    bool noneStateMode_ = false;
    bool tornDown_ = false;
};

// Makes the inspector of an attribute with its kind's values set (not the document, binding name
// or serialization key, which the sheet sets).
std::unique_ptr<SnippetAttributeInspector> makeSnippetAttributeInspector(const SnippetAttribute& attribute,
                                                                         SnippetInspectorHost* host);

} // namespace vtl
