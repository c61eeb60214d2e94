#pragma once
// A shared library loaded at run time, as a host loads its plug-ins: looked up by path, its
// symbols found by name. It stays loaded until the process ends, as hosts keep plug-ins, so the
// library's process-wide state goes with the process. Any thread.

#include "platform/foundation/Result.h"

#include <string>

namespace vtl {

class LoadedLibrary {
public:
    static Result<LoadedLibrary> open(const std::string& path);
    // The named symbol's address, or null.
    void* symbol(const std::string& name) const;

private:
    explicit LoadedLibrary(void* handle)
        : handle_(handle) {}
    void* handle_ = nullptr;
};

} // namespace vtl
