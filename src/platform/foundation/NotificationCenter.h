#pragma once
// Named notifications delivered synchronously, on the posting thread, to the observers that match
// the name and sender, in the order they were added. The default center is process-wide; a
// component may own a center of its own. Observers are kept by name and sender, so a post costs
// what it delivers, not the number of observers of other names or senders. A sender is known by
// its address alone: whatever may be observed by sender removes the observations of itself as it
// goes (removeObserversForSender), or another object made later at its address would call
// observers that meant the one gone, with what they captured of it.

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace vtl {

// Extra values of a notification by key; values are whatever the poster documents (numbers as
// double or int64_t, strings as std::string, objects as std::shared_ptr of their class).
using NotificationUserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity only
    NotificationUserInfo userInfo;

    // The user-info value under the key when present and of type T, else null.
    template <typename T> const T* value(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // Identifies one registration; 0 is never handed out.
    using Token = std::uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name matches every name; a null object matches every sender.
    Token addObserver(std::string name, const void* object, Observer observer);

    // After this returns the observer is not called again, not even by a post already delivering
    // (unless the observer is running on another thread at that moment). Safe from inside an
    // observer. Unknown tokens are ignored.
    void removeObserver(Token token);
    // Removes every observer registered for this sender (not those of every sender), with the
    // guarantee of removeObserver; their tokens become unknown. For the sender's destructor.
    void removeObserversForSender(const void* object);

    void post(const Notification& notification) const;
    void post(std::string name, const void* object = nullptr, NotificationUserInfo userInfo = {}) const;

private:
    struct Entry {
        Token token;
        const void* sender = nullptr;
        Observer observer;
        std::atomic<bool> removed{false};
    };
    // What an observer matches: a name ("" for every name) and a sender (null for every sender).
    struct Key {
        std::string name;
        const void* object = nullptr;
        bool operator==(const Key& other) const { return object == other.object && name == other.name; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::string>()(key.name) ^ (std::hash<const void*>()(key.object) * 31);
        }
    };

    // Takes the registration out of the lists (not out of tokensBySender_); the entry, if any.
    std::shared_ptr<Entry> unregister(Token token);

    mutable std::mutex mutex_;
    // Each list in the order of its tokens.
    std::unordered_map<Key, std::vector<std::shared_ptr<Entry>>, KeyHash> entries_;
    std::unordered_map<Token, Key> keys_;
    // The tokens registered for each sender (not null).
    std::unordered_map<const void*, std::vector<Token>> tokensBySender_;
    Token nextToken_ = 1;
};

// Removes its registration when it goes away; for observers whose lifetime is one object's.
class ScopedNotificationObserver {
public:
    ScopedNotificationObserver() = default;
    ScopedNotificationObserver(NotificationCenter& center, NotificationCenter::Token token)
        : center_(&center)
        , token_(token) {}
    ScopedNotificationObserver(ScopedNotificationObserver&& other) noexcept { *this = std::move(other); }
    ScopedNotificationObserver& operator=(ScopedNotificationObserver&& other) noexcept {
        if (this != &other) {
            reset();
            center_ = other.center_;
            token_ = other.token_;
            other.center_ = nullptr;
            other.token_ = 0;
        }
        return *this;
    }
    ~ScopedNotificationObserver() { reset(); }

    void reset() {
        if (center_ && token_) center_->removeObserver(token_);
        center_ = nullptr;
        token_ = 0;
    }

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace vtl
