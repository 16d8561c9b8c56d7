#pragma once

#include "WaveClip.h"

#include <QString>

#include <memory>

// A sound read for the ring, whole, as 16-bit samples at its own rate and
// channels; or why it cannot be played, in Chinese, for the user.
struct RingSound
{
    std::shared_ptr<const WaveClip> clip;
    QString problem;
};

// The longest a chosen sound is kept: a ring loops it, so a long song plays
// its first minutes over and over rather than filling the memory.
inline constexpr qsizetype kLongestSoundBytes = 32 * 1024 * 1024;

// A sound as the settings name it: empty for the built-in clip at builtinPath
// (a plain WAV file, read without the decoder library), "theme:<name>" for a
// sound of the sound theme, else the path of a sound file.
RingSound ReadRingSound(const QString& sound, const QString& builtinPath);

// Any file the decoder library reads (WAV, FLAC, Ogg/Vorbis, MP3, ...).
RingSound ReadSoundFile(const QString& path);

// The file of a sound of the freedesktop sound theme, found as desktops find
// it: the theme's stereo folder, then its own, in each data folder in the XDG
// order (the user's first); empty when there is none.
QString FindThemeSound(const QString& name);
