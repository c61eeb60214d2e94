/*
 * Wraps dlopen and dlsym, turning a failed load into a message with the loader's reason.
 */
#include "platform/plugin/LoadedLibrary.h"

#include <dlfcn.h>

namespace vtl {

Result<LoadedLibrary> LoadedLibrary::open(const std::string& path) {
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        return fail("The library " + path + " cannot be loaded: " + (reason ? reason : "unknown reason") +
                    ".");
    }
    return LoadedLibrary(handle);
}

void* LoadedLibrary::symbol(const std::string& name) const {
    return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

} // namespace vtl
