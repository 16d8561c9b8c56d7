#pragma once

#include "PulseLibrary.h"
#include "PulseOutput.h"
#include "Ring.h"
#include "RingReports.h"
#include "WaveClip.h"

#include <pulse/sample.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// One ring or preview: a connection to the sound server and the stream that
// plays the clip, both driven by a loop thread of their own. A ring readied
// ahead connects without a stream, which Play opens later. A ring looks at
// the output it plays on (PulseOutput) and fades in on the loop thread as the
// clip is written. Only Start, Play, Alive, Clip, End and the destructor are
// called from outside that thread; the rest runs on it, under its lock.
class PulseRingSession
{
public:
    enum class Kind
    {
        Readied, // becomes Ring at Play
        Ring,    // loops the clip; its failures are told to the reports
        Preview, // plays it once; never told as a ring
    };

    // Connecting goes on in the loop thread; a session that failed at once
    // comes back failed. Playing, it opens its stream as soon as it is
    // connected. The library, the reports and the care outlive the session.
    // A ring that goes on from an earlier session keeps the output that one
    // raised.
    static std::unique_ptr<PulseRingSession> Start(const PulseLibrary& pa,
                                                   std::shared_ptr<const WaveClip> clip,
                                                   RingReports& reports, OutputCare& care,
                                                   Kind kind, const RingLoudness& loudness,
                                                   std::optional<RaisedOutput> raised = {});
    // As End, with nothing to give back.
    ~PulseRingSession();
    PulseRingSession(const PulseRingSession&) = delete;
    PulseRingSession& operator=(const PulseRingSession&) = delete;

    // Rings the clip from its beginning; false when this session is dead or
    // a preview, and a new one must connect. A readied ring takes the
    // loudness given; one that rings already keeps its own.
    bool Play(const RingLoudness& loudness);
    // Joins the loop thread and closes the connection, which ends the
    // stream at once. Gives back the output it raised, for the caller to put
    // back without waiting for the server.
    std::optional<RaisedOutput> End();
    // Connected or connecting, not failed.
    bool Alive();
    // How much sound the server has taken so far, in bytes: it grows while
    // the ring is heard, and stays as it is while the server is hung.
    std::uint64_t Taken();
    const std::shared_ptr<const WaveClip>& Clip() const { return clip_; }

private:
    PulseRingSession(const PulseLibrary& pa, std::shared_ptr<const WaveClip> clip,
                     RingReports& reports, OutputCare& care, Kind kind,
                     const RingLoudness& loudness);

    // A new connection in place of any old one; false when it failed at once.
    bool Connect();
    void Disconnect();
    void OpenStream();
    void CloseStream();
    void Fail(RingFailure cause, const char* reason);
    // Moves the stream's volume on as its clip is written.
    void Fade(size_t written);

    static void OnContextState(pa_context* context, void* userdata);
    static void OnStreamState(pa_stream* stream, void* userdata);
    static void OnWritable(pa_stream* stream, size_t bytes, void* userdata);
    static void OnDrained(pa_stream* stream, int success, void* userdata);

    const PulseLibrary& pa_;
    const std::shared_ptr<const WaveClip> clip_;
    const pa_sample_spec format_;
    RingReports& reports_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Under the loop's lock once the loop runs.
    Kind kind_;
    RingLoudness loudness_;
    PulseOutput output_;
    size_t position_ = 0;
    // Since the stream opened, across restarts of the clip: the fade goes on.
    size_t written_ = 0;
    // The server's asks for sound: the first fills the stream, the next
    // ones come as it plays.
    unsigned asks_ = 0;
    pa_volume_t volume_ = PA_VOLUME_MUTED;
    bool failed_ = false;
    bool reconnected_ = false;
    // A preview that has written its clip to the end.
    bool ended_ = false;
};
