#pragma once

// Binds a table of entry points from a shared object opened at run time, for libraries a
// run may never need (the window system, the transfer library) and so keeps out of the start.
//
//   SharedLibrary lib;
//   if (!lib.open("libfoo.so.1", &error)) return false;
//   lib.bind("foo_init", &table.init);
//   if (!lib.finish(&error)) return false;   // the object stays open for the process
//
// Failure: open() and finish() answer false with one sentence in `error` ("cannot load F (why)"
// or "cannot load F (it has no NAME)", naming the first entry point missing); a failed
// finish() closes the object, so no slot of the table is to be used then.

#include <string>

namespace ge2d {

class SharedLibrary {
public:
    // Opens `file` (by the loader's search rules), resolving every symbol now.
    bool open(const char* file, std::string* error);
    // Fills `slot` with the entry point `name`, or null; the first one missing is kept.
    template <typename F>
    void bind(const char* name, F* slot) {
        *slot = reinterpret_cast<F>(symbol(name));
        if (!*slot && _missing.empty()) _missing = name;
    }
    // True when every bind found its entry point; else closes the object.
    bool finish(std::string* error);

private:
    void* symbol(const char* name);

    void* _handle = nullptr;
    std::string _file;
    std::string _missing;
};

}  // namespace ge2d
