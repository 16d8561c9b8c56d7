#pragma once

#include "PulseOutput.h"
#include "Ring.h"
#include "RingReconnection.h"
#include "RingReports.h"
#include "WaveClip.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct PulseLibrary;
class PulseRingSession;

// The ring straight on the sound server's client library. Each ring is a
// connection of its own, made and fed by a loop thread of its own, so a
// server that came up or restarted since the last ring is found. The library
// is not linked: the ring's own thread opens it, with the clip, when a ring
// is near or at the first ring. So the program neither maps it for the hours
// no alarm is due nor fails to start, rather rings silently and says why once,
// on a machine that lacks it. Connecting happens on that thread too, ahead of
// the ring when it is readied: an alarm's notification never waits for the
// sound server, and its sound waits only for its stream. A ring that loses
// its server is tried again, soon and then at a steady pace, until it is
// heard or stopped; one whose server holds the connection and plays nothing
// (stopped, or hung) is told as one that cannot be heard, until it is. A
// chosen sound is read within a time limit, and one that cannot be read in
// time gives way to the built-in clip, so that no file holds up a ring or
// the window. An output a ring raised is put back by that thread too, after
// the stop, so a stop never waits for the server.
class PulseAudioRing final : public Ring
{
public:
    static constexpr const char* kLibrary = "libpulse.so.0";

    // Nothing is read, loaded or started here. An output raised for a ring
    // is kept in outputStatePath until it is put back; without one, quiet
    // outputs are told of and never raised. A ring that plays nothing for
    // silentLimit is told as one that cannot be heard.
    explicit PulseAudioRing(QString clipPath, std::string library = kLibrary,
                            QString outputStatePath = {},
                            std::chrono::milliseconds silentLimit = RingWatchdog::kSilentLimit);
    ~PulseAudioRing() override;
    PulseAudioRing(const PulseAudioRing&) = delete;
    PulseAudioRing& operator=(const PulseAudioRing&) = delete;

    void PrepareRing() override;
    void PlayRing() override;
    void StopRing() override;
    void SetSound(const QString& sound) override;
    void Preview(const QString& sound) override;
    QString Check(const QString& sound) override;
    // The handler must neither call back into the ring nor wait for another thread.
    void SetFailureHandler(std::function<void(const QString& reason)> handler) override;
    void SetPreviewEndHandler(std::function<void()> handler) override;
    void SetLoudness(const RingLoudness& loudness) override;
    void SetOutputNoteHandler(std::function<void(const QString& note)> handler) override;
    void RestoreOutput() override;

private:
    // The ring's thread: loads, then starts each ring asked for.
    void Run();
    // Under mutex_.
    void Wake();
    // Ends the session there is, and has what it raised put back; under mutex_.
    void EndSession();
    // The wanted ring as the ring's thread finds it; under mutex_.
    RingReconnection::Connection RingConnection() const;
    // Looks at whether the ring whose connection is alive plays, and tells
    // what is found; under mutex_.
    void Watch();

    const QString clipPath_;
    const std::string libraryName_;
    RingReports reports_;
    RingNotes notes_;
    OutputCare output_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // What the callers ask of the ring's thread, under mutex_.
    bool prepareWanted_ = false;
    bool playWanted_ = false;
    // From a PlayRing to the StopRing: the ring is tried until it is heard.
    bool ringing_ = false;
    std::optional<QString> previewWanted_;
    QString sound_;
    RingLoudness loudness_;
    // What the ring's thread is to put back next: an output raised by a ring
    // that ended, or one a killed program left.
    std::optional<RaisedOutput> toRestore_;
    bool restoreLeftWanted_ = false;
    // Counts StopRing, so that what was read meanwhile is not used.
    std::uint64_t stops_ = 0;
    bool quit_ = false;
    // Filled once by the ring's thread, under mutex_.
    bool loaded_ = false;
    std::unique_ptr<PulseLibrary> library_;
    std::string loadError_;
    std::shared_ptr<const WaveClip> builtin_;
    // The ring's sound as read for the ring that comes or plays; read again
    // after a stop. Under mutex_.
    std::shared_ptr<const WaveClip> ringClip_;
    QString ringClipSound_;
    // Why the sound was passed over for the built-in clip, when it was.
    QString ringClipProblem_;
    // Watches the ring that is wanted while its connection is alive; under
    // mutex_.
    RingWatchdog watchdog_;
    // Made by the ring's thread, readied, ringing or previewing; ended by
    // StopRing; under mutex_.
    std::unique_ptr<PulseRingSession> session_;
    // The ring's thread's alone.
    RingReconnection reconnection_;
    std::thread thread_;
};
