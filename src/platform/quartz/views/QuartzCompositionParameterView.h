#pragma once
// A form of a composition's published inputs, built from their descriptions: a slider with a
// field for a number, a check box for a boolean, a colour button for a colour. It edits the input
// store it is given; each change is one change of the store, a whole slider drag one as well.
// Owned by its parent widget; the store is not owned (setInputStore(nullptr) before it goes).

#include "platform/quartz/QuartzInputStore.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QFormLayout;

namespace vtl {

class QuartzCompositionParameterView : public QWidget {
public:
    // Asks for a colour starting from the given one; nullopt when cancelled.
    using ColorChooser = std::function<std::optional<quartz::InputColor>(const quartz::InputColor&)>;

    explicit QuartzCompositionParameterView(QWidget* parent = nullptr);
    ~QuartzCompositionParameterView() override;

    // Rebuilds the form for the store's composition (empty for none).
    void setInputStore(quartz::InputStore* store);
    quartz::InputStore* inputStore() const { return store_; }
    // The colour panel by default; tests answer in its place.
    void setColorChooser(ColorChooser chooser) { chooser_ = std::move(chooser); }
    // Shows the store's values again.
    void refresh();

private:
    void build();

    quartz::InputStore* store_ = nullptr;
    int observation_ = 0;
    QFormLayout* form_ = nullptr;
    std::vector<std::function<void()>> refreshers_;
    ColorChooser chooser_;
    bool refreshing_ = false;
};

} // namespace vtl
