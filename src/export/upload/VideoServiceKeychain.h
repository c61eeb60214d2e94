#pragma once
// The signed-in user's tokens, kept in the keychain item "Vistrel": an XML property list in the
// program's configuration folder, readable by the user alone (folder 0700, file 0600), replaced
// atomically and deleted on sign-out. The tokens are never logged. Plain functions on a path;
// main thread only.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vtl {

struct VideoServiceCredentials {
    std::string refreshToken;
    std::string accessToken;
    // Seconds since 1970 when the access token runs out; 0 when unknown.
    std::int64_t expirySeconds = 0;
    std::string email;
    bool canAuthorize() const { return !refreshToken.empty(); }
};

namespace keychain {

// $XDG_CONFIG_HOME/com.morlunesoftware.vistrel3/Vistrel.keychain (~/.config when unset).
std::filesystem::path defaultPath();
Result<VideoServiceCredentials> load(const std::filesystem::path& path);
Status save(const std::filesystem::path& path, const VideoServiceCredentials& credentials);
// No file is no failure.
Status remove(const std::filesystem::path& path);

} // namespace keychain

} // namespace vtl
