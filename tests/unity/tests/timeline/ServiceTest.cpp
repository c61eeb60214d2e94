/*
 * Checks that the file-local startService(int) hands back the port it gets.
 */
#include "export_upload/support/FakeService.h"

#include <gtest/gtest.h>

namespace {

int startService(int port) {
    return port;
}

} // namespace

TEST(ServiceTest, Starts) {
    EXPECT_EQ(startService(1), 1);
}
