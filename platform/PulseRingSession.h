#pragma once

#include "PulseLibrary.h"
#include "RingReports.h"
#include "WaveClip.h"

#include <pulse/sample.h>

#include <cstddef>
#include <memory>

// One ring or preview: a connection to the sound server and the stream that
// plays the clip, both driven by a loop thread of their own. A ring readied
// ahead connects without a stream, which Play opens later. Only Start, Play,
// Alive, Clip and the destructor are called from outside that thread; the
// rest runs on it, under its lock.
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
    // connected. The library and the reports outlive the session.
    static std::unique_ptr<PulseRingSession> Start(const PulseLibrary& pa,
                                                   std::shared_ptr<const WaveClip> clip,
                                                   RingReports& reports, Kind kind);
    // Joins the loop thread and closes the connection, which ends the stream.
    ~PulseRingSession();
    PulseRingSession(const PulseRingSession&) = delete;
    PulseRingSession& operator=(const PulseRingSession&) = delete;

    // Rings the clip from its beginning; false when this session is dead or
    // a preview, and a new one must connect.
    bool Play();
    // Connected or connecting, not failed.
    bool Alive();
    const std::shared_ptr<const WaveClip>& Clip() const { return clip_; }

private:
    PulseRingSession(const PulseLibrary& pa, std::shared_ptr<const WaveClip> clip,
                     RingReports& reports, Kind kind);

    // A new connection in place of any old one; false when it failed at once.
    bool Connect();
    void Disconnect();
    void OpenStream();
    void CloseStream();
    void Fail(RingFailure cause, const char* reason);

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
    size_t position_ = 0;
    bool failed_ = false;
    bool reconnected_ = false;
    // A preview that has written its clip to the end.
    bool ended_ = false;
};
