#include "platform/mainloop/StallLog.h"

#include "platform/foundation/DispatchMainLoop.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MonotonicClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace vtl {
namespace {

// Whether an event came from the window system is private to QEvent, and sendEvent clears it.
// The log re-sends every event to time it, so it must put the flag back for the delivery to be
// the one Qt would have made (focus on click and others depend on it). This names the private
// member through an explicit instantiation, which the language exempts from access checks.
struct SpontaneousFlagTag {
    using Member = bool QEvent::*;
    friend Member spontaneousFlagMember(SpontaneousFlagTag);
};
template <class Tag, typename Tag::Member member> struct PrivateMemberAccess {
    friend typename Tag::Member spontaneousFlagMember(Tag) { return member; }
};
template struct PrivateMemberAccess<SpontaneousFlagTag, &QEvent::m_spont>;

struct StallLogState {
    std::FILE* file = nullptr;
    double thresholdSeconds = 0.016;
    double installedAt = 0;
    double installedCpu = 0;
    // The main thread's scheduler statistics, read for the time it waited for a processor.
    int schedstat = -1;
    int depth = 0;
    // The event being re-sent: its next callback lets Qt deliver it.
    QEvent* resending = nullptr;
    bool restoreSpontaneous = false;
    bool postRoutineAdded = false;
};

StallLogState gStallLog;

std::string demangledName(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

// Seconds the main thread has waited, runnable, for a processor (0 where the kernel keeps no
// count): on a busy machine that, not our work, can be most of a stall.
double queuedSeconds() {
    if (gStallLog.schedstat < 0) return 0;
    char text[96] = {};
    const ssize_t got = ::pread(gStallLog.schedstat, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    unsigned long long runningNs = 0, waitingNs = 0;
    if (std::sscanf(text, "%llu %llu", &runningNs, &waitingNs) != 2) return 0;
    return double(waitingNs) * 1e-9;
}

void writeStall(double startSeconds, double endSeconds, double cpuSeconds, double queued, int depth,
                const std::string& source) {
    if (!gStallLog.file) return;
    const double lengthMs = (endSeconds - startSeconds) * 1000.0;
    char cpu[32] = "?";
    if (cpuSeconds >= 0) std::snprintf(cpu, sizeof cpu, "%.1f ms", cpuSeconds * 1000.0);
    std::fprintf(gStallLog.file, "%.3f s: %.1f ms (cpu %s, queued %s) %s%s\n",
                 startSeconds - gStallLog.installedAt, lengthMs, cpu,
                 queued >= 0 ? (std::to_string(int(queued * 1000.0 + 0.5)) + " ms").c_str() : "?",
                 source.c_str(), depth > 0 ? " (inside another)" : "");
    std::fflush(gStallLog.file);
}

void observeMainTask(const std::function<void()>& task, double startSeconds, double endSeconds,
                     double cpuSeconds) {
    if (endSeconds - startSeconds <= gStallLog.thresholdSeconds) return;
    // The queue's tasks run inside one event (or at the end of a loop pass): one level deeper.
    writeStall(startSeconds, endSeconds, cpuSeconds, -1, gStallLog.depth,
               "main task " + demangledName(task.target_type().name()));
}

std::string eventSource(QEvent::Type type, const char* receiverClass, const QString& receiverName) {
    const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    std::string source = "event ";
    source += typeName ? std::string(typeName) : std::to_string(int(type));
    source += " to ";
    source += receiverClass ? receiverClass : "nothing";
    if (!receiverName.isEmpty()) source += " \"" + receiverName.toStdString() + "\"";
    return source;
}

bool notifyCallback(void** data) {
    auto* receiver = static_cast<QObject*>(data[0]);
    auto* event = static_cast<QEvent*>(data[1]);
    auto* result = static_cast<bool*>(data[2]);
    if (!receiver || !event || !isMainThread()) return false;
    if (event == gStallLog.resending) {
        gStallLog.resending = nullptr;
        if (gStallLog.restoreSpontaneous) event->*spontaneousFlagMember(SpontaneousFlagTag{}) = true;
        return false;
    }
    // Read before delivery: the receiver may be gone and the event changed after it. Class names
    // are static, and the name is an implicitly shared copy, so this costs next to nothing.
    const QEvent::Type type = event->type();
    const char* receiverClass = receiver ? receiver->metaObject()->className() : nullptr;
    const QString receiverName = receiver ? receiver->objectName() : QString();
    const double start = monotonicSeconds();
    // The processor time and the wait for a processor are read for outer events alone: each read
    // is a call into the kernel, and a window's resize delivers hundreds of events inside one,
    // whose time the outer one holds.
    const bool outer = gStallLog.depth == 0;
    const double startCpu = outer ? threadCpuSeconds() : 0;
    const double startQueued = outer ? queuedSeconds() : 0;
    gStallLog.resending = event;
    gStallLog.restoreSpontaneous = event->spontaneous();
    ++gStallLog.depth;
    *result = QCoreApplication::sendEvent(receiver, event);
    // Normally taken by the first callback of that send; never left for another event to find.
    gStallLog.resending = nullptr;
    --gStallLog.depth;
    const double end = monotonicSeconds();
    if (end - start > gStallLog.thresholdSeconds)
        writeStall(start, end, outer ? threadCpuSeconds() - startCpu : -1,
                   outer ? queuedSeconds() - startQueued : -1, gStallLog.depth,
                   eventSource(type, receiverClass, receiverName));
    return true;
}

} // namespace

void uninstallStallLog() {
    QInternal::unregisterCallback(QInternal::EventNotifyCallback, notifyCallback);
    MainLoop::setTaskObserver(nullptr);
    if (gStallLog.file) std::fclose(gStallLog.file);
    if (gStallLog.schedstat >= 0) ::close(gStallLog.schedstat);
    gStallLog.schedstat = -1;
    gStallLog.file = nullptr;
    gStallLog.resending = nullptr;
    gStallLog.depth = 0;
}

Status installStallLog(const std::filesystem::path& file, double thresholdSeconds) {
    VTL_ASSERT(isMainThread(), "the stall log is installed on the main thread");
    uninstallStallLog();
    std::FILE* handle = std::fopen(file.c_str(), "a");
    if (!handle) return fail("The stall log " + file.string() + " cannot be opened.");
    gStallLog.file = handle;
    gStallLog.schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    gStallLog.thresholdSeconds = thresholdSeconds;
    gStallLog.installedAt = monotonicSeconds();
    gStallLog.installedCpu = threadCpuSeconds();
    // Several programs (or runs) may append to one file; times count from each one's install.
    std::fprintf(handle, "stall log of process %ld\n", static_cast<long>(QCoreApplication::applicationPid()));
    std::fflush(handle);
    MainLoop::setTaskObserver(observeMainTask);
    QInternal::registerCallback(QInternal::EventNotifyCallback, notifyCallback);
    if (!gStallLog.postRoutineAdded && QCoreApplication::instance()) {
        gStallLog.postRoutineAdded = true;
        qAddPostRoutine([] {
            gStallLog.postRoutineAdded = false;
            uninstallStallLog();
        });
    }
    return {};
}

void markStallLog(std::string_view name) {
    if (!gStallLog.file || !isMainThread()) return;
    std::fprintf(gStallLog.file, "%.3f s: mark %.*s (cpu %.3f s)\n",
                 monotonicSeconds() - gStallLog.installedAt, static_cast<int>(name.size()), name.data(),
                 threadCpuSeconds() - gStallLog.installedCpu);
    std::fflush(gStallLog.file);
}

void installStallLogFromEnvironment() {
    const char* path = std::getenv("VISTREL_STALL_LOG");
    if (!path || !*path) return;
    if (auto status = installStallLog(path); !status) logMessage(status.error());
}

} // namespace vtl
