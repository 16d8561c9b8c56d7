#include "PulseAudioRing.h"

#include "Product.h"
#include "PulseLibrary.h"
#include "RingSound.h"

#include <QFile>

#include <pulse/timeval.h>

#include <algorithm>
#include <cstdio>

namespace {

// What the server keeps queued: short, so a restart or a stop is heard at once.
constexpr pa_usec_t kQueuedUsec = 100 * PA_USEC_PER_MSEC;
// Desktop mixers list the stream under this name.
constexpr const char* kStreamName = "闹铃";
// Not "event": desktops that silence their alert sounds would silence the alarm too.
constexpr const char* kMediaRole = "alarm";
constexpr const char* kUnreachable = "the sound server cannot be reached";
constexpr const char* kRefused = "the sound server refused the sound";

} // namespace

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
    Session(const PulseLibrary& pa, const WaveClip& clip, Complaint& complaint)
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
    static std::unique_ptr<Session> Start(const PulseLibrary& pa, const WaveClip& clip,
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
        const PulseLibrary& pa = session->pa;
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
        const PulseLibrary& pa = session->pa;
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
        const PulseLibrary& pa = session->pa;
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

    const PulseLibrary& pa;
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
            std::unique_ptr<PulseLibrary> library = PulseLibrary::Open(libraryName_, error);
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

void PulseAudioRing::SetSound(const QString& /*sound*/) {}

void PulseAudioRing::Preview(const QString& /*sound*/) {}

QString PulseAudioRing::Check(const QString& sound)
{
    return ReadRingSound(sound, clipPath_).problem;
}

void PulseAudioRing::SetFailureHandler(std::function<void(const QString& reason)> /*handler*/) {}
