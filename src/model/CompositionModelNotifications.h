#pragma once
// Names and user-info keys of the notifications the composition model posts on the main thread.
// The sender (object) of each is the objects container.

namespace vtl {

// A timeline object changed; user info compositionChangedObjectKey → the object.
inline constexpr const char* objectChangedNotificationName = "objectChanged";
inline constexpr const char* compositionChangedObjectKey = "changedObject";
// User-info key of the other object notifications.
inline constexpr const char* compositionObjectKey = "object";

inline constexpr const char* stateChangedTimeNotification = "VistrelStateChangedTimeNotification";
inline constexpr const char* rectangularStateDidUndoChangeNotification =
    "VistrelRectangularStateDidUndoChangeNotification";
inline constexpr const char* effectWillBeDeletedNotification = "Vistrel_effectWillBeDeletedNotificationName";
inline constexpr const char* objectWillBeDeletedNotification = "VistrelObjectWillBeDeletedNotification";
inline constexpr const char* objectAnimationEnabledChangedNotification =
    "Vistrel_ObjectAnimationEnabledChangedNotificationName";
inline constexpr const char* objectDependencyStatusMightHaveChangedNotification =
    "VistrelObjectDependencyStatusMightHaveChanged";

} // namespace vtl
