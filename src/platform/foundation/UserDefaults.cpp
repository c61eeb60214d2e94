/*
 * Keeps settings as a dictionary in a property list file, with registered defaults behind it that
 * live in memory alone. The typed readers all start from objectForKey and convert what it finds. A
 * change marks the state dirty, schedules a delayed write on a background queue and tells the
 * key's observers on the main thread; synchronize and the destructor write at once. The state is
 * shared with queued jobs through weak pointers, so a job may outlive the settings object. Its
 * mutex is not recursive, so set and remove release it before they call scheduleSave and
 * notifyObservers, which lock it themselves.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

namespace vtl {

namespace {
constexpr double saveDelaySeconds = 1.0;

std::optional<double> numberFromText(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || errno == ERANGE) return std::nullopt;
    while (*end == ' ')
        ++end;
    // Trailing spaces are accepted, other trailing text is not: "12 " gives 12, "12px" gives
    // nothing.
    if (*end != '\0') return std::nullopt;
    return value;
}

// The value must hold a number: the real value is taken without a check, and stringForKey tests
// for a number first.
std::string numberText(const PropertyList& value) {
    if (auto integer = value.integerValue()) return std::to_string(*integer);
    // The shortest form of a double takes at most 24 characters, so the conversion fits and its
    // error code is not looked at.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.realValue()); // shortest exact form
    return std::string(buffer, result.ptr);
}
} // namespace

struct UserDefaults::State {
    mutable std::mutex mutex;
    // Set by the constructor and not changed after it, so file() reads it without the mutex.
    std::filesystem::path file;
    PlistDictionary persistent;
    PlistDictionary registered;
    // Whether persistent has changed since the last successful write.
    bool dirty = false;
    bool saveScheduled = false;
    // Main thread only.
    struct Observer {
        std::string key;
        // Shared so that a delivery can call it without the mutex, even when the observer removes
        // itself during the call.
        std::shared_ptr<std::function<void()>> call;
    };
    // Reached under the mutex all the same, because notifyObservers looks from any thread whether
    // it is empty. Ordered by token, so observers are called in the order they were added.
    std::map<UserDefaults::ObserverToken, Observer> observers;
    UserDefaults::ObserverToken nextObserverToken = 1;

    // Called with the mutex held.
    Status saveLocked() {
        if (!dirty) return {};
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error)
            return fail("cannot create the folder " + file.parent_path().string() + ": " + error.message());
        Status status = PropertyList(persistent).writeToFile(file, PropertyListFormat::Xml);
        // After a failed write the flag stays set, so the next save tries again.
        if (status) dirty = false;
        return status;
    }
};

std::filesystem::path UserDefaults::settingsFolder() {
    // A relative XDG_CONFIG_HOME is passed over like an empty one. With it unset and HOME at
    // /home/me, the base is /home/me/.config; with neither, the temporary folder serves.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && *config && std::filesystem::path(config).is_absolute())
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / domainFolderName;
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(settingsFolder() / standardFileName);
    return defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : state_(std::make_shared<State>()) {
    state_->file = std::move(file);
    std::error_code error;
    // A missing file is the normal first start and is not logged.
    if (!std::filesystem::exists(state_->file, error)) return;
    auto read = PropertyList::fromFile(state_->file);
    if (!read) {
        logMessage("The settings could not be read and start empty: " + read.error());
        return;
    }
    if (!read->isDictionary()) {
        logMessage("The settings file " + state_->file.string() +
                   " holds no dictionary; the settings start empty.");
        return;
    }
    // An entry that could not be written back (text that is not UTF-8, say) would make every
    // later write fail; such entries are dropped.
    for (const auto& [key, value] : *read->dictionaryValue()) {
        // Each entry is tried in a dictionary of its own, so one that cannot be stored does not
        // take the others with it. Loading does not set the dirty flag, so a dropped entry stays
        // in the file until the next change is written.
        if (Result<PlistBytes> stored =
                PropertyList::dictionary({{key, value}}).toBytes(PropertyListFormat::Binary);
            !stored) {
            logMessage("The setting \"" + key + "\" in " + state_->file.string() +
                       " was dropped: " + stored.error());
            continue;
        }
        state_->persistent.set(key, value);
    }
}

UserDefaults::~UserDefaults() {
    std::lock_guard lock(state_->mutex);
    // Writes the changes the delayed save has not reached yet. A destructor has no status to
    // return, so a failure is logged.
    if (Status status = state_->saveLocked(); !status)
        logMessage("The settings could not be saved: " + status.error());
}

const std::filesystem::path& UserDefaults::file() const {
    return state_->file;
}

void UserDefaults::registerDefaults(const PlistDictionary& defaults) {
    std::lock_guard lock(state_->mutex);
    // Registering a key again replaces its default. Nothing is scheduled for writing and no
    // observer is told.
    for (const auto& [key, value] : defaults)
        state_->registered.set(key, value);
}

std::optional<PropertyList> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    // A stored value hides the registered one. The result is a copy, as a pointer into the
    // dictionary would be good only while the mutex is held.
    if (const PropertyList* value = state_->persistent.find(key)) return *value;
    if (const PropertyList* value = state_->registered.find(key)) return *value;
    return std::nullopt;
}

bool UserDefaults::boolForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return false;
    if (auto flag = value->boolValue()) return *flag;
    if (auto number = value->numberValue()) return *number != 0;
    if (const std::string* text = value->stringValue()) {
        if (*text == "YES" || *text == "yes" || *text == "true" || *text == "TRUE") return true;
        // Other text counts as a number: "2" is true, while "0" and "no" are false.
        auto number = numberFromText(*text);
        return number && *number != 0;
    }
    return false;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    if (auto number = value->numberValue()) return *number;
    if (auto flag = value->boolValue()) return *flag ? 1 : 0;
    // Text that is not a number as a whole reads as 0, the same as a missing key.
    if (const std::string* text = value->stringValue()) return numberFromText(*text).value_or(0);
    return 0;
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    // Integers are returned directly, because a double cannot hold every integer above 2^53
    // exactly.
    if (auto integer = value->integerValue()) return *integer;
    double number = doubleForKey(key);
    // Out-of-range and not-a-number values give the neutral 0 rather than undefined results.
    if (!(number > -9.2e18 && number < 9.2e18)) return 0;
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<std::int64_t>(number);
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    if (const std::string* text = value->stringValue()) return *text;
    if (value->numberValue()) return numberText(*value);
    return std::nullopt;
}

std::optional<PlistBytes> UserDefaults::dataForKey(std::string_view key) const {
    auto value = objectForKey(key);
    // Nothing is converted here or in the array and dictionary readers: a missing key and a value
    // of another kind both give nothing.
    if (const PlistBytes* bytes = value ? value->dataValue() : nullptr) return *bytes;
    return std::nullopt;
}

std::optional<PlistArray> UserDefaults::arrayForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (const PlistArray* array = value ? value->arrayValue() : nullptr) return *array;
    return std::nullopt;
}

std::optional<PlistDictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    auto value = objectForKey(key);
    if (const PlistDictionary* dictionary = value ? value->dictionaryValue() : nullptr) return *dictionary;
    return std::nullopt;
}

// Success means that the value was accepted, not that it is on disk; the write comes later and
// logs its own failure.
Status UserDefaults::set(std::string_view key, PropertyList value) {
    if (value.isNone()) {
        remove(key);
        return {};
    }
    // Kept, such a value would make every later write of the file fail, losing every change.
    if (Result<PlistBytes> stored = value.toBytes(PropertyListFormat::Binary); !stored) {
        logMessage("The setting \"" + std::string(key) + "\" was not changed: " + stored.error());
        return stored.asFailure();
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->persistent.set(std::string(key), std::move(value));
        state_->dirty = true;
    }
    scheduleSave();
    // Observers are told even when the new value equals the old one. On the main thread they have
    // run by the time set returns.
    notifyObservers(key);
    return {};
}

void UserDefaults::remove(std::string_view key) {
    {
        std::lock_guard lock(state_->mutex);
        // Removing a key that is not stored writes nothing and tells no one. After a removal, a
        // registered default for the key shows through again.
        if (!state_->persistent.remove(key)) return;
        state_->dirty = true;
    }
    scheduleSave();
    notifyObservers(key);
}

UserDefaults::ObserverToken UserDefaults::addObserver(std::string key, std::function<void()> observer) {
    VTL_ASSERT(isMainThread(), "user defaults are observed on the main thread");
    std::lock_guard lock(state_->mutex);
    const ObserverToken token = state_->nextObserverToken++;
    state_->observers[token] = {std::move(key), std::make_shared<std::function<void()>>(std::move(observer))};
    return token;
}

void UserDefaults::removeObserver(ObserverToken token) {
    std::lock_guard lock(state_->mutex);
    state_->observers.erase(token);
}

void UserDefaults::notifyObservers(std::string_view key) {
    // Takes the state as an argument and captures nothing, so it can run from the queue after the
    // settings object has gone.
    auto deliver = [](const std::shared_ptr<State>& state, const std::string& changed) {
        // The calls are collected under the mutex and made without it, so an observer may read or
        // change settings and add or remove observers. One added during the round waits for the
        // next change.
        std::vector<std::pair<ObserverToken, std::shared_ptr<std::function<void()>>>> calls;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& [token, observer] : state->observers)
                if (observer.key == changed) calls.emplace_back(token, observer.call);
        }
        for (const auto& [token, call] : calls) {
            {
                // An observer removed by an earlier one in this round is not called.
                std::lock_guard lock(state->mutex);
                if (!state->observers.count(token)) continue;
            }
            (*call)();
        }
    };
    {
        std::lock_guard lock(state_->mutex);
        if (state_->observers.empty()) return;
    }
    if (isMainThread()) {
        deliver(state_, std::string(key));
        return;
    }
    std::weak_ptr<State> weak = state_;
    // The key is copied because the caller's view may be gone when the job runs. The weak pointer
    // drops the notice if the settings have ended by then.
    DispatchQueue::mainQueue()->async([weak, deliver, changed = std::string(key)] {
        if (std::shared_ptr<State> state = weak.lock()) deliver(state, changed);
    });
}

Status UserDefaults::synchronize() {
    std::lock_guard lock(state_->mutex);
    return state_->saveLocked();
}

void UserDefaults::scheduleSave() {
    {
        std::lock_guard lock(state_->mutex);
        // The first change starts the delay and later ones do not restart it: changes at 0, 0.3
        // and 0.9 seconds share one write at about 1 second.
        if (state_->saveScheduled) return;
        state_->saveScheduled = true;
    }
    // A burst of changes becomes one write; the settings may be gone by then.
    std::weak_ptr<State> weak = state_;
    DispatchQueue::globalQueue()->after(saveDelaySeconds, [weak] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        // Cleared under the same lock as the write, so a change made after it schedules a save of
        // its own. If synchronize has already written everything, the save below finds nothing to
        // do.
        state->saveScheduled = false;
        if (Status status = state->saveLocked(); !status)
            logMessage("The settings could not be saved: " + status.error());
    });
}

} // namespace vtl
