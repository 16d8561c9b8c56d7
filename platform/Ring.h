#pragma once

#include <QString>

#include <functional>

// How loud a ring sounds, as the user sets it.
struct RingLoudness
{
    int volumePercent = 100; // of the ring's own stream, 1..100
    // From quiet up to volumePercent over kFadeInSeconds, from the ring's start.
    bool fadeIn = false;
    // An output that is muted or below a tenth of full volume when a ring
    // starts is unmuted or raised for the ring, and put back as it was after.
    bool raiseQuietOutput = true;

    static constexpr int kFadeInSeconds = 30;
    bool operator==(const RingLoudness&) const = default;
};

// The looping ring every alarm uses. One channel for the whole process.
class Ring
{
public:
    virtual ~Ring() = default;
    // A ring may come soon: get what it needs ready now, so that it starts at
    // once. Returns at once; nothing when it is ready already.
    virtual void PrepareRing() = 0;
    // Returns at once; restarts the clip from its beginning if it already rings.
    virtual void PlayRing() = 0;
    // Silences whatever rings; nothing when nothing does. Also ends a preview
    // and any trying again.
    virtual void StopRing() = 0;
    // The sound rings play from now on: empty for the built-in clip,
    // "theme:<name>" for a sound of the desktop's sound theme, else the path
    // of a sound file. Nothing is read here. A sound that cannot be read when
    // a ring needs it gives way to the built-in clip, and the ring sounds.
    virtual void SetSound(const QString& sound) = 0;
    // Plays a sound once from its start (试听), on its own; StopRing ends it.
    virtual void Preview(const QString& sound) = 0;
    // Why this sound cannot be played (in Chinese, for a box); empty when it
    // can. Decodes it on a thread of its own and gives up after a few
    // seconds; a pipe or a device is refused without being opened. Called
    // when the user chooses a file.
    virtual QString Check(const QString& sound) = 0;
    // Told, from any thread, each time a ring that was asked for cannot be
    // heard (a sound server gone, or one that takes no sound for a few
    // seconds), with the reason in Chinese, and told with an empty reason
    // once a ring is heard again.
    virtual void SetFailureHandler(std::function<void(const QString& reason)> handler) = 0;

    // Told, from any thread, when a preview is over by itself: played to its
    // end, or not played because its sound could not be read.
    virtual void SetPreviewEndHandler(std::function<void()> handler) = 0;

    // Takes effect from the next ring on.
    virtual void SetLoudness(const RingLoudness& loudness) = 0;
    // Told, from any thread, when a ring starts on an output that is muted or
    // too quiet to be heard, or with a chosen sound passed over for the
    // built-in one, with a note in Chinese for the alarm's notification (the
    // notes joined by "；"); told with an empty note when the ring stops.
    virtual void SetOutputNoteHandler(std::function<void(const QString& note)> handler) = 0;
    // Puts back an output that a ring raised and that was not put back (the
    // program was killed while it rang). Called once at start; returns at once.
    virtual void RestoreOutput() = 0;
};
