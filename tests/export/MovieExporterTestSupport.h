#pragma once
// What the export tests share: reading a written movie back with ffprobe, the folder a test writes
// into (with a look at what else is left there), and a recording's pointer.

#include "MediaFixtures.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/tiff/TiffCodec.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vtl::test {

// "key=value" lines of ffprobe on the file, the keys prefixed by section: one map per stream in
// order, plus the format's in `format`.
struct ProbedMovie {
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;
    std::vector<std::string> chapterTitles;
};

inline ProbedMovie probeExportedMovie(const std::string& path) {
    ProbedMovie probed;
    const std::vector<std::uint8_t> out = commandOutput(
        "ffprobe -v error -count_frames -show_entries "
        "stream=index,codec_type,codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames,"
        "sample_rate,channels,duration:stream_tags=language,handler_name:format=duration,format_name:"
        "chapter_tags=title -of default=nw=0 '" +
        path + "' 2>/dev/null");
    std::string text(out.begin(), out.end());
    std::map<std::string, std::string>* section = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line == "[STREAM]") {
            probed.streams.emplace_back();
            section = &probed.streams.back();
        } else if (line == "[FORMAT]") {
            section = &probed.format;
        } else if (line == "[CHAPTER]") {
            section = nullptr;
        } else if (line.rfind("[/", 0) == 0) {
            section = nullptr;
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            if (key == "TAG:title" && !section)
                probed.chapterTitles.push_back(value);
            else if (section)
                (*section)[key] = value;
        }
    }
    return probed;
}

// Names of the files in a folder.
inline std::vector<std::string> exportFolderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A recording's pointer ("mouse"): one cursor image, moving by fractions of a pixel each frame
// across the picture, with a click every second.
inline PropertyList recordedPointerMoving(double seconds) {
    TiffImage cursor{12, 18, std::vector<std::uint8_t>(12 * 18 * 4, 0)};
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 12 - y * 2 / 3; ++x) {
            std::uint8_t* p = cursor.rgba.data() + (std::size_t(y) * 12 + std::size_t(x)) * 4;
            p[0] = std::uint8_t(40 * x), p[1] = 255, p[2] = std::uint8_t(10 * y), p[3] = 255;
        }
    const auto tiff = encodeTiff(cursor);
    const auto timed = [](double time, PlistDictionary values) {
        values.set("time", PropertyList(time));
        return PropertyList(std::move(values));
    };
    PlistArray events, positions;
    for (double time = 0.5; time < seconds; time += 1.0)
        events.push_back(timed(time, {{"point", PropertyList("{100, 60}")},
                                      {"eventType", PropertyList(1)},
                                      {"button", PropertyList(1)}}));
    for (double time = 0; time <= seconds; time += 0.05)
        positions.push_back(timed(
            time, {{"point", PropertyList(stringFromPoint(Point{20.0 + time * 37.3, 30.0 + time * 11.7}))}}));
    PlistArray cursors = {timed(0.0, {{"mouseTIFFData", PropertyList(PlistBytes(tiff->begin(), tiff->end()))},
                                      {"hotspot", PropertyList("{1, 1}")}})};
    return PropertyList(PlistDictionary{{"mouseVisible", PropertyList(true)},
                                        {"eventsVisible", PropertyList(true)},
                                        {"mousePositions", PropertyList(positions)},
                                        {"mouseEvents", PropertyList(events)},
                                        {"mouseCursorImages", PropertyList(cursors)}});
}

} // namespace vtl::test
