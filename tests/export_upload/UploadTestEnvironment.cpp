// One Qt application for the whole test program: the client and the fake need its event loop.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class UploadTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "export_upload_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] auto* const uploadTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new UploadTestEnvironment);

} // namespace
