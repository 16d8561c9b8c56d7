#pragma once

#include "ScopedEnv.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A sound server of the tests' own: a PulseAudio daemon whose only sink is a
// null sink, on a socket in a fresh runtime folder, and what its clients can
// read of it. The tests' processes reach it while it lives, and nothing else.

inline constexpr int kPatienceMs = 5000;
// Root-mean-square levels of what the null sink plays.
inline constexpr double kAudible = 100.0;
inline constexpr double kSilent = 1.0;

// The test can stop the server and start it again on the same socket; until
// it starts, nothing listens there.
class SoundServer
{
public:
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // True once the server answers.
    bool Start();
    void Stop();

private:
    QTemporaryDir dir_;
    ScopedEnv server_;
    // Nothing from the user's own client settings.
    ScopedEnv config_;
    QProcess daemon_;
};

// Playback streams the sound server holds right now.
int Streams();
bool WaitForStreams(int count);

// Whether a client of ours is connected to the sound server.
bool Connected();

// What the server knows of its playback streams, their properties included.
QString StreamDetails();

// Root-mean-square level of what the null sink plays, from its monitor.
double RecordedLevel();
