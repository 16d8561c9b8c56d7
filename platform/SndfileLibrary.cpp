/*
 * Loads the sound file library at run time and hands out a table of its functions. The first call
 * of Get runs Open, which fills the table or records the loader's reason. That one result, failure
 * included, serves the whole process, so a library installed later is not found until a restart.
 * Later calls only copy the error, empty on success, and return the same pointer.
 */
#include "SndfileLibrary.h"

#include <dlfcn.h>

#include <memory>

namespace {

struct Opened
{
    std::unique_ptr<SndfileLibrary> library;
    std::string error;
};

Opened Open()
{
    Opened opened;
    // Never closed: a decoder may be in use on another thread.
    void* handle = dlopen(SndfileLibrary::kName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        opened.error = dlerror();
        return opened;
    }
    auto library = std::make_unique<SndfileLibrary>();
// The return in here leaves Open itself, so a table with a null entry is never handed out.
#define VELLIDOR_SNDFILE_LOOKUP(fn)                                                                \
    library->fn = reinterpret_cast<decltype(&::sf_##fn)>(dlsym(handle, "sf_" #fn));                \
    if (library->fn == nullptr) {                                                                  \
        const char* reason = dlerror();                                                            \
        opened.error = reason != nullptr ? reason : "sf_" #fn " is missing";                       \
        return opened;                                                                             \
    }
    VELLIDOR_SNDFILE_FUNCTIONS(VELLIDOR_SNDFILE_LOOKUP)
#undef VELLIDOR_SNDFILE_LOOKUP
    opened.library = std::move(library);
    return opened;
}

} // namespace

const SndfileLibrary* SndfileLibrary::Get(std::string& error)
{
    // Never destroyed: a read given up on may still be decoding as the
    // program exits.
    static const Opened* const opened = new Opened(Open());
    error = opened->error;
    return opened->library.get();
}
