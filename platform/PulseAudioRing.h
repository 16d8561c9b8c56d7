#pragma once

#include "Ring.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

// Uncompressed PCM out of a RIFF/WAVE file, whole frames only.
struct WaveClip
{
    int channels = 0;
    int rate = 0;
    int bitsPerSample = 0;
    QByteArray pcm;
};

// Empty for anything but PCM the sound server can play as it is.
std::optional<WaveClip> ReadWaveClip(QByteArrayView file);

// The ring straight on the sound server's client library. Each ring is a
// connection of its own, made and fed by a loop thread of its own, so a
// server that came up or restarted since the last ring is found, and no call
// ever waits for the server.
class PulseAudioRing final : public Ring
{
public:
    // The clip is read at the first ring, not here.
    explicit PulseAudioRing(QString clipPath);
    ~PulseAudioRing() override;
    PulseAudioRing(const PulseAudioRing&) = delete;
    PulseAudioRing& operator=(const PulseAudioRing&) = delete;

    void PlayRing() override;
    void StopRing() override;

private:
    // Shared with the loop threads: whether the user has been told already
    // that the ring cannot play. Cleared by a ring that plays.
    struct Complaint
    {
        std::atomic<bool> told{false};
        void Tell(const char* what, const char* reason);
    };
    struct Session;

    void EndSession();

    const QString clipPath_;
    bool clipRead_ = false;
    std::optional<WaveClip> clip_;
    Complaint complaint_;
    // StopRing may come from another thread than PlayRing.
    std::mutex mutex_;
    std::unique_ptr<Session> session_;
};
