/*
 * Opens the sound library at run time and fills a table with its functions, all or nothing: the
 * first lookup that fails decides, and the caller gets null with the reason.
 */
#include "PulseLibrary.h"

#include <dlfcn.h>

std::unique_ptr<PulseLibrary> PulseLibrary::Open(const std::string& name, std::string& error)
{
    // Never closed: the library keeps thread-local state and handlers
    // that must outlive every connection.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Copied at once: the loader's text lasts only until a later dl call.
        error = dlerror();
        return nullptr;
    }
    auto library = std::make_unique<PulseLibrary>();
    bool complete = true;
// For stream_write this looks up "pa_stream_write" and casts it to that function's declared type.
// Once complete is false the later lookups are skipped, so error keeps the first reason.
#define VELLIDOR_PULSE_LOOKUP(fn)                                                                  \
    if (complete) {                                                                                \
        library->fn = reinterpret_cast<decltype(&::pa_##fn)>(dlsym(handle, "pa_" #fn));            \
        if (library->fn == nullptr) {                                                              \
            const char* reason = dlerror();                                                        \
            error = reason != nullptr ? reason : "pa_" #fn " is missing";                          \
            complete = false;                                                                      \
        }                                                                                          \
    }
    VELLIDOR_PULSE_FUNCTIONS(VELLIDOR_PULSE_LOOKUP)
#undef VELLIDOR_PULSE_LOOKUP
    return complete ? std::move(library) : nullptr;
}
