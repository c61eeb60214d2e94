/*
 * Assembles composition text from parts and puts it on disk for the tests. A test usually passes
 * cometText's result to ScratchFolder::write and loads the path it gets back; addSprite supplies
 * the image from builtinFolder when it is wanted.
 */
#include "QuartzTestSupport.h"

#include "support/TestSourceDir.h"

#include <fstream>
#include <random>

namespace vtl::quartztest {

// These are bare dictionaries without an enclosing array, which cometText adds.
std::string cometInputs() {
    return R"(<dict><key>key</key><string>Color</string><key>name</key><string>Color</string>
<key>type</key><string>color</string><key>default</key><array><real>1</real><real>0.93</real><real>0.8</real><real>1</real></array></dict>
<dict><key>key</key><string>Particles</string><key>name</key><string>Particles</string><key>type</key><string>number</string>
<key>default</key><real>300</real><key>min</key><real>0</real><key>max</key><real>1000</real></dict>)";
}

// The parts go in unescaped. The version brings its own element, so a test can choose its type as
// well as its value.
std::string cometText(const std::string& version, const std::string& generator, const std::string& inputs,
                      const std::string& resources) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>VistrelComposition</key>" +
           version + "<key>generator</key><string>" + generator + "</string><key>inputs</key><array>" +
           inputs + "</array><key>resources</key><array>" + resources + "</array></dict></plist>\n";
}

ScratchFolder::ScratchFolder() {
    std::random_device random;
    // The random number keeps the folders of tests running at the same time apart.
    path_ = std::filesystem::temp_directory_path() / ("vistrel-quartz-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    // The temporary stream closes with this statement, so the text is written out before the
    // caller gets the path.
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

void ScratchFolder::addSprite() const {
    // Overwriting lets a test call this twice without an exception.
    std::filesystem::copy_file(builtinFolder() / "Particle1.png", path_ / "Particle1.png",
                               std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path builtinFolder() {
    return std::filesystem::path(VISTREL_TEST_SOURCE_DIR) / ".." / ".." / "resources" / "QuartzObjects";
}

} // namespace vtl::quartztest
