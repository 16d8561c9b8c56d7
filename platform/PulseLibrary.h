/*
 * Holds a table of function pointers into the PulseAudio client library, built from one list of
 * names. VELLIDOR_PULSE_FUNCTIONS applies the macro it is given to each name, written without its
 * pa_ prefix: the struct uses it to declare one pointer per name and Open uses it to look each one
 * up, so the two cannot fall out of step. A caller gets the table from Open and calls through it,
 * as in library.stream_write(...), where linked code would call pa_stream_write. The headers are
 * here for their declarations; calling a pa_ function directly would need the library at link
 * time.
 */
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

// The client library is opened when the ring first needs it, not linked: the
// loader would otherwise map it and its codecs before the window shows.
#define VELLIDOR_PULSE_FUNCTIONS(X)                                                                \
    X(channel_map_init_extend)                                                                     \
    X(context_connect)                                                                             \
    X(context_disconnect)                                                                          \
    X(context_errno)                                                                               \
    X(context_get_sink_info_by_index)                                                              \
    X(context_get_state)                                                                           \
    X(context_new_with_proplist)                                                                   \
    X(context_set_sink_input_volume)                                                               \
    X(context_set_sink_mute_by_name)                                                               \
    X(context_set_sink_volume_by_name)                                                             \
    X(context_set_state_callback)                                                                  \
    X(context_unref)                                                                               \
    X(mainloop_dispatch)                                                                           \
    X(mainloop_free)                                                                               \
    X(mainloop_get_api)                                                                            \
    X(mainloop_new)                                                                                \
    X(mainloop_poll)                                                                               \
    X(mainloop_prepare)                                                                            \
    X(operation_unref)                                                                             \
    X(proplist_free)                                                                               \
    X(proplist_new)                                                                                \
    X(proplist_sets)                                                                               \
    X(stream_connect_playback)                                                                     \
    X(stream_disconnect)                                                                           \
    X(stream_drain)                                                                                \
    X(stream_flush)                                                                                \
    X(stream_get_device_index)                                                                     \
    X(stream_get_index)                                                                            \
    X(stream_get_state)                                                                            \
    X(stream_new_with_proplist)                                                                    \
    X(stream_set_state_callback)                                                                   \
    X(stream_set_write_callback)                                                                   \
    X(stream_unref)                                                                                \
    X(stream_write)                                                                                \
    X(strerror)                                                                                    \
    X(threaded_mainloop_free)                                                                      \
    X(threaded_mainloop_get_api)                                                                   \
    X(threaded_mainloop_lock)                                                                      \
    X(threaded_mainloop_new)                                                                       \
    X(threaded_mainloop_start)                                                                     \
    X(threaded_mainloop_stop)                                                                      \
    X(threaded_mainloop_unlock)                                                                    \
    X(usec_to_bytes)

// Typed from the library's own declarations, so a call cannot drift from them.
struct PulseLibrary
{
// For strerror this gives a member named strerror of type decltype(&::pa_strerror), set to null.
// The operand of decltype is never evaluated, so naming the function there leaves no symbol for
// the linker to find. A name in the list must be declared by one of the headers above, or this
// does not compile. Adding a name needs no other change, as Open then looks it up too, but it also
// raises what is required: a library that lacks that one function is refused as a whole, and the
// ring reports that it has no library.
#define VELLIDOR_PULSE_MEMBER(name) decltype(&::pa_##name) name = nullptr;
    // The pointers start null, and Open hands out a table only when each of them is set, so its
    // callers need no null check per function. A table made without Open has nothing to call. The
    // pointers do not depend on the table's lifetime: the library stays loaded after the table is
    // destroyed.
    VELLIDOR_PULSE_FUNCTIONS(VELLIDOR_PULSE_MEMBER)
#undef VELLIDOR_PULSE_MEMBER

    // Empty with the loader's reason in error when the library or one of its
    // functions is missing.
    static std::unique_ptr<PulseLibrary> Open(const std::string& name, std::string& error);
};
