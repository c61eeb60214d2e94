#pragma once
// Builds a built-in snippet through the program's registry into a document of a given canvas, the
// way the sheet receives it, and reads back what the builders made: keyframe rects and times,
// fonts and attribute kinds. OK on the sheet is checked to be one undoable step.

#include "model/EffectFilterDescriptions.h"
#include "model/support/ModelFixture.h"
#include "model/support/UndoRoundTrip.h"
#include "objects/CompositionTextObject.h"
#include "objects/TextVisualization.h"
#include "render/FilterCatalog.h"
#include "snippets/SnippetDispatch.h"
#include "snippets/SnippetItem.h"
#include "snippets/VTLSnippetController.h"

#include <memory>
#include <string>
#include <vector>

namespace vtl::test {

inline const Size snippetSmallCanvas{1280, 720};
inline const Size snippetLargeCanvas{1920, 1080};

class SnippetBuilderFixture : public ModelFixture {
protected:
    // The effects the builders add are known only once the program has installed its filters.
    SnippetBuilderFixture() { installFilterDescriptionCatalog(FilterCatalog::standard()); }

    // The configuration that the builder of the identifier handed the sheet.
    const SnippetConfiguration& build(const std::string& identifier, Size canvas, double insertTime = 0) {
        container()->setCanvasSize(canvas);
        settle();
        controller = std::make_unique<VTLSnippetController>();
        controller->setIdentifierForItem(identifier);
        const SnippetItem item(identifier, identifier, {});
        const Status built = addSnippetToDocument(document, item, SnippetInsertMode::Overlay, 0, insertTime,
                                                  *controller, SnippetBuilderRegistry::shared(), nullptr);
        EXPECT_TRUE(built) << built.error();
        static const SnippetConfiguration none;
        if (controller->configurations().empty()) {
            ADD_FAILURE() << identifier << " handed the sheet nothing";
            return none;
        }
        return controller->configurations().front();
    }

    // OK on the sheet, checked to be one step that undo and redo take back and bring again.
    void commitRoundTrip() {
        UndoRoundTrip roundTrip(undoManager(), document.objectsContainer());
        roundTrip.check("OK", [&] { ASSERT_TRUE(controller->commit()); });
    }

    std::unique_ptr<VTLSnippetController> controller;
};

inline std::vector<SnippetAttributeKind> attributeKinds(const SnippetConfiguration& configuration) {
    std::vector<SnippetAttributeKind> kinds;
    for (const SnippetAttribute& attribute : configuration.configurableAttributes)
        kinds.push_back(attribute.kind);
    return kinds;
}

// The keyframes of an object, without the none-animation state.
inline std::vector<std::shared_ptr<CompositionRectangularState>>
snippetKeyframes(const CompositionBaseObject& object) {
    std::vector<std::shared_ptr<CompositionRectangularState>> keyframes;
    for (const auto& state : object.states())
        if (auto rectangular = std::dynamic_pointer_cast<CompositionRectangularState>(state))
            keyframes.push_back(rectangular);
    return keyframes;
}

inline std::vector<double> keyframeTimes(const CompositionBaseObject& object) {
    std::vector<double> times;
    for (const auto& state : snippetKeyframes(object))
        times.push_back(state->time());
    return times;
}

inline std::shared_ptr<TextVisualization> textStyleOf(const CompositionBaseObject& object) {
    const auto* text = dynamic_cast<const CompositionTextObject*>(&object);
    return text ? std::dynamic_pointer_cast<TextVisualization>(text->textVisualization()) : nullptr;
}

inline double fontSizeOf(const CompositionBaseObject& object) {
    const auto style = textStyleOf(object);
    return style ? style->font().pointSize : 0;
}

// Runs every observation block on the object's key path, as the open sheet does after a change.
inline int runSnippetObservations(const SnippetConfiguration& configuration, const ObservableObject* object,
                                  const std::string& keyPath) {
    int run = 0;
    for (const SnippetAttribute& attribute : configuration.configurableAttributes)
        for (const SnippetObservation& observation : attribute.observationInfo)
            if (observation.object.get() == object && observation.keyPath == keyPath) {
                observation.block();
                ++run;
            }
    return run;
}

inline void expectRectNear(const Rect& actual, const Rect& expected, double tolerance = 1e-3) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

} // namespace vtl::test
