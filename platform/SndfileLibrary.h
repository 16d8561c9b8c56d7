#pragma once

#include <sndfile.h>

#include <string>

// The sound file decoder is opened when a chosen sound is first read, not
// linked: the loader would otherwise map it and its codecs at every start,
// for a ring that may never use them.
#define VELLIDOR_SNDFILE_FUNCTIONS(X)                                                              \
    X(close)                                                                                       \
    X(error)                                                                                       \
    X(open_fd)                                                                                     \
    X(readf_short)                                                                                 \
    X(strerror)

// Typed from the library's own declarations, so a call cannot drift from them.
struct SndfileLibrary
{
    static constexpr const char* kName = "libsndfile.so.1";

#define VELLIDOR_SNDFILE_MEMBER(name) decltype(&::sf_##name) name = nullptr;
    VELLIDOR_SNDFILE_FUNCTIONS(VELLIDOR_SNDFILE_MEMBER)
#undef VELLIDOR_SNDFILE_MEMBER

    // Opened once for the process, from any thread; empty with the loader's
    // reason in error when the library or one of its functions is missing.
    static const SndfileLibrary* Get(std::string& error);
};
