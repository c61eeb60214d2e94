/*
 * Keeps observers in lists by name and sender, and delivers a post by copying the matching lists
 * under the lock and calling the observers after it is released. Two more maps lead from a token
 * to its list and from a sender to its tokens, so removal need not search everything; the three
 * must change together under the mutex. Removal also sets a flag on the shared entry, which stops
 * posts that already copied it.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace vtl {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: threads may still post while the program exits.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, const void* object,
                                                          Observer observer) {
    auto entry = std::make_shared<Entry>();
    entry->observer = std::move(observer);
    entry->sender = object;
    Key key{std::move(name), object};
    std::lock_guard lock(mutex_);
    // Taken under the same lock as the insertions below, so tokens rise along each list and the
    // sort in post can rely on them.
    entry->token = nextToken_++;
    if (object) tokensBySender_[object].push_back(entry->token);
    keys_.emplace(entry->token, key);
    entries_[std::move(key)].push_back(entry);
    return entry->token;
}

std::shared_ptr<NotificationCenter::Entry> NotificationCenter::unregister(Token token) {
    const auto key = keys_.find(token);
    if (key == keys_.end()) return nullptr;
    // Looked up before the key is erased, as the search reads the name and sender stored there.
    const auto list = entries_.find(key->second);
    keys_.erase(key);
    if (list == entries_.end()) return nullptr;
    std::shared_ptr<Entry> removed;
    std::vector<std::shared_ptr<Entry>>& entries = list->second;
    auto it =
        std::find_if(entries.begin(), entries.end(), [token](const auto& e) { return e->token == token; });
    if (it != entries.end()) {
        (*it)->removed = true;
        removed = std::move(*it);
        entries.erase(it);
    }
    if (entries.empty()) entries_.erase(list);
    return removed;
}

void NotificationCenter::removeObserver(Token token) {
    std::shared_ptr<Entry> removed;
    {
        std::lock_guard lock(mutex_);
        removed = unregister(token);
        if (removed && removed->sender) {
            const auto tokens = tokensBySender_.find(removed->sender);
            if (tokens != tokensBySender_.end()) {
                std::erase(tokens->second, token);
                if (tokens->second.empty()) tokensBySender_.erase(tokens);
            }
        }
    }
    // The observer and what it captures are released here, unlocked: their destructors may remove
    // other observers.
}

void NotificationCenter::removeObserversForSender(const void* object) {
    if (!object) return;
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard lock(mutex_);
        const auto tokens = tokensBySender_.find(object);
        if (tokens == tokensBySender_.end()) return;
        // unregister leaves tokensBySender_ alone, so the list being walked here does not change
        // underfoot.
        for (const Token token : tokens->second)
            if (std::shared_ptr<Entry> entry = unregister(token)) removed.push_back(std::move(entry));
        tokensBySender_.erase(tokens);
    }
    // Released unlocked, as above.
}

void NotificationCenter::post(const Notification& notification) const {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        int lists = 0;
        const auto take = [&](const std::string& name, const void* object) {
            const auto found = entries_.find(Key{name, object});
            if (found == entries_.end()) return;
            matching.insert(matching.end(), found->second.begin(), found->second.end());
            ++lists;
        };
        static const std::string everyName;
        // A post of "a" from sender S looks under ("a", S), ("a", null), ("", S) and ("", null).
        // The conditions skip lookups that would repeat one already made when the sender is null
        // or the name empty, which would call those observers twice.
        take(notification.name, notification.object);
        if (notification.object) take(notification.name, nullptr);
        if (!notification.name.empty()) {
            take(everyName, notification.object);
            if (notification.object) take(everyName, nullptr);
        }
        // Each list is in the order of registration; together they are too.
        if (lists > 1)
            std::sort(matching.begin(), matching.end(),
                      [](const auto& a, const auto& b) { return a->token < b->token; });
    }
    // Unlocked, so observers may post, add or remove. One added now is not in the copy and misses
    // this post; one removed now is kept alive by the copy but skipped by its flag.
    for (const auto& entry : matching)
        if (!entry->removed.load()) entry->observer(notification);
}

void NotificationCenter::post(std::string name, const void* object, NotificationUserInfo userInfo) const {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

} // namespace vtl
