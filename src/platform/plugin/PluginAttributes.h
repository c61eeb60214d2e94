#pragma once
// The attribute dictionaries a plug-in host hands to an importer: libplist nodes, seen here only as
// opaque pointers so that callers need no library header. Free functions; the caller owns the nodes
// it makes, and a dictionary owns what is set into it.

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vtl::plugin_attributes {

// A new, empty dictionary; freed with freeNode.
void* newDictionary();
void freeNode(void* node);
bool isDictionary(void* node);
std::uint32_t size(void* dictionary);

void setString(void* dictionary, const std::string& key, const std::string& value);
void setStrings(void* dictionary, const std::string& key, const std::vector<std::string>& values);
void setInteger(void* dictionary, const std::string& key, std::int64_t value);

// The node as one line of JSON: dictionary keys sorted, texts as they are (UTF-8) with the
// characters JSON needs escaped.
std::string json(void* node);

} // namespace vtl::plugin_attributes
