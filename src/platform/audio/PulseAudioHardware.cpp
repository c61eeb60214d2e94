/*
 * Presents PulseAudio sinks and sources as audio devices and opens streams on them by server name.
 * Queries and streams use one connection, made on first need and replaced once it is no longer
 * ready. A listing runs connect(), then snapshot(), whose callbacks fill a ServerSnapshot while
 * the caller waits, then devicesFrom(). The list is not cached, so opening a stream by ID asks the
 * server again. Device events travel over a second connection that startWatchingDevices() sets up.
 */
#include "platform/audio/PulseAudioHardware.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/PulseAudioDeviceIDs.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulseStreams.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ThreadAnnotations.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>

namespace vtl {

using detail::PulseConnection;
using detail::PulseLock;

namespace {

constexpr double connectTimeoutSeconds = 2.0;
// Applies to each query separately. A snapshot makes up to three in a row, so its waits can add up
// to about six seconds.
constexpr double queryTimeoutSeconds = 2.0;
// After a failed connection, further attempts wait this long so a missing server costs little.
constexpr double reconnectDelaySeconds = 1.0;

// An owned copy of the fields needed from a sink or source, because the strings in PulseAudio's
// info structures do not outlast the callback that delivers them.
struct DeviceProperties {
    std::uint32_t index = 0;
    std::string name;
    std::string description;
    std::string formFactor;
    std::string bus;
    pa_channel_map channelMap{};
    // Keeps the invalid index for sinks and for ordinary sources; a valid one marks a source that
    // records the output of that sink.
    std::uint32_t monitorOfSink = PA_INVALID_INDEX;
};

struct ServerSnapshot {
    std::string defaultSinkName;
    std::string defaultSourceName;
    std::vector<DeviceProperties> sinks;
    std::vector<DeviceProperties> sources;
};

std::string propertyText(pa_proplist* properties, const char* key) {
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

DeviceProperties describe(std::uint32_t index, const char* name, const char* description,
                          pa_proplist* properties, const pa_channel_map& map) {
    DeviceProperties d;
    d.index = index;
    d.name = name ? name : "";
    // A missing or empty description falls back to the server name, so the user still sees
    // something for the device.
    d.description = description && *description ? description : d.name;
    d.formFactor = propertyText(properties, PA_PROP_DEVICE_FORM_FACTOR);
    d.bus = propertyText(properties, PA_PROP_DEVICE_BUS);
    d.channelMap = map;
    return d;
}

void serverInfoArrived(pa_context*, const pa_server_info* info, void* userdata) {
    auto* snapshot = static_cast<ServerSnapshot*>(userdata);
    // PulseAudio passes null when the query fails; both default names then stay empty.
    if (!info) return;
    snapshot->defaultSinkName = info->default_sink_name ? info->default_sink_name : "";
    snapshot->defaultSourceName = info->default_source_name ? info->default_source_name : "";
}

void sinkArrived(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    // The list callback comes once for each device and a last time with eol set, positive at the
    // end and negative on an error. That last call brings no device.
    if (eol || !info) return;
    static_cast<ServerSnapshot*>(userdata)->sinks.push_back(
        describe(info->index, info->name, info->description, info->proplist, info->channel_map));
}

void sourceArrived(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    if (eol || !info) return;
    DeviceProperties d =
        describe(info->index, info->name, info->description, info->proplist, info->channel_map);
    d.monitorOfSink = info->monitor_of_sink;
    static_cast<ServerSnapshot*>(userdata)->sources.push_back(std::move(d));
}

// PulseAudio resamples to whatever the device runs at, so every common rate is on offer.
const std::vector<std::uint32_t>& offeredSampleRates() {
    static const std::vector<std::uint32_t> rates = {8000,  11025, 16000, 22050,  32000, 44100,
                                                     48000, 88200, 96000, 176400, 192000};
    return rates;
}

// Picks the left and right channels as numbers counted from 1. A map of front right, front left
// gives (2, 1). A map with two or more channels but without both front positions gives (1, 2), and
// mono gives nothing.
std::optional<std::pair<std::uint32_t, std::uint32_t>> stereoPair(const pa_channel_map& map) {
    std::optional<std::uint32_t> left;
    std::optional<std::uint32_t> right;
    for (std::uint32_t k = 0; k < map.channels && k < PA_CHANNELS_MAX; ++k) {
        // The first channel at a position wins if the map names that position twice.
        if (map.map[k] == PA_CHANNEL_POSITION_FRONT_LEFT && !left) left = k + 1;
        if (map.map[k] == PA_CHANNEL_POSITION_FRONT_RIGHT && !right) right = k + 1;
    }
    if (left && right) return std::make_pair(*left, *right);
    if (map.channels >= 2) return std::make_pair(1u, 2u);
    return std::nullopt;
}

std::vector<AudioDeviceDescription> devicesFrom(const ServerSnapshot& snapshot) {
    std::vector<AudioDeviceDescription> devices;
    std::uint32_t defaultSinkIndex = PA_INVALID_INDEX;
    bool anyInternal = false;
    for (const auto& sink : snapshot.sinks) {
        // This pass has to finish before devices are built: the default sink's index decides which
        // monitor source is kept, and whether any sink is internal decides how built-in is judged.
        if (sink.name == snapshot.defaultSinkName) defaultSinkIndex = sink.index;
        anyInternal = anyInternal || sink.formFactor == "internal";
    }
    for (const auto& sink : snapshot.sinks) {
        AudioDeviceDescription d;
        // The flag keeps the two index spaces apart: sink 0 becomes 0x80000000 and source 0
        // becomes 0x40000000, so neither can be mistaken for 0, no device.
        d.deviceID = pulse::sinkDeviceID(sink.index);
        d.name = sink.description;
        d.persistentUID = sink.name;
        d.outputStreamCount = 1;
        d.outputChannelCount = sink.channelMap.channels;
        // Once one sink reports the internal form factor, only sinks that report it count as built
        // in, and a PCI sink without it does not. If none reports it, the PCI bus is the
        // substitute sign.
        d.builtIn = anyInternal ? sink.formFactor == "internal" : sink.bus == "pci";
        d.nominalSampleRates = offeredSampleRates();
        devices.push_back(std::move(d));
    }
    for (const auto& source : snapshot.sources) {
        const bool isMonitor = source.monitorOfSink != PA_INVALID_INDEX;
        // Of the monitors, only the default sink's is listed. With default sink 3, the monitor of
        // sink 3 stays and that of sink 5 is dropped; if no default sink was found, all monitors
        // are dropped.
        if (isMonitor && (defaultSinkIndex == PA_INVALID_INDEX || source.monitorOfSink != defaultSinkIndex))
            continue;
        AudioDeviceDescription d;
        d.deviceID = pulse::sourceDeviceID(source.index);
        d.name = isMonitor ? PulseAudioHardware::systemAudioDeviceName : source.description;
        // Stays the server's own name even for the renamed monitor, because openInputStream()
        // passes it on to open the source.
        d.persistentUID = source.name;
        d.inputStreams = {{d.deviceID, 1u}};
        d.inputChannelCount = source.channelMap.channels;
        for (std::uint32_t k = 0; k < source.channelMap.channels && k < PA_CHANNELS_MAX; ++k) {
            const char* pretty = pa_channel_position_to_pretty_string(source.channelMap.map[k]);
            d.inputChannelNames.emplace_back(pretty ? pretty : "");
        }
        d.preferredStereoPair = stereoPair(source.channelMap);
        // For sources either sign is enough, unlike for sinks. A monitor is not hardware, so it is
        // not built in even if its properties say otherwise.
        d.builtIn = !isMonitor && (source.formFactor == "internal" || source.bus == "pci");
        d.nominalSampleRates = offeredSampleRates();
        devices.push_back(std::move(d));
    }
    return devices;
}

// On the event connection's loop thread.
void deviceEventArrived(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* notify) {
    // The event type packs what changed and how into one value. A new or removed source passes the
    // test below, a volume change on a source does not, and a server event passes whatever its
    // kind.
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Sources coming and going, and the server's defaults (the default input) changing.
    const bool sourceCameOrWent =
        facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind != PA_SUBSCRIPTION_EVENT_CHANGE;
    if (sourceCameOrWent || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        (*static_cast<std::function<void()>*>(notify))();
}

} // namespace

struct PulseAudioHardware::Impl {
    ~Impl() {
        MutexLock lock(mutex);
        // There is nothing to unhook if startWatchingDevices() was not called or could not
        // connect.
        if (!events) return;
        PulseLock pulseLock(*events);
        // The callback holds a raw pointer to notifyDeviceListChanged, so it is taken off here,
        // before the members are destroyed.
        pa_context_set_subscribe_callback(events->context(), nullptr, nullptr);
    }

    Mutex mutex;
    // A connection of its own for device events, so their callbacks never wait behind queries.
    std::shared_ptr<PulseConnection> events VTL_GUARDED_BY(mutex);
    // Its address is handed to PulseAudio as callback data, so it has to be set before watching
    // starts and must stay in place while the callback is registered.
    std::function<void()> notifyDeviceListChanged;
    // Callers get a shared copy, so replacing this pointer does not destroy a connection that a
    // query still uses.
    std::shared_ptr<PulseConnection> connection VTL_GUARDED_BY(mutex);
    // Has a meaning only while failedBefore is true.
    std::chrono::steady_clock::time_point lastFailure VTL_GUARDED_BY(mutex){};
    bool failedBefore VTL_GUARDED_BY(mutex) = false;
    std::map<std::uint32_t, std::uint32_t> chosenRates VTL_GUARDED_BY(mutex);

    // The live connection, reconnecting when the server went away; null without a server.
    std::shared_ptr<PulseConnection> connect() {
        // Held for the whole attempt, so callers that arrive together wait for one connection
        // instead of each opening their own.
        MutexLock lock(mutex);
        if (connection) {
            PulseLock pulseLock(*connection);
            if (connection->isReady()) return connection;
        }
        // Comes after the scope of the pulse lock, because dropping the last reference destroys
        // the connection that the lock refers to.
        connection.reset();
        const auto now = std::chrono::steady_clock::now();
        // If an attempt fails at once at 10.0 seconds, a call at 10.4 returns null without trying
        // and a call at 11.0 tries again.
        if (failedBefore && now - lastFailure < std::chrono::duration<double>(reconnectDelaySeconds))
            return nullptr;
        auto opened = PulseConnection::open(connectTimeoutSeconds);
        if (!opened) {
            // Only the first failure in a row is logged, and one message marks the recovery, so
            // repeated listings without a server do not fill the log.
            if (!failedBefore) logMessage(opened.error());
            failedBefore = true;
            lastFailure = now;
            return nullptr;
        }
        if (failedBefore) logMessage("The audio server can be reached again.");
        failedBefore = false;
        connection = *opened;
        return connection;
    }

    std::optional<ServerSnapshot> snapshot(const std::shared_ptr<PulseConnection>& c) {
        ServerSnapshot s;
        PulseLock lock(*c);
        bool ok = c->waitForOperation(pa_context_get_server_info(c->context(), serverInfoArrived, &s),
                                      queryTimeoutSeconds);
        // The short circuit skips the remaining queries after a failure, so an unresponsive server
        // costs one timeout, not three. A partial snapshot is not returned.
        ok = ok && c->waitForOperation(pa_context_get_sink_info_list(c->context(), sinkArrived, &s),
                                       queryTimeoutSeconds);
        ok = ok && c->waitForOperation(pa_context_get_source_info_list(c->context(), sourceArrived, &s),
                                       queryTimeoutSeconds);
        if (!ok) {
            logOnce("pulse.devices", "The audio server did not list its devices.");
            return std::nullopt;
        }
        return s;
    }

    std::vector<AudioDeviceDescription> devices() {
        auto c = connect();
        if (!c) return {};
        auto s = snapshot(c);
        // An empty list can mean no server, a failed query or no devices; callers cannot tell
        // these apart from the result.
        return s ? devicesFrom(*s) : std::vector<AudioDeviceDescription>{};
    }
};

PulseAudioHardware::PulseAudioHardware()
    : impl_(std::make_unique<Impl>()) {
    impl_->notifyDeviceListChanged = [this] { notifyDeviceListChanged(); };
}

void PulseAudioHardware::startWatchingDevices() {
    auto opened = PulseConnection::open(connectTimeoutSeconds);
    if (!opened) {
        logMessage("Devices that come and go will not be noticed: " + opened.error());
        return;
    }
    std::shared_ptr<PulseConnection> connection = *opened;
    {
        PulseLock lock(*connection);
        // Set before subscribing, so that no event can arrive while there is no callback to take
        // it.
        pa_context_set_subscribe_callback(connection->context(), deviceEventArrived,
                                          &impl_->notifyDeviceListChanged);
        // Sinks are left out, so an output that comes or goes is noticed only if it also causes a
        // source or server event.
        const auto mask =
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        // The subscription is not waited for. Releasing the operation gives up only this reference
        // and does not cancel the request.
        if (pa_operation* operation = pa_context_subscribe(connection->context(), mask, nullptr, nullptr))
            pa_operation_unref(operation);
    }
    // The pulse lock is already released here. The destructor of Impl takes the mutex first and
    // the pulse lock second, so holding them the other way round could deadlock.
    MutexLock lock(impl_->mutex);
    impl_->events = std::move(connection);
}

PulseAudioHardware::~PulseAudioHardware() = default;

std::vector<AudioDeviceDescription> PulseAudioHardware::devices() {
    return impl_->devices();
}

std::uint32_t PulseAudioHardware::defaultOutputDeviceID() {
    auto c = impl_->connect();
    if (!c) return 0;
    auto s = impl_->snapshot(c);
    if (!s) return 0;
    for (const auto& sink : s->sinks)
        if (sink.name == s->defaultSinkName) return pulse::sinkDeviceID(sink.index);
    return 0;
}

std::uint32_t PulseAudioHardware::defaultInputDeviceID() {
    auto c = impl_->connect();
    if (!c) return 0;
    auto s = impl_->snapshot(c);
    if (!s) return 0;
    for (const auto& source : s->sources)
        if (source.name == s->defaultSourceName) return pulse::sourceDeviceID(source.index);
    return 0;
}

Status PulseAudioHardware::setNominalSampleRate(std::uint32_t deviceID, std::uint32_t rate) {
    // Must come before the mutex is taken, because devices() locks the same mutex inside
    // connect().
    const auto all = devices();
    if (std::none_of(all.begin(), all.end(), [&](const auto& d) { return d.deviceID == deviceID; }))
        return fail("The audio device is not present.");
    MutexLock lock(impl_->mutex);
    impl_->chosenRates[deviceID] = rate;
    return {};
}

Result<std::unique_ptr<AudioOutputStream>>
PulseAudioHardware::openOutputStream(std::uint32_t deviceID, AudioRenderCallback callback) {
    return openOutput(deviceID, std::move(callback), detail::PulseOutputBuffering::Short);
}

Result<std::unique_ptr<AudioOutputStream>>
PulseAudioHardware::openSteadyOutputStream(std::uint32_t deviceID, AudioRenderCallback callback) {
    return openOutput(deviceID, std::move(callback), detail::PulseOutputBuffering::Steady);
}

Result<std::unique_ptr<AudioOutputStream>>
PulseAudioHardware::openOutput(std::uint32_t deviceID, AudioRenderCallback callback,
                               detail::PulseOutputBuffering buffering) {
    auto c = impl_->connect();
    if (!c) return fail("The audio server cannot be reached.");
    std::string sinkName;
    // ID 0 skips the lookup and passes on no sink name. Other IDs must be in a fresh listing,
    // since a device may have gone since the caller last asked.
    if (deviceID != 0) {
        const auto all = devices();
        auto it = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.deviceID == deviceID; });
        // The list holds sources as well as sinks, so finding the ID is not enough; the stream
        // count shows whether the device can play.
        if (it == all.end() || it->outputStreamCount == 0)
            return fail("The audio output device is not present.");
        sinkName = it->persistentUID;
    }
    return detail::openPulseOutputStream(c, sinkName, std::move(callback), buffering);
}

namespace {

// Both capture openers run this before connecting, so an impossible format is refused without a
// trip to the server. The limits are inclusive: 1000 Hz passes and 999 Hz does not.
Status usableCaptureFormat(std::uint32_t channelCount, std::uint32_t sampleRate) {
    if (channelCount == 0 || channelCount > PA_CHANNELS_MAX)
        return fail("The channel count is not supported.");
    if (sampleRate < 1000 || sampleRate > PA_RATE_MAX) return fail("The sample rate is not supported.");
    return {};
}

} // namespace

Result<std::unique_ptr<AudioInputStream>> PulseAudioHardware::openInputStream(std::uint32_t deviceID,
                                                                              std::uint32_t channelCount,
                                                                              std::uint32_t sampleRate,
                                                                              AudioCaptureCallback callback) {
    if (Status usable = usableCaptureFormat(channelCount, sampleRate); !usable) return usable.asFailure();
    auto c = impl_->connect();
    if (!c) return fail("The audio server cannot be reached.");
    const auto all = devices();
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.deviceID == deviceID; });
    // ID 0 is not a shorthand for the default input: each listed ID carries a kind bit, so 0
    // matches nothing and is refused.
    if (it == all.end() || it->inputStreams.empty()) return fail("The audio input device is not present.");
    return detail::openPulseInputStream(c, it->persistentUID, channelCount, sampleRate, std::move(callback));
}

Result<std::unique_ptr<AudioInputStream>>
PulseAudioHardware::openSystemAudioStream(std::uint32_t channelCount, std::uint32_t sampleRate,
                                          AudioCaptureCallback callback) {
    if (Status usable = usableCaptureFormat(channelCount, sampleRate); !usable) return usable.asFailure();
    auto c = impl_->connect();
    if (!c) return fail("The audio server cannot be reached.");
    // The server itself resolves this special name to the monitor of its current default sink, so
    // no device listing is needed here.
    return detail::openPulseInputStream(c, "@DEFAULT_MONITOR@", channelCount, sampleRate,
                                        std::move(callback));
}

} // namespace vtl
