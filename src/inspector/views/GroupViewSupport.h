#pragma once
// What the group views share: a call to a group that does nothing once the group has ended
// (a view outlives its group by an event-loop pass), and the content view made for a group.

#include "inspector/InspectorGroupViewController.h"
#include "inspector/views/InspectorContentView.h"
#include "platform/foundation/Localization.h"

#include <QString>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace vtl::detail {

// Runs `call(group, arguments…)` while the group lives; an ended group answers a default value.
template <typename Group, typename Call> auto whileAlive(Group& group, Call call) {
    return [&group, call = std::move(call), alive = group.groupLifetime()](auto&&... arguments) {
        using Answer = decltype(call(group, std::forward<decltype(arguments)>(arguments)...));
        if (alive.expired()) {
            if constexpr (std::is_void_v<Answer>)
                return;
            else
                return Answer();
        }
        return call(group, std::forward<decltype(arguments)>(arguments)...);
    };
}

inline QString qtText(const std::string& text) {
    return QString::fromStdString(text);
}

// The main table's text for a key.
inline QString localizedText(const char* key) {
    return QString::fromStdString(localizedString(key));
}

// A content view named after the group's nib, its slider drags held by the group.
inline InspectorContentView* makeGroupContent(InspectorGroupViewController& group, QWidget* parent) {
    auto* view = new InspectorContentView(parent);
    view->setObjectName(QString::fromStdString(group.spec().nibName));
    view->setGroupController(&group);
    return view;
}

} // namespace vtl::detail
