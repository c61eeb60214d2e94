#pragma once
// The controls the sheet's inspectors borrow from other subsystems (the inspector's number fields
// and colour wells, the hot-key setter), made through factories the program registers at start;
// without them the sheet makes plain controls of its own. Main thread only.

#include "model/RGBAColor.h"
#include "platform/foundation/Result.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vtl {

struct SnippetSheetControls {
    // A field showing read() and handing typed numbers to commit; refresh() shows the value again.
    struct NumberField {
        QWidget* widget = nullptr;
        std::function<void()> refresh;
    };
    std::function<NumberField(std::function<double()> read, std::function<Status(double)> commit,
                              int decimals, QWidget* parent)>
        numberField;
    struct ColorWell {
        QWidget* widget = nullptr;
        std::function<void()> refresh;
    };
    std::function<ColorWell(std::function<std::optional<RGBAColor>()> read,
                            std::function<Status(const RGBAColor&)> commit, QWidget* parent)>
        colorWell;
    // Shows the keys and reports each newly typed combination.
    std::function<QWidget*(const std::string& keys, std::function<void(const std::string&)> changed,
                           QWidget* parent)>
        hotKeySetter;
};

void setSnippetSheetControls(SnippetSheetControls controls);
// The registered controls, with plain ones where none is registered.
const SnippetSheetControls& snippetSheetControls();

} // namespace vtl
