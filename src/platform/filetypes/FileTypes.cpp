/*
 * Classifies a path by what is on disk, then by its extension, and last through the MIME database.
 * Folders, protected sound and .qtz files are settled before the database is asked. Each branch
 * puts the file's own identifier first in conformingTypes and the broader kinds after it, and
 * conformsTo merely searches that list.
 */
#include "platform/filetypes/FileTypes.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>

namespace vtl {

namespace fs = std::filesystem;

namespace {

// Repeats are dropped and the first position is kept, so callers may add overlapping kinds freely.
void addType(FileType& type, const std::string& identifier) {
    if (std::find(type.conformingTypes.begin(), type.conformingTypes.end(), identifier) ==
        type.conformingTypes.end())
        type.conformingTypes.push_back(identifier);
}

// The shared database knows no copy-protected kinds; such sound files are known by their name.
bool isProtectedSoundName(const std::string& extension) {
    return extension == ".m4p";
}

} // namespace

bool FileType::conformsTo(const std::string& type) const {
    return std::find(conformingTypes.begin(), conformingTypes.end(), type) != conformingTypes.end();
}

std::optional<FileType> fileTypeAtPath(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return std::nullopt;
    fs::path name(path);
    // "a/b/" has no file name, so its extension would be lost; the parent path "a/b" brings it
    // back.
    if (!name.has_filename()) name = name.parent_path();
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    FileType type;
    if (fs::is_directory(status)) {
        // Compares the extension as written: the lowered copy could not match the capital in
        // ".vistrelRecord".
        if (name.extension() == ".vistrelRecord")
            type.identifier = recordingPackageFileType;
        else if (name.extension() == ".vistrelcomposition")
            type.identifier = compositionPackageFileType;
        else
            type.identifier = folderFileType;
        // A recording yields its own identifier, then package, then folder. For a plain folder the
        // last call adds nothing, as its identifier is already there.
        addType(type, type.identifier);
        if (type.identifier != folderFileType) addType(type, packageFileType);
        addType(type, folderFileType);
        return type;
    }
    // A fifo or device is never looked into: reading it could wait for ever.
    if (!fs::is_regular_file(status)) return std::nullopt;
    if (isProtectedSoundName(extension)) {
        type.identifier = "protected-mpeg-4-audio";
        addType(type, type.identifier);
        addType(type, audioFileType);
        return type;
    }
    if (extension == ".qtz") {
        type.identifier = quartzCompositionFileType;
        addType(type, type.identifier);
        return type;
    }

    static const QMimeDatabase database;
    const QMimeType mime =
        database.mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchDefault);
    if (!mime.isValid()) return std::nullopt;
    type.identifier = mime.name().toStdString();
    addType(type, type.identifier);
    QStringList names = mime.allAncestors();
    names.prepend(mime.name());
    // The ancestors are searched too, so a type outside these families still gets the kind of a
    // parent within them. The FLV test stands apart from the chain because such a file is both
    // Flash video and a movie.
    for (const QString& each : names) {
        if (each == QLatin1String("video/x-flv")) addType(type, flashVideoFileType);
        if (each.startsWith(QLatin1String("image/")))
            addType(type, imageFileType);
        else if (each.startsWith(QLatin1String("video/")))
            addType(type, movieFileType);
        else if (each.startsWith(QLatin1String("audio/")))
            addType(type, audioFileType);
    }
    for (const QString& each : mime.allAncestors())
        addType(type, each.toStdString());
    return type;
}

} // namespace vtl
