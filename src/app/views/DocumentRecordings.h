#pragma once
// The document controller as the application controller needs it: a finished recording becomes a
// new untitled composition, and documents are put away before a recording. Owned by the
// application; main thread.

#include "app/RecordingDocuments.h"

namespace vtl {

class CompositionDocumentController;
class CompositionWindows;

class DocumentRecordings : public RecordingDocuments {
public:
    // `windows`: null where documents have no windows.
    explicit DocumentRecordings(CompositionDocumentController& controller,
                                CompositionWindows* windows = nullptr)
        : controller_(controller)
        , windows_(windows) {}

    bool hasOpenDocuments() override;
    void miniaturizeAll() override;
    void closeAll(std::function<void(bool allClosed)> done) override;
    Status openRecordingAsComposition(const std::string& packagePath) override;

private:
    CompositionDocumentController& controller_;
    CompositionWindows* windows_;
};

} // namespace vtl
