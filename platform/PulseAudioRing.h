#pragma once

#include "Ring.h"
#include "WaveClip.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct PulseLibrary;

// The ring straight on the sound server's client library. Each ring is a
// connection of its own, made and fed by a loop thread of its own, so a
// server that came up or restarted since the last ring is found. The library
// is not linked: the ring's own thread opens it, with the clip, when a ring
// is near or at the first ring. So the program neither maps it for the hours
// no alarm is due nor fails to start, rather rings silently and says why once,
// on a machine that lacks it. Connecting happens on that thread too, ahead of
// the ring when it is readied: an alarm's notification never waits for the
// sound server, and its sound waits only for its stream.
class PulseAudioRing final : public Ring
{
public:
    static constexpr const char* kLibrary = "libpulse.so.0";

    // Nothing is read, loaded or started here.
    explicit PulseAudioRing(QString clipPath, std::string library = kLibrary);
    ~PulseAudioRing() override;
    PulseAudioRing(const PulseAudioRing&) = delete;
    PulseAudioRing& operator=(const PulseAudioRing&) = delete;

    void PrepareRing() override;
    void PlayRing() override;
    void StopRing() override;
    void SetSound(const QString& sound) override;
    void Preview(const QString& sound) override;
    QString Check(const QString& sound) override;
    void SetFailureHandler(std::function<void(const QString& reason)> handler) override;

private:
    // Shared with the loop threads: whether the user has been told already
    // that the ring cannot play. Cleared by a ring that plays.
    struct Complaint
    {
        std::atomic<bool> told{false};
        void Tell(const char* what, const char* reason);
    };
    struct Session;

    // The ring's thread: loads, then starts each ring asked for.
    void Run();
    // Under mutex_.
    void Wake();

    const QString clipPath_;
    const std::string libraryName_;
    Complaint complaint_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // What the callers ask of the ring's thread, under mutex_.
    bool prepareWanted_ = false;
    bool playWanted_ = false;
    bool quit_ = false;
    // Filled once by the ring's thread, under mutex_.
    bool loaded_ = false;
    std::unique_ptr<PulseLibrary> library_;
    std::string loadError_;
    std::optional<WaveClip> clip_;
    // Made by the ring's thread, readied or ringing; ended by StopRing; under mutex_.
    std::unique_ptr<Session> session_;
    std::thread thread_;
};
