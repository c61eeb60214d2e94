#pragma once
// A composition with its own media registry, a window that counts beeps, notices and copy sheets,
// a catalog in a scratch folder, and small pictures on disk: what the custom snippet tests make
// snippets of and insert them into.

#include "SnippetTestSupport.h"
#include "document/CompositionDocument.h"
#include "document/CompositionDocumentWindow.h"
#include "editing/EditingState.h"
#include "model/SharedMediaManager.h"
#include "objects/CompositionShapeObject.h"
#include "objects/RectangularObjectArchiving.h"
#include "platform/foundation/DispatchMainLoop.h"
#include "snippets/CustomSnippetGeneration.h"
#include "snippets/SnippetManager.h"
#include "support/TimeMoveKeyForTests.h"
#include "support/WholeFile.h"

#include <QColor>
#include <QImage>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vtl::test {

class SnippetTestWindow final : public CompositionDocumentWindow {
public:
    EditingState& editingState() override { return editing; }
    void animatedScrollToObject(const std::shared_ptr<CompositionBaseObject>&) override {}
    void takeValuesFromInspector() override {}
    DocumentAlertAnswer runAlert(const DocumentAlert& alert) override {
        alerts.push_back(alert);
        return {};
    }
    void beep() override { ++beeps; }
    PlistDictionary expandedCollapsedPropertyViewStates() const override { return {}; }
    void setExpandedCollapsedPropertyViewStates(const PlistDictionary&) override {}
    std::vector<double> horizontalGuides() const override { return {}; }
    std::vector<double> verticalGuides() const override { return {}; }
    void setGuides(const std::vector<double>&, const std::vector<double>&) override {}
    void setPixelsPerSecond(double) override {}
    Rect windowFrame() const override { return {}; }
    Size screenSize() const override { return {}; }
    void setWindowFrame(const Rect&) override {}
    void resizeWindowToGoodInitialSize() override {}
    void beginProgressSheet(const std::string& titleKey) override {
        progressSheets.push_back(titleKey);
        ++sheetsUp;
    }
    void endProgressSheet() override { --sheetsUp; }
    // Runs the loop until the work beside the main thread has ended, and what it ends with.
    bool waitForWork() {
        const bool ended = runMainLoopUntil([this] { return sheetsUp == 0; }, 30);
        runMainLoopOnce(0);
        return ended;
    }

    EditingState editing;
    std::vector<DocumentAlert> alerts;
    std::vector<std::string> progressSheets;
    int sheetsUp = 0;
    int beeps = 0;
};

// One composition of the test: its own media registry and window.
struct SnippetTestComposition {
    explicit SnippetTestComposition(const snippetfs::path& temporary)
        : media(temporary) {
        document.setSharedMediaManager(&media);
        document.setWindow(&window);
    }
    ~SnippetTestComposition() {
        document.setWindow(nullptr);
        document.tearDown();
    }
    CompositionObjectsContainer& container() { return *document.objectsContainer(); }
    std::shared_ptr<CompositionShapeObject> addShape(double start, double end,
                                                     Rect rect = {{100, 100}, {200, 100}}) {
        auto shape = makeModelObject<CompositionShapeObject>(document.objectsContainer().get(), 3);
        shape->setStartTimeEndTime(vtl::test::timeMoveKey(), start, end);
        shape->setRect(rect, start);
        container().addObject(shape);
        return shape;
    }
    std::shared_ptr<CompositionBaseObject> addImage(const snippetfs::path& path, double start) {
        const ObjectList made = document.addImagesFromPaths({path.string()}, start);
        return made.empty() ? nullptr : made.front();
    }
    // The event-loop pass ends and nothing is left to undo.
    void settle() {
        runMainLoopOnce(0);
        document.undoManager()->removeAllActions();
    }

    SharedMediaManager media;
    SnippetTestWindow window;
    CompositionDocument document;
};

// Makes the snippet as the naming sheet's OK does and waits for the generation to end.
inline Result<std::shared_ptr<SnippetItem>> generatedSnippet(SnippetTestComposition& composition,
                                                             const ObjectList& objects,
                                                             const std::string& name,
                                                             SnippetManager& catalog) {
    std::optional<Result<std::shared_ptr<SnippetItem>>> made;
    generateCustomSnippet(
        composition.document, objects, name, catalog,
        [&made](Result<std::shared_ptr<SnippetItem>> outcome) { made = std::move(outcome); });
    EXPECT_TRUE(composition.window.waitForWork());
    return made.value_or(fail("the generation did not end"));
}

inline std::string snippetFileBytes(const snippetfs::path& path) {
    return wholeFile<std::string>(path);
}

// A small opaque picture in one colour.
inline snippetfs::path writeSnippetPicture(const snippetfs::path& path, QColor color, int width = 64,
                                           int height = 48) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(color);
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

// The names of the entries of a folder (none when it is missing).
inline std::vector<std::string> snippetFolderNames(const snippetfs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : snippetfs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace vtl::test
