#pragma once
// The developer tools end-to-end tests make packages with and read them back through, each
// where the test program's build names it (VISTREL_SYNTHETIC_RECORDING_TOOL,
// VISTREL_DOCUMENT_TOOL, VISTREL_ARCHIVE_DUMP_TOOL, VISTREL_RENDER_TOOL); a helper is there only
// when its tool is. Also the objects the document tool's summary lists. Header-only.

#include "support/ProgramProbes.h"

#include <QImage>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace vtl::test {

// One object of a composition as the document tool's summary lists it.
struct ListedObject {
    int track = 0;
    double start = 0;
    double end = 0;
};

// The objects of the document tool's summary, in its order.
inline std::vector<ListedObject> listedObjectsOf(const std::string& summary) {
    std::vector<ListedObject> objects;
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind(" track ");
        ListedObject object;
        if (line.rfind("  ", 0) != 0 || at == std::string::npos ||
            std::sscanf(line.c_str() + at, " track %d from %lf to %lf", &object.track, &object.start,
                        &object.end) != 3)
            continue;
        objects.push_back(object);
    }
    return objects;
}

#ifdef VISTREL_SYNTHETIC_RECORDING_TOOL
// A recording package of moving coloured blocks; `size` is "WIDTHxHEIGHT".
inline bool makeSyntheticRecording(const std::filesystem::path& package, int seconds, int framesPerSecond,
                                   const std::string& size) {
    return runQuietly(std::string(VISTREL_SYNTHETIC_RECORDING_TOOL) + " '" + package.string() +
                      "' --seconds " + std::to_string(seconds) + " --fps " + std::to_string(framesPerSecond) +
                      " --size " + size);
}
#endif

#ifdef VISTREL_DOCUMENT_TOOL
// The document tool opens `from` (a recording or a composition), applies `options` and saves the
// composition as `to`.
inline bool makeComposition(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::string& options = {}) {
    return runQuietly(std::string(VISTREL_DOCUMENT_TOOL) + " '" + from.string() + "' " + options +
                      " --save '" + to.string() + "'");
}

inline std::string documentSummary(const std::filesystem::path& package) {
    return commandOutput(std::string(VISTREL_DOCUMENT_TOOL) + " '" + package.string() + "' --summary");
}
#endif

#ifdef VISTREL_ARCHIVE_DUMP_TOOL
// The keyed archive of a package's file as the dump tool prints it.
inline std::string archiveDump(const std::filesystem::path& file) {
    return commandOutput(std::string(VISTREL_ARCHIVE_DUMP_TOOL) + " '" + file.string() + "'");
}
#endif

#ifdef VISTREL_RENDER_TOOL
// The picture the offline renderer makes of `input` at `seconds`, written to `out`.
inline QImage renderedPicture(const std::filesystem::path& input, double seconds,
                              const std::filesystem::path& out) {
    EXPECT_TRUE(runQuietly(std::string(VISTREL_RENDER_TOOL) + " '" + input.string() + "' --time " +
                           std::to_string(seconds) + " --out '" + out.string() + "'"));
    return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_RGB32);
}
#endif

} // namespace vtl::test
