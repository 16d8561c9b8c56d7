#pragma once

#include "WaveClip.h"

#include <QString>

#include <memory>

// Both read the sound file, if any, within kRingReadLimit: call them without
// holding a lock a stop would wait for. A sound is named as the settings name
// it (ReadRingSound).

// The clip a ring plays for its sound, and why the sound was passed over
// when it was.
struct RingClip
{
    std::shared_ptr<const WaveClip> clip;
    QString problem;
};

// The built-in one for an empty sound; a sound that cannot be read in time
// gives way to the built-in clip, as the alarm matters more than its sound,
// and says why on standard error.
RingClip ChooseRingClip(const QString& sound, const std::shared_ptr<const WaveClip>& builtin);

// The clip a preview plays; empty, said on standard error, when the sound
// cannot be read in time: a preview plays nothing in its place.
std::shared_ptr<const WaveClip> ReadPreviewClip(const QString& sound, const QString& builtinPath);
