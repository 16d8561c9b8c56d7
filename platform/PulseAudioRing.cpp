#include "PulseAudioRing.h"

#include "Product.h"
#include "PulseLibrary.h"
#include "RingSound.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// What the server keeps queued: short, so a restart or a stop is heard at once.
constexpr pa_usec_t kQueuedUsec = 100 * PA_USEC_PER_MSEC;
// Desktop mixers list the streams under these names.
constexpr const char* kStreamName = "闹铃";
constexpr const char* kPreviewStreamName = "试听铃声";
// Not "event": desktops that silence their alert sounds would silence the alarm too.
constexpr const char* kMediaRole = "alarm";
// A ring that cannot be heard is tried again after the first wait, each wait
// twice the last up to the longest; a server back from a restart is found
// within the longest wait.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{800};

} // namespace

void PulseAudioRing::Reports::SetHandler(std::function<void(const QString& reason)> handler)
{
    const std::lock_guard lock(handlerMutex_);
    handler_ = std::move(handler);
}

void PulseAudioRing::Reports::Tell(const QString& reason)
{
    const std::lock_guard lock(handlerMutex_);
    if (handler_) {
        handler_(reason);
    }
}

void PulseAudioRing::Reports::Failed(Cause cause, const char* detail)
{
    const char* what = cause == Cause::NoLibrary     ? "the sound server cannot be reached"
                       : cause == Cause::NoClip      ? "its sound clip is unreadable"
                       : cause == Cause::Unreachable ? "the sound server cannot be reached"
                                                     : "the sound server refused the sound";
    if (!toldStderr_.exchange(true)) {
        std::fprintf(stderr, "vellidor: the alarm cannot ring, %s: %s\n", what, detail);
        std::fflush(stderr);
    }
    if (!armed_.exchange(false)) {
        return;
    }
    failing_ = true;
    const QString why = QString::fromLocal8Bit(detail);
    switch (cause) {
    case Cause::NoLibrary:
        Tell(QStringLiteral("缺少声音服务器的客户端库（%1）").arg(why));
        break;
    case Cause::NoClip:
        Tell(QStringLiteral("内置铃声无法读取"));
        break;
    case Cause::Unreachable:
        Tell(QStringLiteral("连不上声音服务器（%1）").arg(why));
        break;
    case Cause::Refused:
        Tell(QStringLiteral("声音服务器拒绝播放（%1）").arg(why));
        break;
    }
}

void PulseAudioRing::Reports::Heard()
{
    // The next time the ring cannot play is news again.
    toldStderr_ = false;
    armed_ = true;
    if (failing_.exchange(false)) {
        Tell(QString());
    }
}

// One ring or preview: a connection to the sound server and the stream that
// plays the clip, both driven by their own loop thread. A ring readied ahead
// connects without a stream, which Play opens later. Everything but the
// constructor, Start, Play, Alive and the destructor runs on that thread,
// under its lock.
struct PulseAudioRing::Session
{
    enum class Kind
    {
        Readied, // becomes Ring at Play
        Ring,    // loops the clip
        Preview, // plays it once; never told as a ring
    };

    Session(const PulseLibrary& pa, std::shared_ptr<const WaveClip> clip, Reports& reports,
            Kind kind)
        : pa(pa), clip(std::move(clip)), format(StreamFormat(*this->clip)), reports(reports),
          kind(kind)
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
    static std::unique_ptr<Session>
    Start(const PulseLibrary& pa, std::shared_ptr<const WaveClip> clip, Reports& reports, Kind kind)
    {
        auto session = std::make_unique<Session>(pa, std::move(clip), reports, kind);
        session->loop = pa.threaded_mainloop_new();
        if (session->loop == nullptr) {
            session->Fail(Cause::Unreachable, pa.strerror(PA_ERR_INTERNAL));
            return session;
        }
        if (!session->Connect()) {
            return session;
        }
        if (pa.threaded_mainloop_start(session->loop) < 0) {
            session->Fail(Cause::Unreachable, pa.strerror(PA_ERR_INTERNAL));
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
            Fail(Cause::Unreachable, pa.strerror(PA_ERR_INTERNAL));
            return false;
        }
        pa.context_set_state_callback(context, &Session::OnContextState, this);
        // Starting a sound server of our own would race the desktop's.
        if (pa.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Fail(Cause::Unreachable, pa.strerror(pa.context_errno(context)));
            return false;
        }
        return true;
    }

    void CloseStream()
    {
        if (stream != nullptr) {
            pa.stream_set_state_callback(stream, nullptr, nullptr);
            pa.stream_set_write_callback(stream, nullptr, nullptr);
            pa.stream_disconnect(stream);
            pa.stream_unref(stream);
            stream = nullptr;
        }
    }

    void Disconnect()
    {
        CloseStream();
        if (context != nullptr) {
            pa.context_set_state_callback(context, nullptr, nullptr);
            // The server drops the stream as soon as the connection closes.
            pa.context_disconnect(context);
            pa.context_unref(context);
            context = nullptr;
        }
    }

    // Rings the clip from its beginning; false when this session is dead or
    // a preview, and a new one must connect.
    bool Play()
    {
        if (loop == nullptr) {
            return false;
        }
        pa.threaded_mainloop_lock(loop);
        const bool alive = !failed && context != nullptr && kind != Kind::Preview;
        if (alive) {
            position = 0;
            if (kind == Kind::Readied) {
                kind = Kind::Ring;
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

    void Fail(Cause cause, const char* reason)
    {
        failed = true;
        // A connection readied for a ring that has not come is only made again
        // by that ring, which tells if it too fails.
        if (kind == Kind::Ring) {
            reports.Failed(cause, reason);
        }
    }

    static void OnContextState(pa_context* context, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const PulseLibrary& pa = session->pa;
        switch (pa.context_get_state(context)) {
        case PA_CONTEXT_READY:
            if (session->kind != Kind::Readied) {
                session->OpenStream();
            }
            break;
        case PA_CONTEXT_FAILED:
            // A connection readied ahead may have been lost just as its ring
            // began (the server restarted): the ring connects again at once.
            if (session->kind == Kind::Ring && !session->reconnected) {
                session->reconnected = true;
                if (!session->Connect()) {
                    return;
                }
                break;
            }
            session->Fail(Cause::Unreachable, pa.strerror(pa.context_errno(context)));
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
        stream = pa.stream_new_with_proplist(
            context, kind == Kind::Preview ? kPreviewStreamName : kStreamName, &format, &map,
            properties);
        pa.proplist_free(properties);
        if (stream == nullptr) {
            Fail(Cause::Refused, pa.strerror(pa.context_errno(context)));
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
            Fail(Cause::Refused, pa.strerror(pa.context_errno(context)));
        }
    }

    static void OnStreamState(pa_stream* stream, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const PulseLibrary& pa = session->pa;
        switch (pa.stream_get_state(stream)) {
        case PA_STREAM_READY:
            if (session->kind == Kind::Ring) {
                session->reports.Heard();
            }
            break;
        case PA_STREAM_FAILED:
            session->Fail(Cause::Refused, pa.strerror(pa.context_errno(session->context)));
            break;
        default:
            break;
        }
    }

    static void OnWritable(pa_stream* stream, size_t bytes, void* userdata)
    {
        auto* session = static_cast<Session*>(userdata);
        const PulseLibrary& pa = session->pa;
        const QByteArray& pcm = session->clip->pcm;
        bytes -= bytes % FrameSize(session->format);
        while (bytes > 0 && !session->ended) {
            const size_t chunk = std::min(bytes, size_t(pcm.size()) - session->position);
            if (pa.stream_write(stream, pcm.constData() + session->position, chunk, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0) {
                session->Fail(Cause::Refused, pa.strerror(pa.context_errno(session->context)));
                return;
            }
            session->position = (session->position + chunk) % size_t(pcm.size());
            bytes -= chunk;
            if (session->position == 0 && session->kind == Kind::Preview) {
                // Played once: the stream goes once the server has played it all.
                session->ended = true;
                if (pa_operation* drain = pa.stream_drain(stream, &Session::OnDrained, session)) {
                    pa.operation_unref(drain);
                }
            }
        }
    }

    static void OnDrained(pa_stream* /*stream*/, int /*success*/, void* userdata)
    {
        static_cast<Session*>(userdata)->CloseStream();
    }

    const PulseLibrary& pa;
    const std::shared_ptr<const WaveClip> clip;
    const pa_sample_spec format;
    Reports& reports;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Under the loop's lock once the loop runs.
    Kind kind;
    size_t position = 0;
    bool failed = false;
    bool reconnected = false;
    // A preview that has written its clip to the end.
    bool ended = false;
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
    // none to make without the library.
    if (prepareWanted_ || (loaded_ && (!library_ || session_))) {
        return;
    }
    prepareWanted_ = true;
    Wake();
}

void PulseAudioRing::PlayRing()
{
    const std::lock_guard lock(mutex_);
    playWanted_ = true;
    ringing_ = true;
    Wake();
}

void PulseAudioRing::StopRing()
{
    const std::lock_guard lock(mutex_);
    // A ring asked for and not yet started is dropped with the one that plays.
    playWanted_ = false;
    ringing_ = false;
    previewWanted_.reset();
    ++stops_;
    session_.reset();
    // The next ring reads its sound afresh: the file may have changed.
    ringClip_.reset();
    ringClipSound_.clear();
}

void PulseAudioRing::SetSound(const QString& sound)
{
    const std::lock_guard lock(mutex_);
    sound_ = sound;
}

void PulseAudioRing::Preview(const QString& sound)
{
    const std::lock_guard lock(mutex_);
    previewWanted_ = sound;
    Wake();
}

QString PulseAudioRing::Check(const QString& sound)
{
    return ReadRingSound(sound, clipPath_).problem;
}

void PulseAudioRing::SetFailureHandler(std::function<void(const QString& reason)> handler)
{
    reports_.SetHandler(std::move(handler));
}

void PulseAudioRing::Run()
{
    using Kind = Session::Kind;
    std::unique_lock lock(mutex_);
    auto retryIn = kFirstRetry;
    for (;;) {
        const auto asked = [this] {
            return quit_ || playWanted_ || prepareWanted_ || previewWanted_.has_value();
        };
        // A ring that is wanted is looked after while it lasts: tried again
        // when it has lost its server, with a wait that grows.
        bool retry = false;
        if (ringing_ && library_ && ringClip_) {
            const bool alive = session_ && session_->Alive();
            if (alive) {
                retryIn = kFirstRetry;
            }
            if (!wake_.wait_for(lock, alive ? kLongestRetry : retryIn, asked)) {
                if (!ringing_ || (session_ && session_->Alive())) {
                    continue;
                }
                retry = true;
                retryIn = std::min(retryIn * 2, kLongestRetry);
            }
        } else {
            wake_.wait(lock, asked);
        }
        if (quit_) {
            return;
        }
        if (!loaded_) {
            // Without the lock: a stop must not wait for the disk.
            lock.unlock();
            std::string error;
            std::unique_ptr<PulseLibrary> library = PulseLibrary::Open(libraryName_, error);
            RingSound builtin = ReadRingSound(QString(), clipPath_);
            lock.lock();
            library_ = std::move(library);
            loadError_ = std::move(error);
            builtin_ = std::move(builtin.clip);
            loaded_ = true;
            if (!library_) {
                reports_.Failed(Cause::NoLibrary, loadError_.c_str());
            }
            continue;
        }

        const bool play = playWanted_ || retry;
        if (library_ && (play || prepareWanted_) && (!ringClip_ || ringClipSound_ != sound_)) {
            const QString sound = sound_;
            if (sound.isEmpty()) {
                ringClip_ = builtin_;
            } else {
                const std::uint64_t stops = stops_;
                lock.unlock();
                RingSound read = ReadRingSound(sound, clipPath_);
                lock.lock();
                if (stops != stops_ || sound != sound_) {
                    continue;
                }
                if (!read.clip) {
                    // The alarm matters more than its sound.
                    std::fprintf(stderr,
                                 "vellidor: the ring's sound %s cannot be played, the built-in "
                                 "ring sounds instead: %s\n",
                                 qPrintable(sound), qPrintable(read.problem));
                    std::fflush(stderr);
                }
                ringClip_ = read.clip ? std::move(read.clip) : builtin_;
            }
            ringClipSound_ = sound;
        }

        const bool prepare = prepareWanted_;
        if (playWanted_) {
            reports_.Asked();
        }
        playWanted_ = false;
        prepareWanted_ = false;
        if (!library_) {
            // Not on this machine; no later ring will find it either.
            if (play) {
                reports_.Failed(Cause::NoLibrary, loadError_.c_str());
            }
        } else if (play && !ringClip_) {
            reports_.Failed(Cause::NoClip, qPrintable(clipPath_));
        } else if (play) {
            if (!session_ || session_->clip != ringClip_ || !session_->Play()) {
                session_.reset();
                session_ = Session::Start(*library_, ringClip_, reports_, Kind::Ring);
            }
        } else if (prepare && !ringing_ && ringClip_ &&
                   (!session_ || !session_->Alive() || session_->clip != ringClip_)) {
            session_.reset();
            session_ = Session::Start(*library_, ringClip_, reports_, Kind::Readied);
        }

        if (previewWanted_ && library_ && !ringing_) {
            const QString sound = *previewWanted_;
            previewWanted_.reset();
            const std::uint64_t stops = stops_;
            lock.unlock();
            RingSound read = ReadRingSound(sound, clipPath_);
            lock.lock();
            // An alarm comes before a preview.
            if (stops != stops_ || ringing_ || previewWanted_) {
                continue;
            }
            if (!read.clip) {
                std::fprintf(stderr, "vellidor: the sound %s cannot be played: %s\n",
                             qPrintable(sound), qPrintable(read.problem));
                std::fflush(stderr);
                continue;
            }
            session_.reset();
            session_ = Session::Start(*library_, std::move(read.clip), reports_, Kind::Preview);
        }
        previewWanted_.reset();
    }
}
