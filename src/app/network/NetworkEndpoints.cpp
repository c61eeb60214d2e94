#include "app/network/NetworkEndpoints.h"

#include <QUrl>
#include <cstdlib>

namespace vtl {

namespace {
std::string baseFrom(const char* variable, const char* builtIn) {
    const char* value = std::getenv(variable);
    std::string base = value && *value ? value : builtIn;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}
} // namespace

std::string statsBaseUrl() {
    return baseFrom("VISTREL_STATS_BASE_URL", "https://stats.morlunesoftware.com");
}

std::string newsletterBaseUrl() {
    return baseFrom("VISTREL_NEWSLETTER_BASE_URL", "https://www.morlunesoftware.com");
}

std::string statsUploadUrl(const std::string& fileName) {
    return statsBaseUrl() + "/userstats.php?filename=" +
           QUrl::toPercentEncoding(QString::fromStdString(fileName)).toStdString();
}

std::string newsletterSubscribeUrl() {
    return newsletterBaseUrl() + "/_newsletter/subscribe";
}

} // namespace vtl
