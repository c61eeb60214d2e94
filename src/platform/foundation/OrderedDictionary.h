#pragma once
// A dictionary with string keys that keeps its keys in insertion order (stored forms are written in
// that order). Lookups look along the entries until there are enough of them to be worth an index:
// an index node for each key of every stored dictionary made a large share of a big document's
// reading. Plain value; the caller owns it. Value may be incomplete where the dictionary is declared
// (recursive value types): members are only instantiated where they are used, by then Value is
// complete.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vtl {

template <typename Value> class OrderedDictionary {
public:
    using Entry = std::pair<std::string, Value>;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    // From this many entries on, lookups go through an index. A stored object's dictionary holds
    // up to a few dozen keys, read once: a look along them costs less than an index node each.
    static constexpr std::size_t indexedFrom = 64;

    OrderedDictionary() = default;
    OrderedDictionary(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries)
            set(e.first, e.second);
    }
    OrderedDictionary(const OrderedDictionary&) = default;
    OrderedDictionary(OrderedDictionary&&) noexcept = default;
    OrderedDictionary& operator=(const OrderedDictionary&) = default;
    OrderedDictionary& operator=(OrderedDictionary&&) noexcept = default;
    ~OrderedDictionary() = default;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    bool contains(std::string_view key) const { return positionOf(key) != absent; }

    // nullptr when the key is absent.
    const Value* find(std::string_view key) const {
        const std::size_t position = positionOf(key);
        return position == absent ? nullptr : &entries_[position].second;
    }
    Value* find(std::string_view key) {
        const std::size_t position = positionOf(key);
        return position == absent ? nullptr : &entries_[position].second;
    }

    // Replaces the value in place when the key exists, otherwise appends it.
    void set(std::string key, Value value) {
        if (const std::size_t position = positionOf(key); position != absent) {
            entries_[position].second = std::move(value);
            return;
        }
        if (!index_.empty()) {
            index_.emplace(key, entries_.size());
        } else if (entries_.size() + 1 >= indexedFrom) {
            for (std::size_t i = 0; i < entries_.size(); ++i)
                index_.emplace(entries_[i].first, i);
            index_.emplace(key, entries_.size());
        }
        entries_.emplace_back(std::move(key), std::move(value));
    }

    // Returns false when the key was absent.
    bool remove(std::string_view key) {
        const std::size_t position = positionOf(key);
        if (position == absent) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        if (index_.empty()) return true;
        index_.erase(index_.find(key));
        for (auto& [name, i] : index_)
            if (i > position) --i;
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    // Room for `count` entries, so that a reader that knows how many come grows the list once.
    void reserve(std::size_t count) { entries_.reserve(count); }

    const std::vector<Entry>& entries() const { return entries_; }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Equal when the same keys map to equal values, in any order.
    friend bool operator==(const OrderedDictionary& a, const OrderedDictionary& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.entries_) {
            const Value* other = b.find(key);
            if (!other || !(*other == value)) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t absent = static_cast<std::size_t>(-1);

    // The index holds every key, or is empty while the entries are few enough to look along.
    std::size_t positionOf(std::string_view key) const {
        if (index_.empty()) {
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].first == key) return i;
            return absent;
        }
        const auto it = index_.find(key);
        return it == index_.end() ? absent : it->second;
    }

    std::vector<Entry> entries_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

} // namespace vtl
