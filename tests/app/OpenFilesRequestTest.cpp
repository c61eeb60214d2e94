/*
 * Packs file paths into property list bytes, reads them back, and checks that malformed requests
 * are refused. The bad requests are built with plistBytes, because openFilesRequest itself turns
 * down a bad path.
 */
#include "app/OpenFilesRequest.h"

#include "platform/foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vtl {
namespace {

// A failed conversion is reported but does not stop the test, so an empty vector is returned
// instead of reading a result that holds no bytes.
std::vector<std::uint8_t> plistBytes(const PropertyList& list) {
    Result<PlistBytes> bytes = list.toBytes(PropertyListFormat::Binary);
    EXPECT_TRUE(bytes);
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>{};
}

TEST(OpenFilesRequestTest, PathsTravelAsAListAndBadRequestsAreRefused) {
    const std::vector<std::string> paths = {"/home/a/One.vistrelcomposition", "/tmp/Two three.vistrelRecord"};
    Result<std::vector<std::uint8_t>> request = openFilesRequest(paths);
    ASSERT_TRUE(request) << request.error();
    Result<std::vector<std::string>> read = pathsFromOpenFilesRequest(*request);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, paths);

    // One path over the limit, each of them valid, so only the count can be the reason for
    // refusal.
    PlistArray tooMany(maximumOpenFilesCount + 1, PropertyList("/a"));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The number stands behind a valid path, so checking the first element alone would miss it.
    const Case refused[] = {
        {"not a property list", {1, 2, 3}},
        {"not a list", plistBytes(PropertyList("/a"))},
        {"a number in the list", plistBytes(PropertyList::array({PropertyList("/a"), PropertyList(3)}))},
        {"a relative path", plistBytes(PropertyList::array({PropertyList("a/b.vistrelcomposition")}))},
        {"an empty path", plistBytes(PropertyList::array({PropertyList("")}))},
        {"a path too long", plistBytes(PropertyList::array({PropertyList("/" + std::string(5000, 'a'))}))},
        {"too many paths", plistBytes(PropertyList(tooMany))},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(pathsFromOpenFilesRequest(c.bytes));
    }
    EXPECT_FALSE(openFilesRequest({"relative"}));
    // An empty list is a valid request: this checks that reading succeeds, not that there are
    // paths.
    EXPECT_TRUE(pathsFromOpenFilesRequest(plistBytes(PropertyList::array())));
}

} // namespace
} // namespace vtl
