#pragma once

#include <QString>

#include <functional>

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
    // can. Reads and decodes it, so it may take a moment: called when the
    // user chooses a file.
    virtual QString Check(const QString& sound) = 0;
    // Told, from any thread, each time a ring that was asked for cannot be
    // heard, with the reason in Chinese, and told with an empty reason once a
    // ring is heard again.
    virtual void SetFailureHandler(std::function<void(const QString& reason)> handler) = 0;
};
