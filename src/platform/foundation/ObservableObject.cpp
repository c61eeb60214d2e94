/*
 * Reports changes of an object's keyed values to observers, synchronously, through a pair of calls
 * around the change. willChange reads the old values while they still stand and keeps them on a
 * pending list; didChange takes the latest pending entry for the key, reads the new values and
 * delivers. Both deliver to a copied list of shared registrations, whose removed flag stops calls
 * to those dropped halfway. The bookkeeping is made on first need, so an object nobody follows
 * holds a null pointer. Nothing here locks, so calls on one object must not overlap across
 * threads.
 */
#include "platform/foundation/ObservableObject.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace vtl {

// Shared between the object's list and the copies made for delivery, so an observer that removes
// itself stays alive until its call returns.
struct ObservableObject::Registration {
    Token token;
    std::string key;
    // The other keys of an observation of several.
    std::vector<std::string> moreKeys;
    KeyValueObservingOptions options;
    const void* context;
    Observer observer;
    // Set on removal, for deliveries that already hold a copy of the list.
    bool removed = false;

    bool follows(const std::string& changed) const {
        return key == changed || std::find(moreKeys.begin(), moreKeys.end(), changed) != moreKeys.end();
    }
};

// What willChange learned, kept until the matching didChange. Old values have to be stored here
// because they can no longer be read once the change is made.
struct ObservableObject::PendingChange {
    std::string key;
    KeyValueChangeKind kind;
    std::vector<std::size_t> indexes;
    std::any oldValue;
    std::vector<std::any> oldElements;
    bool haveOld = false;
    // Whether the object followed the change itself when it began: the end reports it the same way.
    bool own = false;
};

struct ObservableObject::ObservationInfo {
    std::vector<std::shared_ptr<Registration>> registrations;
    std::vector<PendingChange> pending;
    Token nextToken = 1;
};

ObservableObject::ObservableObject() = default;
// Observers belong to one object, not to its value: a copy starts with none, and assignment leaves
// the target's own in place.
ObservableObject::ObservableObject(const ObservableObject&) {}
ObservableObject& ObservableObject::operator=(const ObservableObject&) {
    return *this;
}

ObservableObject::~ObservableObject() {
    // Observed objects are also senders of notifications: observations of this one go with it.
    NotificationCenter::defaultCenter().removeObserversForSender(this);
    // Detached first: what the observers capture may, when destroyed, remove observers of this
    // object, which then finds none.
    std::unique_ptr<ObservationInfo> info = std::move(info_);
    if (!info) return;
    // Observers still running further up the stack must see these as gone.
    for (auto& registration : info->registrations)
        registration->removed = true;
}

ObservableObject::Token ObservableObject::addObserver(const std::string& key,
                                                      KeyValueObservingOptions options, const void* context,
                                                      Observer observer) {
    return addObserver({std::string_view(key)}, options, context, std::move(observer));
}

ObservableObject::Token ObservableObject::addObserver(std::initializer_list<std::string_view> keys,
                                                      KeyValueObservingOptions options, const void* context,
                                                      Observer observer) {
    if (keys.size() == 0) {
        assertionFailure(__FILE__, __LINE__, "an observation needs a key");
        return 0;
    }
    // Checks each key given, while the registration below is made once for them all.
    for (std::string_view key : keys)
        VTL_ASSERT(key.find('.') == std::string_view::npos,
                   "observing a key path through other objects is not supported");
    if (!info_) info_ = std::make_unique<ObservationInfo>();
    auto registration = std::make_shared<Registration>();
    registration->token = info_->nextToken++;
    registration->key = *keys.begin();
    registration->moreKeys.assign(keys.begin() + 1, keys.end());
    registration->options = options;
    registration->context = context;
    registration->observer = std::move(observer);
    // Listed before the initial calls, so an observer can already be found and removed by key and
    // context from inside them.
    info_->registrations.push_back(registration);
    if (hasOption(options, KeyValueObservingOptions::initial)) {
        for (std::string_view key : keys) {
            // An initial call may have removed the observer or destroyed this object; the flag,
            // read through the local pointer, covers both before valueForKey touches the object
            // again.
            if (registration->removed) break;
            KeyValueChange change;
            change.object = this;
            change.key = std::string(key);
            change.context = context;
            if (hasOption(options, KeyValueObservingOptions::newValue))
                change.newValue = valueForKey(change.key);
            registration->observer(change);
        }
    }
    return registration->token;
}

void ObservableObject::removeObserver(Token token) {
    if (!info_) return;
    auto& list = info_->registrations;
    auto it = std::find_if(list.begin(), list.end(), [token](const auto& r) { return r->token == token; });
    if (it == list.end()) return;
    (*it)->removed = true;
    // Released after the list is whole again: its captures may remove observers when destroyed.
    std::shared_ptr<Registration> removed = std::move(*it);
    list.erase(it);
}

// The context must match as well as the key. An observation of several keys goes as a whole when
// one of them matches, so it stops reporting the others too.
void ObservableObject::removeObservers(const std::string& key, const void* context) {
    if (!info_) return;
    auto& list = info_->registrations;
    // Holds the removed ones until the function ends, after the list is whole again, since
    // destroying their captures may call back into this object.
    std::vector<std::shared_ptr<Registration>> removed;
    auto kept = list.begin();
    // Closes the gaps in one pass and keeps the order: from A, B, C with B matching, A stays, C
    // moves into B's place, and the leftover tail is erased.
    for (auto& r : list) {
        if (r->context == context && r->follows(key)) {
            r->removed = true;
            removed.push_back(std::move(r));
        } else {
            *kept++ = std::move(r);
        }
    }
    list.erase(kept, list.end());
}

bool ObservableObject::hasObservers(const std::string& key) const {
    if (!info_) return false;
    return std::any_of(info_->registrations.begin(), info_->registrations.end(),
                       [&](const auto& r) { return r->follows(key); });
}

std::size_t ObservableObject::observationCount() const {
    return info_ ? info_->registrations.size() : 0;
}

// Gives a copy in order of registration, so observers may add or remove others while it is walked;
// one added during a delivery waits for the next change.
std::vector<std::shared_ptr<ObservableObject::Registration>>
ObservableObject::registrationsFor(const std::string& key) const {
    std::vector<std::shared_ptr<Registration>> result;
    if (!info_) return result;
    for (const auto& r : info_->registrations)
        if (r->follows(key)) result.push_back(r);
    return result;
}

namespace {
bool anyWants(const auto& registrations, KeyValueObservingOptions option) {
    return std::any_of(registrations.begin(), registrations.end(),
                       [&](const auto& r) { return hasOption(r->options, option); });
}
} // namespace

// With `prior` set, calls just the observers that asked for notice ahead of the change; without
// it, calls them and the others alike. Removal is checked right before each call, as an earlier
// observer may have caused it.
void ObservableObject::deliver(const std::vector<std::shared_ptr<Registration>>& registrations,
                               const KeyValueChange& change, bool prior) {
    for (const auto& r : registrations) {
        if (r->removed) continue;
        if (prior && !hasOption(r->options, KeyValueObservingOptions::prior)) continue;
        // Each observer gets its own copy, cut down to the options it chose: the values were read
        // if a single observer wanted them, and the rest must not see them.
        KeyValueChange own = change;
        own.context = r->context;
        if (!hasOption(r->options, KeyValueObservingOptions::oldValue)) {
            own.oldValue.reset();
            own.oldElements.clear();
        }
        if (!hasOption(r->options, KeyValueObservingOptions::newValue)) {
            own.newValue.reset();
            own.newElements.clear();
        }
        r->observer(own);
    }
}

void ObservableObject::willChangeValueForKey(const std::string& key) {
    willChange(KeyValueChangeKind::setting, {}, key);
}

void ObservableObject::didChangeValueForKey(const std::string& key) {
    didChange(KeyValueChangeKind::setting, {}, key);
}

void ObservableObject::willChange(KeyValueChangeKind kind, std::vector<std::size_t> indexes,
                                  const std::string& key) {
    auto registrations = registrationsFor(key);
    const bool own = followsOwnKey(key);
    // With nobody following, nothing is read or kept, so unobserved changes stay cheap; didChange
    // copes with the absent entry.
    if (registrations.empty() && !own) return;
    // Needed when the object follows its own key but was never observed.
    if (!info_) info_ = std::make_unique<ObservationInfo>();
    // Old elements are read in this order, so indexes {5, 2} become {2, 5} and the first old
    // element is the one from index 2.
    std::sort(indexes.begin(), indexes.end());
    PendingChange pending{key, kind, std::move(indexes), {}, {}, false, own};
    bool toMany = kind != KeyValueChangeKind::setting;
    // An insertion has no old elements: what stands at its indexes now is not being replaced.
    bool oldElementsExist = kind == KeyValueChangeKind::removal || kind == KeyValueChangeKind::replacement;
    if (own || anyWants(registrations, KeyValueObservingOptions::oldValue)) {
        pending.haveOld = true;
        if (!toMany)
            pending.oldValue = valueForKey(key);
        else if (oldElementsExist)
            for (std::size_t index : pending.indexes)
                pending.oldElements.push_back(valueAtIndex(key, index));
    }
    if (anyWants(registrations, KeyValueObservingOptions::prior)) {
        KeyValueChange change;
        change.object = this;
        change.key = key;
        change.kind = kind;
        change.isPrior = true;
        change.indexes = pending.indexes;
        change.oldValue = pending.oldValue;
        change.oldElements = pending.oldElements;
        deliver(registrations, change, true);
    }
    info_->pending.push_back(std::move(pending));
}

void ObservableObject::didChange(KeyValueChangeKind kind, const std::vector<std::size_t>& indexes,
                                 const std::string& key) {
    auto registrations = registrationsFor(key);
    KeyValueChange change;
    change.object = this;
    change.key = key;
    change.kind = kind;
    bool own = false;
    if (info_) {
        auto& pending = info_->pending;
        // Searched from the newest back, so when changes of one key nest, the inner end meets the
        // inner beginning.
        auto it = std::find_if(pending.rbegin(), pending.rend(), [&](const auto& p) { return p.key == key; });
        if (it != pending.rend()) {
            // The sorted indexes recorded at the beginning are used, not the argument, so they
            // still line up with the old elements.
            change.indexes = std::move(it->indexes);
            change.oldValue = std::move(it->oldValue);
            change.oldElements = std::move(it->oldElements);
            own = it->own;
            // base() of a reverse iterator points one element further on. With three pending and
            // the match at index 1, it.base() is at index 2 and next(it).base() at index 1, the
            // one to erase.
            pending.erase(std::next(it).base());
        } else {
            change.indexes = indexes; // observed only since the will: no old value
            std::sort(change.indexes.begin(), change.indexes.end());
        }
    }
    // Checked after the pending entry is taken off, so one whose observers have all gone since the
    // beginning is not left behind.
    if (registrations.empty() && !own) return;
    // The object hears of its change before its observers do, with the old values but not the new
    // ones, which are read below.
    if (own) ownKeyChanged(change);
    if (registrations.empty()) return;
    // Read now that the change is made. A removal leaves no new elements, so its indexes are not
    // looked up; an insertion or replacement is read at the same indexes.
    if (anyWants(registrations, KeyValueObservingOptions::newValue)) {
        if (kind == KeyValueChangeKind::setting)
            change.newValue = valueForKey(key);
        else if (kind != KeyValueChangeKind::removal)
            for (std::size_t index : change.indexes)
                change.newElements.push_back(valueAtIndex(key, index));
    }
    deliver(registrations, change, false);
}

// Reached for a key that nothing more specific has answered. The failure is reported, and if the
// handler returns, the caller goes on with an empty value.
std::any ObservableObject::valueForKey(const std::string& key) const {
    assertionFailure(__FILE__, __LINE__, "valueForKey: unknown key " + key);
    return {};
}

// Stores nothing; false tells the caller that the key was not set.
bool ObservableObject::setValueForKey(const std::string& key, const std::any&) {
    assertionFailure(__FILE__, __LINE__, "setValueForKey: unknown key " + key);
    return false;
}

// Zero makes a walk over the elements of an unknown key end at once.
std::size_t ObservableObject::countForKey(const std::string& key) const {
    assertionFailure(__FILE__, __LINE__, "countForKey: unknown key " + key);
    return 0;
}

// The index plays no part, as the key itself is what failed; the empty value goes into the change
// like a real element, keeping elements and indexes equal in number.
std::any ObservableObject::valueAtIndex(const std::string& key, std::size_t) const {
    assertionFailure(__FILE__, __LINE__, "valueAtIndex: unknown key " + key);
    return {};
}

// Nothing is inserted, and false says so.
bool ObservableObject::insertValueAtIndex(const std::string& key, std::size_t, const std::any&) {
    assertionFailure(__FILE__, __LINE__, "insertValueAtIndex: unknown key " + key);
    return false;
}

bool ObservableObject::removeValueAtIndex(const std::string& key, std::size_t) {
    assertionFailure(__FILE__, __LINE__, "removeValueAtIndex: unknown key " + key);
    return false;
}

} // namespace vtl
