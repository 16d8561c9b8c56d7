#pragma once

#include "Ring.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
// ever waits for the server. The library itself is not linked but opened on a
// thread of its own, so the program maps its window without it and runs on
// (silently, saying why once) on a machine that lacks it.
class PulseAudioRing final : public Ring
{
public:
    static constexpr const char* kLibrary = "libpulse.so.0";

    enum class Loading
    {
        // From the constructor on: the first ring is as quick as the rest.
        Ahead,
        // At the first ring, which waits for it: no memory spent before.
        AtFirstRing,
    };

    // The clip is read at the first ring, not here.
    explicit PulseAudioRing(QString clipPath, Loading loading = Loading::Ahead,
                            std::string library = kLibrary);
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
    struct Library;
    struct Session;

    // Under mutex_.
    void StartLoading();
    void StartSession();
    void EndSession();

    const QString clipPath_;
    const std::string libraryName_;
    bool clipRead_ = false;
    std::optional<WaveClip> clip_;
    Complaint complaint_;
    // StopRing may come from another thread than PlayRing.
    std::mutex mutex_;
    // The loader fills these under mutex_ when it is done.
    std::unique_ptr<Library> library_;
    std::string loadError_;
    bool loadStarted_ = false;
    bool loadFinished_ = false;
    // A ring asked for before the library was in.
    bool ringPending_ = false;
    std::unique_ptr<Session> session_;
    std::thread loader_;
};
