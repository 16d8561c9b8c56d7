#include "PulseRingSession.h"

#include "Product.h"

#include <pulse/timeval.h>

#include <algorithm>

namespace {

// What the server keeps queued: short, so a restart or a stop is heard at once.
constexpr pa_usec_t kQueuedUsec = 100 * PA_USEC_PER_MSEC;
// Desktop mixers list the streams under these names.
constexpr const char* kStreamName = "闹铃";
constexpr const char* kPreviewStreamName = "试听铃声";
// Not "event": desktops that silence their alert sounds would silence the alarm too.
constexpr const char* kMediaRole = "alarm";

} // namespace

PulseRingSession::PulseRingSession(const PulseLibrary& pa, std::shared_ptr<const WaveClip> clip,
                                   RingReports& reports, OutputCare& care, Kind kind,
                                   const RingLoudness& loudness)
    : pa_(pa), clip_(std::move(clip)), format_(StreamFormat(*clip_)), reports_(reports),
      kind_(kind), loudness_(loudness), output_(pa, care)
{
    // A preview is heard as the ring will be once it has faded in.
    if (kind_ == Kind::Preview) {
        loudness_.fadeIn = false;
    }
}

PulseRingSession::~PulseRingSession()
{
    End();
}

std::optional<RaisedOutput> PulseRingSession::End()
{
    if (loop_ != nullptr) {
        // Joins the loop thread; from here on nothing else touches the connection.
        pa_.threaded_mainloop_stop(loop_);
        Disconnect();
        pa_.threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    return output_.Take();
}

std::unique_ptr<PulseRingSession> PulseRingSession::Start(const PulseLibrary& pa,
                                                          std::shared_ptr<const WaveClip> clip,
                                                          RingReports& reports, OutputCare& care,
                                                          Kind kind, const RingLoudness& loudness,
                                                          std::optional<RaisedOutput> raised)
{
    std::unique_ptr<PulseRingSession> session(
        new PulseRingSession(pa, std::move(clip), reports, care, kind, loudness));
    session->output_.Keep(std::move(raised));
    session->loop_ = pa.threaded_mainloop_new();
    if (session->loop_ == nullptr) {
        session->Fail(RingFailure::Unreachable, pa.strerror(PA_ERR_INTERNAL));
        return session;
    }
    if (!session->Connect()) {
        return session;
    }
    if (pa.threaded_mainloop_start(session->loop_) < 0) {
        session->Fail(RingFailure::Unreachable, pa.strerror(PA_ERR_INTERNAL));
    }
    return session;
}

bool PulseRingSession::Connect()
{
    Disconnect();
    pa_proplist* properties = pa_.proplist_new();
    pa_.proplist_sets(properties, PA_PROP_APPLICATION_NAME, Product::kName);
    pa_.proplist_sets(properties, PA_PROP_APPLICATION_ID, Product::kId);
    pa_.proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, Product::kId);
    context_ = pa_.context_new_with_proplist(pa_.threaded_mainloop_get_api(loop_), Product::kName,
                                             properties);
    pa_.proplist_free(properties);
    if (context_ == nullptr) {
        Fail(RingFailure::Unreachable, pa_.strerror(PA_ERR_INTERNAL));
        return false;
    }
    pa_.context_set_state_callback(context_, &PulseRingSession::OnContextState, this);
    // Starting a sound server of our own would race the desktop's.
    if (pa_.context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Fail(RingFailure::Unreachable, pa_.strerror(pa_.context_errno(context_)));
        return false;
    }
    return true;
}

void PulseRingSession::CloseStream()
{
    if (stream_ != nullptr) {
        pa_.stream_set_state_callback(stream_, nullptr, nullptr);
        pa_.stream_set_write_callback(stream_, nullptr, nullptr);
        pa_.stream_disconnect(stream_);
        pa_.stream_unref(stream_);
        stream_ = nullptr;
    }
}

void PulseRingSession::Disconnect()
{
    CloseStream();
    if (context_ != nullptr) {
        pa_.context_set_state_callback(context_, nullptr, nullptr);
        // The server drops the stream as soon as the connection closes.
        pa_.context_disconnect(context_);
        pa_.context_unref(context_);
        context_ = nullptr;
    }
}

bool PulseRingSession::Play(const RingLoudness& loudness)
{
    if (loop_ == nullptr) {
        return false;
    }
    pa_.threaded_mainloop_lock(loop_);
    const bool alive = !failed_ && context_ != nullptr && kind_ != Kind::Preview;
    if (alive) {
        position_ = 0;
        if (kind_ == Kind::Readied) {
            kind_ = Kind::Ring;
            loudness_ = loudness;
            if (pa_.context_get_state(context_) == PA_CONTEXT_READY) {
                OpenStream();
            }
        } else if (stream_ != nullptr && pa_.stream_get_state(stream_) == PA_STREAM_READY) {
            // Drops what is queued; the server asks for the clip's start next.
            if (pa_operation* flush = pa_.stream_flush(stream_, nullptr, nullptr)) {
                pa_.operation_unref(flush);
            }
        }
    }
    pa_.threaded_mainloop_unlock(loop_);
    return alive;
}

bool PulseRingSession::Alive()
{
    if (loop_ == nullptr) {
        return false;
    }
    pa_.threaded_mainloop_lock(loop_);
    const bool alive = !failed_ && context_ != nullptr;
    pa_.threaded_mainloop_unlock(loop_);
    return alive;
}

std::uint64_t PulseRingSession::Taken()
{
    if (loop_ == nullptr) {
        return 0;
    }
    pa_.threaded_mainloop_lock(loop_);
    const std::uint64_t taken = written_;
    pa_.threaded_mainloop_unlock(loop_);
    return taken;
}

void PulseRingSession::Fail(RingFailure cause, const char* reason)
{
    failed_ = true;
    // A connection readied for a ring that has not come is only made again
    // by that ring, which tells if it too fails.
    if (kind_ == Kind::Ring) {
        reports_.Failed(cause, reason);
    }
}

void PulseRingSession::OnContextState(pa_context* context, void* userdata)
{
    auto* session = static_cast<PulseRingSession*>(userdata);
    const PulseLibrary& pa = session->pa_;
    switch (pa.context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (session->kind_ != Kind::Readied) {
            session->OpenStream();
        }
        break;
    case PA_CONTEXT_FAILED:
        // A connection readied ahead may have been lost just as its ring
        // began (the server restarted): the ring connects again at once.
        if (session->kind_ == Kind::Ring && !session->reconnected_) {
            session->reconnected_ = true;
            if (!session->Connect()) {
                return;
            }
            break;
        }
        session->Fail(RingFailure::Unreachable, pa.strerror(pa.context_errno(context)));
        break;
    default:
        break;
    }
}

void PulseRingSession::OpenStream()
{
    pa_proplist* properties = pa_.proplist_new();
    pa_.proplist_sets(properties, PA_PROP_MEDIA_ROLE, kMediaRole);
    pa_channel_map map;
    pa_.channel_map_init_extend(&map, format_.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_.stream_new_with_proplist(
        context_, kind_ == Kind::Preview ? kPreviewStreamName : kStreamName, &format_, &map,
        properties);
    pa_.proplist_free(properties);
    if (stream_ == nullptr) {
        Fail(RingFailure::Refused, pa_.strerror(pa_.context_errno(context_)));
        return;
    }
    pa_.stream_set_state_callback(stream_, &PulseRingSession::OnStreamState, this);
    pa_.stream_set_write_callback(stream_, &PulseRingSession::OnWritable, this);
    pa_buffer_attr buffer;
    buffer.maxlength = static_cast<uint32_t>(-1);
    buffer.tlength = static_cast<uint32_t>(pa_.usec_to_bytes(kQueuedUsec, &format_));
    buffer.prebuf = static_cast<uint32_t>(-1);
    buffer.minreq = static_cast<uint32_t>(-1);
    buffer.fragsize = static_cast<uint32_t>(-1);
    // Set here, the stream's volume is not replaced by one the server kept
    // for alarms.
    volume_ = RingStreamVolume(loudness_, 0);
    pa_cvolume volume;
    volume.channels = format_.channels;
    std::fill(volume.values, volume.values + volume.channels, volume_);
    if (pa_.stream_connect_playback(stream_, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, &volume,
                                    nullptr) < 0) {
        Fail(RingFailure::Refused, pa_.strerror(pa_.context_errno(context_)));
    }
}

void PulseRingSession::OnStreamState(pa_stream* stream, void* userdata)
{
    auto* session = static_cast<PulseRingSession*>(userdata);
    const PulseLibrary& pa = session->pa_;
    switch (pa.stream_get_state(stream)) {
    case PA_STREAM_READY:
        if (session->kind_ == Kind::Ring) {
            session->output_.Examine(session->context_, stream,
                                     session->loudness_.raiseQuietOutput);
        }
        break;
    case PA_STREAM_FAILED:
        session->Fail(RingFailure::Refused, pa.strerror(pa.context_errno(session->context_)));
        break;
    default:
        break;
    }
}

void PulseRingSession::OnWritable(pa_stream* stream, size_t bytes, void* userdata)
{
    auto* session = static_cast<PulseRingSession*>(userdata);
    const PulseLibrary& pa = session->pa_;
    const QByteArray& pcm = session->clip_->pcm;
    bytes -= bytes % FrameSize(session->format_);
    const size_t asked = bytes;
    // Asked again after the stream was filled: the server plays it. A server
    // whose output is stuck fills a ring's stream once and asks no more.
    if (session->asks_ < 2 && ++session->asks_ == 2 && session->kind_ == Kind::Ring) {
        session->reports_.Heard();
    }
    while (bytes > 0 && !session->ended_) {
        const size_t chunk = std::min(bytes, size_t(pcm.size()) - session->position_);
        if (pa.stream_write(stream, pcm.constData() + session->position_, chunk, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0) {
            session->Fail(RingFailure::Refused, pa.strerror(pa.context_errno(session->context_)));
            return;
        }
        session->position_ = (session->position_ + chunk) % size_t(pcm.size());
        bytes -= chunk;
        if (session->position_ == 0 && session->kind_ == Kind::Preview) {
            // Played once: the stream goes once the server has played it all.
            session->ended_ = true;
            if (pa_operation* drain =
                    pa.stream_drain(stream, &PulseRingSession::OnDrained, session)) {
                pa.operation_unref(drain);
            }
        }
    }
    session->Fade(asked - bytes);
}

void PulseRingSession::Fade(size_t written)
{
    written_ += written;
    if (!loudness_.fadeIn || stream_ == nullptr) {
        return;
    }
    const double seconds = double(written_) / double(FrameSize(format_) * format_.rate);
    const pa_volume_t volume = RingStreamVolume(loudness_, seconds);
    if (volume == volume_) {
        return;
    }
    volume_ = volume;
    pa_cvolume volumes;
    volumes.channels = format_.channels;
    std::fill(volumes.values, volumes.values + volumes.channels, volume);
    if (pa_operation* operation = pa_.context_set_sink_input_volume(
            context_, pa_.stream_get_index(stream_), &volumes, nullptr, nullptr)) {
        pa_.operation_unref(operation);
    }
}

void PulseRingSession::OnDrained(pa_stream* /*stream*/, int /*success*/, void* userdata)
{
    auto* session = static_cast<PulseRingSession*>(userdata);
    session->CloseStream();
    // Only a preview drains: it has played to its end.
    session->reports_.PreviewEnded();
}
