#pragma once
// The document controller as the application controller needs it: a finished recording becomes a
// new untitled composition, and documents are put away before a recording. Owned by the
// application; main thread.

#include "app/RecordingDocuments.h"

namespace vtl {

class CompositionDocumentController;

class DocumentRecordings : public RecordingDocuments {
public:
    explicit DocumentRecordings(CompositionDocumentController& controller)
        : controller_(controller) {}

    bool hasOpenDocuments() override;
    void miniaturizeAll() override;
    void closeAll(std::function<void(bool allClosed)> done) override;
    Status openRecordingAsComposition(const std::string& packagePath) override;

private:
    CompositionDocumentController& controller_;
};

} // namespace vtl
