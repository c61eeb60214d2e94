#pragma once
// Which content view shows the group of a nib name: each family of groups registers a factory
// that builds the rows of its controller. Process-wide, main thread only.

#include <QWidget>
#include <functional>
#include <map>
#include <string>

namespace vtl {

class InspectorContentView;
class InspectorGroupViewController;

class InspectorContentViewRegistry {
public:
    // Null when the controller is not of the kind the factory expects.
    using Factory =
        std::function<InspectorContentView*(InspectorGroupViewController& controller, QWidget* parent)>;

    static InspectorContentViewRegistry& shared();

    void registerView(const std::string& nibName, Factory factory);
    // An empty content view for a nib nobody registered.
    InspectorContentView* makeView(const std::string& nibName, InspectorGroupViewController& controller,
                                   QWidget* parent) const;

private:
    std::map<std::string, Factory> factories_;
};

// The contents of the groups built with the inspector (geometry, look, document, mask and
// dependencies, the multiple-selection message). Safe to call more than once.
void registerBuiltInInspectorContentViews(InspectorContentViewRegistry& registry);

} // namespace vtl
