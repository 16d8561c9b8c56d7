#pragma once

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
    // Silences whatever rings; nothing when nothing does.
    virtual void StopRing() = 0;
};
