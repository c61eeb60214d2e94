#pragma once
// The names under which the main application and the recorder program meet on the session bus,
// and the names of the notifications they broadcast. Both programs and outside tools use these.

#include <string_view>

namespace vtl {

inline constexpr std::string_view objectPath = "/";

// The recorder program: its well-known name and the interface of its remote-recorder operations.
inline constexpr std::string_view recorderServiceName = "com.morlunesoftware.vistrel3.vistrelrecorder";
inline constexpr std::string_view remoteRecorderInterface = "com.morlunesoftware.vistrel3.RemoteRecorder";

// The main application: its well-known name and the interface of its `Vistrel` operations.
inline constexpr std::string_view mainApplicationServiceName = "com.morlunesoftware.vistrel3";
inline constexpr std::string_view vistrelInterface = "com.morlunesoftware.vistrel3.Vistrel";

// Broadcast notifications: a signal of this interface on objectPath, named after the
// notification, with one "ay" argument (the user info as a binary property list, empty for none).
inline constexpr std::string_view notificationsInterface = "com.morlunesoftware.vistrel3.Notifications";

inline constexpr std::string_view remoteRecorderAvailableNotification =
    "VistrelRemoteRecorderAvailableNotification";
inline constexpr std::string_view remoteRecorderEndNotification = "VistrelRemoteRecorderEndNotification";
inline constexpr std::string_view remoteRecorderTerminateNotification =
    "VistrelRemoteRecorderTerminateNotification";
inline constexpr std::string_view didLaunchNotification = "VistrelDidLaunchNotification";
inline constexpr std::string_view openLastRecordingNotification = "VistrelOpenLastRecordingNotification";
inline constexpr std::string_view remoteRecorderDidPauseNotification =
    "VistrelRemoteRecorderDidPauseRecording";
inline constexpr std::string_view remoteRecorderDidResumeNotification =
    "VistrelRemoteRecorderDidResumeRecording";
inline constexpr std::string_view movieFinishedNotification = "VistrelMovieFinishedNotification";

} // namespace vtl
