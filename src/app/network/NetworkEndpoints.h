#pragma once
// Where the statistics and the newsletter form go: VISTREL_STATS_BASE_URL and
// VISTREL_NEWSLETTER_BASE_URL when set (tests point them at a loopback server), else our hosts.

#include <string>

namespace vtl {

// Empty when VISTREL_STATS_BASE_URL is neither https nor http on 127.0.0.1: nothing is sent then.
std::string statsBaseUrl();
std::string newsletterBaseUrl();
// "<base>/userstats.php?filename=<name>" (the name percent-encoded); empty without a usable base.
std::string statsUploadUrl(const std::string& fileName);
// "<base>/_newsletter/subscribe".
std::string newsletterSubscribeUrl();

} // namespace vtl
