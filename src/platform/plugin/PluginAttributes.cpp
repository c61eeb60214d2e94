/*
 * Builds libplist dictionaries from standard strings and integers, and writes a node tree out as
 * compact JSON. The setters create a child node and hand it to the dictionary, so freeing the
 * dictionary frees the whole tree. The JSON side walks the tree recursively, appending to one
 * string that is passed down through the calls.
 */
#include "platform/plugin/PluginAttributes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <plist/plist.h>
#include <utility>

namespace vtl::plugin_attributes {

namespace {

// Appends a quoted JSON string; a null text is written as an empty one.
void appendJsonString(std::string& out, const char* text) {
    out += '"';
    // Read as unsigned bytes: in a signed char the UTF-8 bytes from 0x80 up would be negative and
    // fall under the control character test below.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
        switch (*c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (*c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", *c);
                out += escaped;
            } else {
                out += static_cast<char>(*c);
            }
        }
    }
    out += '"';
}

void appendJson(std::string& out, plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        appendJsonString(out, text);
        std::free(text);
        break;
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Integers are stored as unsigned: negative ones come back from their two's complement.
        out += std::to_string(static_cast<std::int64_t>(value));
        break;
    }
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out += value ? "true" : "false";
        break;
    }
    case PLIST_ARRAY: {
        out += '[';
        const std::uint32_t count = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (i) out += ',';
            appendJson(out, plist_array_get_item(node, i));
        }
        out += ']';
        break;
    }
    case PLIST_DICT: {
        // Keys are copied because libplist allocates each one for the caller to free; the values
        // still belong to the dictionary and must not be freed here.
        std::vector<std::pair<std::string, plist_t>> items;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A null key marks the end of the iteration.
            if (!key) break;
            items.emplace_back(key, value);
            std::free(key);
        }
        std::free(iterator);
        // libplist gives the items in its own order; sorting by key bytes makes equal dictionaries
        // print alike.
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        out += '{';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            appendJsonString(out, items[i].first.c_str());
            out += ':';
            appendJson(out, items[i].second);
        }
        out += '}';
        break;
    }
    default:
        // Node types without a case above, such as reals, dates and data, are written as null,
        // which keeps the JSON well formed.
        out += "null";
    }
}

} // namespace

void* newDictionary() {
    return plist_new_dict();
}

void freeNode(void* node) {
    if (node) plist_free(static_cast<plist_t>(node));
}

bool isDictionary(void* node) {
    return node && plist_get_node_type(static_cast<plist_t>(node)) == PLIST_DICT;
}

std::uint32_t size(void* dictionary) {
    // Null and nodes of other types count as empty.
    return isDictionary(dictionary) ? plist_dict_get_size(static_cast<plist_t>(dictionary)) : 0;
}

void setString(void* dictionary, const std::string& key, const std::string& value) {
    plist_dict_set_item(static_cast<plist_t>(dictionary), key.c_str(), plist_new_string(value.c_str()));
}

void setStrings(void* dictionary, const std::string& key, const std::vector<std::string>& values) {
    plist_t array = plist_new_array();
    for (const std::string& value : values)
        plist_array_append_item(array, plist_new_string(value.c_str()));
    plist_dict_set_item(static_cast<plist_t>(dictionary), key.c_str(), array);
}

// The sign survives only as two's complement: -1 is stored as 18446744073709551615, and appendJson
// casts it back to -1.
void setInteger(void* dictionary, const std::string& key, std::int64_t value) {
    plist_dict_set_item(static_cast<plist_t>(dictionary), key.c_str(),
                        plist_new_uint(static_cast<std::uint64_t>(value)));
}

std::string json(void* node) {
    std::string out;
    // A null node gives an empty string, not the JSON word null.
    if (node) appendJson(out, static_cast<plist_t>(node));
    return out;
}

} // namespace vtl::plugin_attributes
