/*
 * Turns the signed-in user's credentials into a small XML property list and back, and deletes it
 * on request. The functions share no state but the file: save() writes the four keys that load()
 * reads, so a key's spelling must change in both. load() checks size, format and refresh token in
 * that order and returns a failure instead of half-filled credentials.
 */
#include "export/upload/VideoServiceKeychain.h"

#include "platform/foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <system_error>

namespace vtl::keychain {

namespace {

constexpr std::uintmax_t largestKeychainBytes = 64 * 1024;

// A null lookup becomes an empty string, so an absent access token or e-mail does not fail load();
// only the refresh token is required, at its end.
std::string stringIn(const PropertyList& list, std::string_view key) {
    const std::string* value = list.stringForKey(key);
    return value ? *value : std::string();
}

} // namespace

std::filesystem::path defaultPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty()) config = QDir::homePath() + "/.config";
    return std::filesystem::path(config.toStdString()) / "com.morlunesoftware.vistrel3" / "Vistrel.keychain";
}

Result<VideoServiceCredentials> load(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing file ends here. The error_code overload keeps file_size() from throwing.
    if (error) return fail("No one is signed in to the video service.");
    // Comes before the parsing, so an oversized file is not read in; exactly 65536 bytes still
    // passes.
    if (size > largestKeychainBytes) return fail("The keychain file is damaged.");
    Result<PropertyList> list = PropertyList::fromFile(path);
    if (!list || !list->isDictionary()) return fail("The keychain file is damaged.");
    VideoServiceCredentials credentials;
    credentials.refreshToken = stringIn(*list, "refresh_token");
    credentials.accessToken = stringIn(*list, "access_token");
    credentials.email = stringIn(*list, "email");
    credentials.expirySeconds = list->integerForKey("expiry").value_or(0);
    if (!credentials.canAuthorize()) return fail("The keychain file holds no sign-in.");
    return credentials;
}

Status save(const std::filesystem::path& path, const VideoServiceCredentials& credentials) {
    const QString folder = QString::fromStdString(path.parent_path().string());
    // The permissions are set on each save, so a folder that already existed with wider ones is
    // narrowed too.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return fail("The keychain folder cannot be made.");
    const PropertyList list = PropertyList::dictionary({{"refresh_token", credentials.refreshToken},
                                                        {"access_token", credentials.accessToken},
                                                        {"expiry", credentials.expirySeconds},
                                                        {"email", credentials.email}});
    Result<PlistBytes> bytes = list.toBytes(PropertyListFormat::Xml);
    if (!bytes) return bytes.asFailure();
    QSaveFile file(QString::fromStdString(path.string()));
    // The temporary file is narrowed before a byte of a token is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return fail("The keychain file cannot be written.");
    // A short write skips commit(), and QSaveFile then discards its temporary file: the previous
    // keychain stays as it was until a complete new one replaces it.
    if (file.write(reinterpret_cast<const char*>(bytes->data()), qint64(bytes->size())) !=
            qint64(bytes->size()) ||
        !file.commit())
        return fail("The keychain file cannot be written.");
    return {};
}

Status remove(const std::filesystem::path& path) {
    std::error_code error;
    // For an absent file remove() returns false without setting the error, so only the error is
    // looked at.
    std::filesystem::remove(path, error);
    if (error) return fail("The keychain file cannot be removed.");
    return {};
}

} // namespace vtl::keychain
