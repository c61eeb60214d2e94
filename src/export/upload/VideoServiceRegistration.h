#pragma once
// The program's registration with the video service (client id and secret), from the environment
// or the build (defined in VideoServiceEndpoints.cpp, which the build gives the values). A plain
// value, held by the service client.

#include <QString>

namespace vtl {

struct VideoServiceRegistration {
    QString clientId;
    QString clientSecret;
    bool isValid() const { return !clientId.isEmpty(); }
    // VISTREL_VIDEO_SERVICE_CLIENT_ID / _SECRET, else the values given to the build.
    static VideoServiceRegistration fromEnvironment();
};

} // namespace vtl
