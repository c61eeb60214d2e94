#pragma once
// Composition files for the engine's tests: the built-in comet's text with parts replaced, written
// into a private folder with or without the sprite.

#include <filesystem>
#include <string>

namespace vtl::quartztest {

std::string cometText(const std::string& version = "<integer>1</integer>",
                      const std::string& generator = "comet", const std::string& inputs = "",
                      const std::string& resources = "<string>Particle1.png</string>");

// The published inputs of the built-in comet, as they appear in its file.
std::string cometInputs();

// A fresh folder under the temporary directory, removed by the destructor.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& text) const;
    // The built-in sprite copied in.
    void addSprite() const;

private:
    std::filesystem::path path_;
};

std::filesystem::path builtinFolder();

} // namespace vtl::quartztest
