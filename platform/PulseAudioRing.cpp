#include "PulseAudioRing.h"

#include "Product.h"

#include <QFile>
#include <QtEndian>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>

// The client library is opened when the ring first needs it, not linked: the
// loader would otherwise map it and its codecs before the window shows.
#define VELLIDOR_PULSE_FUNCTIONS(X)                                                                \
    X(channel_map_init_extend)                                                                     \
    X(context_connect)                                                                             \
    X(context_disconnect)                                                                          \
    X(context_errno)                                                                               \
    X(context_get_state)                                                                           \
    X(context_new_with_proplist)                                                                   \
    X(context_set_state_callback)                                                                  \
    X(context_unref)                                                                               \
    X(operation_unref)                                                                             \
    X(proplist_free)                                                                               \
    X(proplist_new)                                                                                \
    X(proplist_sets)                                                                               \
    X(stream_connect_playback)                                                                     \
    X(stream_disconnect)                                                                           \
    X(stream_flush)                                                                                \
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
struct PulseAudioRing::Library
{
#define VELLIDOR_PULSE_MEMBER(name) decltype(&::pa_##name) name = nullptr;
    VELLIDOR_PULSE_FUNCTIONS(VELLIDOR_PULSE_MEMBER)
#undef VELLIDOR_PULSE_MEMBER

    // Empty with the loader's reason in error when the library or one of its
    // functions is missing.
    static std::unique_ptr<Library> Open(const std::string& name, std::string& error)
    {
        // Never closed: the library keeps thread-local state and handlers
        // that must outlive every connection.
        void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = dlerror();
            return nullptr;
        }
        auto library = std::make_unique<Library>();
        bool complete = true;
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
};

namespace {

constexpr quint16 kFormatPcm = 0x0001;
constexpr quint16 kFormatExtensible = 0xFFFE;
// What the server keeps queued: short, so a restart or a stop is heard at once.
constexpr pa_usec_t kQueuedUsec = 100 * PA_USEC_PER_MSEC;
// Desktop mixers list the stream under this name.
constexpr const char* kStreamName = "闹铃";
// Not "event": desktops that silence their alert sounds would silence the alarm too.
constexpr const char* kMediaRole = "alarm";
constexpr const char* kUnreachable = "the sound server cannot be reached";
constexpr const char* kRefused = "the sound server refused the sound";

pa_sample_format_t SampleFormat(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return PA_SAMPLE_INVALID;
    }
}

// As the library counts them, without the library: the clip is read before
// it is loaded.
size_t FrameSize(const pa_sample_spec& format)
{
    const size_t bytes = format.format == PA_SAMPLE_U8      ? 1
                         : format.format == PA_SAMPLE_S16LE ? 2
                         : format.format == PA_SAMPLE_S24LE ? 3
                         : format.format == PA_SAMPLE_S32LE ? 4
                                                            : 0;
    return bytes * format.channels;
}

bool Playable(const pa_sample_spec& format)
{
    return format.format != PA_SAMPLE_INVALID && format.rate > 0 && format.rate <= PA_RATE_MAX &&
           format.channels > 0 && format.channels <= PA_CHANNELS_MAX;
}

pa_sample_spec StreamFormat(const WaveClip& clip)
{
    pa_sample_spec format{};
    format.format = SampleFormat(clip.bitsPerSample);
    format.rate = static_cast<uint32_t>(clip.rate);
    format.channels = static_cast<uint8_t>(clip.channels);
    return format;
}

} // namespace

std::optional<WaveClip> ReadWaveClip(QByteArrayView file)
{
    const auto u16 = [file](qsizetype at) {
        return qFromLittleEndian<quint16>(file.data() + at);
    };
    const auto u32 = [file](qsizetype at) {
        return qFromLittleEndian<quint32>(file.data() + at);
    };
    if (file.size() < 12 || file.first(4) != "RIFF" || file.sliced(8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::optional<WaveClip> clip;
    std::optional<QByteArrayView> data;
    for (qsizetype at = 12; at + 8 <= file.size() && !(clip && data);) {
        const QByteArrayView id = file.sliced(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // A clip cut short (or written to a pipe, without its size) plays what it has.
        const qsizetype present = std::min(size, file.size() - body);
        if (id == "fmt ") {
            if (present < 16) {
                return std::nullopt;
            }
            const quint16 tag = u16(body);
            const bool pcm = tag == kFormatPcm ||
                             (tag == kFormatExtensible && present >= 40 && u16(body + 24) == 1);
            if (!pcm) {
                return std::nullopt;
            }
            clip.emplace();
            clip->channels = u16(body + 2);
            clip->rate = static_cast<int>(std::min<quint32>(u32(body + 4), 0x7fffffff));
            clip->bitsPerSample = u16(body + 14);
            const pa_sample_spec format = StreamFormat(*clip);
            if (clip->channels > int(PA_CHANNELS_MAX) || !Playable(format) ||
                u16(body + 12) != FrameSize(format)) {
                return std::nullopt;
            }
        } else if (id == "data") {
            data = file.sliced(body, present);
        }
        // Chunks start on even offsets.
        at = body + size + (size & 1);
    }
    if (!clip || !data) {
        return std::nullopt;
    }
    const pa_sample_spec format = StreamFormat(*clip);
    const qsizetype frames = data->size() / qsizetype(FrameSize(format));
    if (frames == 0) {
        return std::nullopt;
    }
    clip->pcm = data->first(frames * qsizetype(FrameSize(format))).toByteArray();
    return clip;
}

void PulseAudioRing::Complaint::Tell(const char* what, const char* reason)
{
    if (!told.exchange(true)) {
        std::fprintf(stderr, "vellidor: the alarm cannot ring, %s: %s\n", what, reason);
        std::fflush(stderr);
    }
}

// One ring: a connection to the sound server and the stream that loops the
// clip, both driven by their own loop thread. A ring readied ahead connects
// without a stream, which Play opens later. Everything but the constructor,
// Start, Play and the destructor runs on that thread, under its lock.
struct PulseAudioRing::Session
{
    Session(const Library& pa, const WaveClip& clip, Complaint& complaint)
        : pa(pa), clip(clip), format(StreamFormat(clip)), complaint(complaint)
    {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    ~Session()
    {
        if (loop == nullptr) {
            return;
        }
        // Joins the loop thread; from here on nothing else touches the connection.
        pa.threaded_mainloop_stop(loop);
        Disconnect();
        pa.threaded_mainloop_free(loop);
    }

    // Connecting goes on in the loop thread; a session that failed at once
    // comes back failed. Playing, it opens its stream as soon as it is connected.
    static std::unique_ptr<Session> Start(const Library& pa, const WaveClip& clip,
                                          Complaint& complaint, bool play)
    {
        auto session = std::make_unique<Session>(pa, clip, complaint);
        session->playing = play;
        session->loop = pa.threaded_mainloop_new();
        if (session->loop == nullptr) {
            session->Fail(kUnreachable, pa.strerror(PA_ERR_INTERNAL));
            return session;
        }
        if (!session->Connect()) {
            return session;
        }
        if (pa.threaded_mainloop_start(session->loop) < 0) {
            session->Fail(kUnreachable, pa.strerror(PA_ERR_INTERNAL));
        }
        return session;
    }

    // A new connection in place of any old one; false when it failed at once.
    bool Connect()
    {
        Disconnect();
        pa_proplist* properties = pa.proplist_new();
        pa.proplist_sets(properties, PA_PROP_APPLICATION_NAME, Product::kName);
        pa.proplist_sets(properties, PA_PROP_APPLICATION_ID, Product::kId);
        pa.proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, Product::kId);
        context = pa.context_new_with_proplist(pa.threaded_mainloop_get_api(loop), Product::kName,
                                               properties);
        pa.proplist_free(properties);
        if (context == nullptr) {
            Fail(kUnreachable, pa.strerror(PA_ERR_INTERNAL));
            return false;
        }
        pa.context_set_state_callback(context, &Session::OnContextState, this);
        // Starting a sound server of our own would race the desktop's.
        if (pa.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Fail(kUnreachable, pa.strerror(pa.context_errno(context)));
            return false;
        }
        return true;
    }

    void Disconnect()
    {
        if (stream != nullptr) {
            pa.stream_set_state_callback(stream, nullptr, nullptr);
            pa.stream_set_write_callback(stream, nullptr, nullptr);
            pa.stream_disconnect(stream);
            pa.stream_unref(stream);
            stream = nullptr;
        }
        if (context != nullptr) {
            pa.context_set_state_callback(context, nullptr, nullptr);
            // The server drops the stream as soon as the connection closes.
            pa.context_disconnect(context);
            pa.context_unref(context);
            context = nullptr;
        }
    }

    // Plays the clip from its beginning; false when this session is dead and
    // a new one must connect.
    bool Play()
    {
        if (loop == nullptr) {
            return false;
        }
        pa.threaded_mainloop_lock(loop);
        const bool alive = !failed && context != nullptr;
        if (alive) {
            position = 0;
            if (!playing) {
                playing = true;
                if (pa.context_get_state(context) == PA_CONTEXT_READY) {
                    OpenStream();
                }
            } else if (stream != nullptr && pa.stream_get_state(stream) == PA_STREAM_READY) {
                // Drops what is queued; the server asks for the clip's start next.
                if (pa_operation* flush = pa.stream_flush(stream, nullptr, nullptr)) {
                    pa.operation_unref(flush);
                }
            }
        }
        pa.threaded_mainloop_unlock(loop);
        return alive;
    }

    bool Alive()
    {
        if (loop == nullptr) {
            return false;
        }
        pa.threaded_mainloop_lock(loop);
        const bool alive = !failed && context != nullptr;
        pa.threaded_mainloop_unlock(loop);
        return alive;
    }

    void Fail(const char* what, const char* reason)
    {
        failed = true;
        // A connection readied for a ring that has not come is only made again
        // by that ring, which tells if it too fails.
        if (playing) {
            complaint.Tell(what, reason);
        }
    }

    static void OnContextState(pa_context* context, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const Library& pa = session->pa;
        switch (pa.context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (session->playing) {
                session->OpenStream();
            }
            break;
        case PA_CONTEXT_FAILED:
            // A connection readied ahead may have been lost just as its ring
            // began (the server restarted): the ring connects again, once.
            if (session->playing && !session->reconnected) {
                session->reconnected = true;
                if (!session->Connect()) {
                    return;
                }
                break;
            }
            session->Fail(kUnreachable, pa.strerror(pa.context_errno(context)));
            break;
        default:
            break;
        }
    }

    void OpenStream()
    {
        pa_proplist* properties = pa.proplist_new();
        pa.proplist_sets(properties, PA_PROP_MEDIA_ROLE, kMediaRole);
        pa_channel_map map;
        pa.channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
        stream = pa.stream_new_with_proplist(context, kStreamName, &format, &map, properties);
        pa.proplist_free(properties);
        if (stream == nullptr) {
            Fail(kRefused, pa.strerror(pa.context_errno(context)));
            return;
        }
        pa.stream_set_state_callback(stream, &Session::OnStreamState, this);
        pa.stream_set_write_callback(stream, &Session::OnWritable, this);
        pa_buffer_attr buffer;
        buffer.maxlength = static_cast<uint32_t>(-1);
        buffer.tlength = static_cast<uint32_t>(pa.usec_to_bytes(kQueuedUsec, &format));
        buffer.prebuf = static_cast<uint32_t>(-1);
        buffer.minreq = static_cast<uint32_t>(-1);
        buffer.fragsize = static_cast<uint32_t>(-1);
        if (pa.stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0) {
            Fail(kRefused, pa.strerror(pa.context_errno(context)));
        }
    }

    static void OnStreamState(pa_stream* stream, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const Library& pa = session->pa;
        switch (pa.stream_get_state(stream)) {
        case PA_STREAM_READY:
            // The next time the ring cannot play is news again.
            session->complaint.told = false;
            break;
        case PA_STREAM_FAILED:
            session->Fail(kRefused, pa.strerror(pa.context_errno(session->context)));
            break;
        default:
            break;
        }
    }

    static void OnWritable(pa_stream* stream, size_t bytes, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const Library& pa = session->pa;
        const QByteArray& pcm = session->clip.pcm;
        bytes -= bytes % FrameSize(session->format);
        while (bytes > 0) {
            const size_t chunk = std::min(bytes, size_t(pcm.size()) - session->position);
            if (pa.stream_write(stream, pcm.constData() + session->position, chunk, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                session->Fail(kRefused, pa.strerror(pa.context_errno(session->context)));
                return;
            }
            session->position = (session->position + chunk) % size_t(pcm.size());
            bytes -= chunk;
        }
    }

    const Library& pa;
    const WaveClip& clip;
    const pa_sample_spec format;
    Complaint& complaint;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Under the loop's lock once the loop runs.
    size_t position = 0;
    bool failed = false;
    // Whether the stream is wanted; a readied session waits for Play.
    bool playing = false;
    bool reconnected = false;
};

PulseAudioRing::PulseAudioRing(QString clipPath, std::string library)
    : clipPath_(std::move(clipPath)), libraryName_(std::move(library))
{}

PulseAudioRing::~PulseAudioRing()
{
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        session_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PulseAudioRing::Wake()
{
    if (!thread_.joinable()) {
        thread_ = std::thread(&PulseAudioRing::Run, this);
    }
    wake_.notify_one();
}

void PulseAudioRing::PrepareRing()
{
    const std::lock_guard lock(mutex_);
    // Once loaded, readying means a connection waiting for the ring; there is
    // none to make without the library or the clip.
    if (prepareWanted_ || (loaded_ && (!library_ || !clip_ || session_))) {
        return;
    }
    prepareWanted_ = true;
    Wake();
}

void PulseAudioRing::PlayRing()
{
    const std::lock_guard lock(mutex_);
    playWanted_ = true;
    Wake();
}

void PulseAudioRing::StopRing()
{
    const std::lock_guard lock(mutex_);
    // A ring asked for and not yet started is dropped with the one that plays.
    playWanted_ = false;
    session_.reset();
}

void PulseAudioRing::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || playWanted_ || prepareWanted_; });
        if (quit_) {
            return;
        }
        if (!loaded_) {
            // Without the lock: a stop must not wait for the disk.
            lock.unlock();
            std::string error;
            std::unique_ptr<Library> library = Library::Open(libraryName_, error);
            std::optional<WaveClip> clip;
            QFile file(clipPath_);
            if (file.open(QIODevice::ReadOnly)) {
                clip = ReadWaveClip(file.readAll());
            }
            lock.lock();
            library_ = std::move(library);
            loadError_ = std::move(error);
            clip_ = std::move(clip);
            loaded_ = true;
            if (!library_) {
                complaint_.Tell(kUnreachable, loadError_.c_str());
            }
            continue;
        }
        const bool play = playWanted_;
        playWanted_ = false;
        prepareWanted_ = false;
        if (!clip_) {
            if (play) {
                complaint_.Tell("its sound clip is unreadable", qPrintable(clipPath_));
            }
        } else if (!library_) {
            // Not on this machine; no later ring will find it either.
            complaint_.Tell(kUnreachable, loadError_.c_str());
        } else if (play) {
            if (!session_ || !session_->Play()) {
                session_.reset();
                session_ = Session::Start(*library_, *clip_, complaint_, true);
            }
        } else if (!session_ || !session_->Alive()) {
            session_.reset();
            session_ = Session::Start(*library_, *clip_, complaint_, false);
        }
    }
}
