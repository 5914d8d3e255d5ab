/*
 * Opens a shared object and looks up names through its handle; finish() turns the first missing
 * name into the error and drops the handle again.
 */
#include "core/util/SharedLibrary.h"

#include <dlfcn.h>

namespace ge2d {

bool SharedLibrary::open(const char* file, std::string* error) {
    _file = file;
    _missing.clear();
    _handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!_handle) {
        const char* why = dlerror();
        *error = "cannot load " + _file + " (" + (why ? why : "unknown reason") + ")";
        return false;
    }
    return true;
}

void* SharedLibrary::symbol(const char* name) {
    return _handle ? dlsym(_handle, name) : nullptr;
}

bool SharedLibrary::finish(std::string* error) {
    // The error text is left alone here, so the reason open() gave survives.
    if (!_handle) return false;
    if (_missing.empty()) return true;
    *error = "cannot load " + _file + " (it has no " + _missing + ")";
    dlclose(_handle);
    _handle = nullptr;
    return false;
}

}  // namespace ge2d
