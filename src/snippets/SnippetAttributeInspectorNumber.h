#pragma once
// An integer the routines read (the bubble count), its preset value a number; the sheet hears of
// each change first, then the block runs. Made by makeSnippetAttributeInspector; owned by the
// sheet's controller.
// Made by makeSnippetAttributeInspector; owned by the sheet's controller.

#include "snippets/SnippetShownValueInspector.h"

#include <functional>
#include <memory>
#include <optional>

namespace vtl {

class SnippetAttributeInspectorNumber final : public SnippetShownValueInspector {
public:
    SnippetAttributeInspectorNumber(std::shared_ptr<ObservableObject> state, SnippetInspectorHost* host);
    // A number is required.
    void setNumber(std::optional<double> number);
    void setChangeBlock(std::function<void(double)> block) { changeBlock_ = std::move(block); }
    void setReportsToSheet(bool reports) { reportsToSheet_ = reports; }
    double number() const { return number_; }
    long currentNumber() const { return static_cast<long>(number_); }
    void tearDown() override;

    bool hasConfiguredDataToStore() const override { return true; }
    PropertyList configuredData() const override { return PropertyList(number_); }
    Status configureWithData(const PropertyList& data) override;

private:
    double number_ = 0;
    std::function<void(double)> changeBlock_;
    bool reportsToSheet_ = false;
};

} // namespace vtl
