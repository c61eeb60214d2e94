#pragma once
// Where the statistics and the newsletter form go: VISTREL_STATS_BASE_URL and
// VISTREL_NEWSLETTER_BASE_URL when set (tests point them at a loopback server), else our hosts.

#include <string>

namespace vtl {

std::string statsBaseUrl();
std::string newsletterBaseUrl();
// "<base>/userstats.php?filename=<name>" (the name percent-encoded).
std::string statsUploadUrl(const std::string& fileName);
// "<base>/_newsletter/subscribe".
std::string newsletterSubscribeUrl();

} // namespace vtl
