#pragma once
// Base of the preset stores of shared drawing styles (mouse clicks, text looks): the user's list,
// kept as a keyed archive of the whole list in the user defaults under the store's key, with the
// built-in presets made whenever that list is empty, missing or unreadable. Each kind of store is
// one instance made on first use; tests make their own over their own defaults. Main thread only.
//
// The stored list is untrusted: only presets of the store's kind with sane values are taken, and a
// list that could not be read whole is copied aside once under "<key>.unreadable" before the next
// synchronize replaces it. A store emptied by removals stays empty (visualizationAtIndex answers
// nothing) until the next start makes the built-ins again. Observers of "visualizations" hear of
// every addition and removal.

#include "model/BaseVisualization.h"
#include "platform/foundation/ObservableObject.h"
#include "platform/foundation/Result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vtl {

class CompositionObjectsContainer;
class UserDefaults;

class BaseVisualizationController : public ObservableObject {
public:
    ~BaseVisualizationController() override;
    BaseVisualizationController(const BaseVisualizationController&) = delete;
    BaseVisualizationController& operator=(const BaseVisualizationController&) = delete;

    const std::string& defaultsKey() const { return key_; }
    // The key a list that could not be read is kept under.
    std::string unreadableKey() const { return key_ + ".unreadable"; }

    // Archives the list into the user defaults under the key and writes the defaults out.
    Status synchronize();

    const VisualizationList& availableVisualizations() const { return visualizations_; }
    // Entry i, or the first for an index past the end; none for an empty store.
    std::shared_ptr<BaseVisualization> visualizationAtIndex(std::size_t index) const;
    std::shared_ptr<BaseVisualization> visualizationWithUid(const std::string& uid) const;

    // Each sorted by name.
    VisualizationList visualizationsVistrelOwn() const;
    VisualizationList visualizationsDocumentSpecific() const;
    // Neither built-in, nor a project copy, nor document-specific.
    VisualizationList visualizationsUser() const;
    VisualizationList visualizationsUserExclude(const VisualizationList& excluded) const;
    // The document's own presets of this kind (the composition's project copies); none in the base.
    virtual VisualizationList visualizationsDocument(CompositionObjectsContainer* document) const;

    // A new preset of the store's kind with its defaults, appended.
    std::shared_ptr<BaseVisualization> addNewVisualization();
    // A user preset copied from v (new uid, neither built-in nor a project copy), appended.
    std::shared_ptr<BaseVisualization> copyOfVisualization(const BaseVisualization& v);
    // A composition's copy of v (new uid, remembering v's), not appended.
    std::shared_ptr<BaseVisualization> projectCopyOfVisualization(const BaseVisualization& v) const;
    // Presets of another kind are refused.
    void addVisualization(const std::shared_ptr<BaseVisualization>& v);
    void removeVisualization(const std::shared_ptr<BaseVisualization>& v);

    // Whether v is of the store's kind (the kinds check their class).
    virtual bool acceptsVisualization(const BaseVisualization& v) const = 0;

protected:
    BaseVisualizationController(UserDefaults& defaults, std::string key);
    // Reads the stored list; called once by the kinds' constructors, when their hooks answer.
    void loadStoredVisualizations();

    // --- Hooks of the kinds
    virtual std::shared_ptr<BaseVisualization> makeVisualization() const = 0;
    virtual VisualizationList makeStandardVisualizations() const = 0;
    // A stored preset of the store's kind whose values can be drawn.
    virtual bool hasSaneValues(const BaseVisualization& v) const = 0;

    // The list as presets of the kind T (every entry is one: the store takes no other).
    template <typename T> static std::vector<std::shared_ptr<T>> typed(const VisualizationList& list) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(list.size());
        for (const auto& v : list)
            out.push_back(std::static_pointer_cast<T>(v));
        return out;
    }

private:
    void keepUnreadableList(const std::string& why);
    void changeList(const std::function<void()>& change);

    UserDefaults& defaults_;
    std::string key_;
    VisualizationList visualizations_;
};

} // namespace vtl
