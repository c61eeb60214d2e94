#pragma once
// Names and user-info keys of the notifications the composition model posts on the main thread.
// The sender (object) of each is the objects container.

namespace vtl {

// A timeline object changed; user info compositionChangedObjectKey → the object.
inline constexpr const char* objectChangedNotificationName = "objectChanged";
inline constexpr const char* compositionChangedObjectKey = "changedObject";
// Once for the "objectChanged" notices of one undo step (an undo, a redo, a group opened by hand)
// or pass, at its end, and at once for one posted outside any step: for listeners whose work spans
// the composition or the selection, which then do it once however many objects the step changed.
inline constexpr const char* objectsChangedNotification = "VistrelObjectsChangedNotification";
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
