#pragma once

#include "WaveClip.h"

#include <QString>

#include <chrono>
#include <functional>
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

// Any regular file the decoder library reads (WAV, FLAC, Ogg/Vorbis, MP3,
// ...). A named pipe, a device or a socket is refused before it is opened:
// its open or its reads could wait for ever.
RingSound ReadSoundFile(const QString& path);

// How long a chosen sound may take to be found, opened and decoded: a file
// on a network mount that hangs would otherwise hold up whoever reads it for
// ever. Long enough for minutes of a compressed song on a slow machine. A
// ring reads its sound ahead of the alarm, and may wait the longer; 设置
// checks a file as it is chosen, and its window waits for that.
inline constexpr std::chrono::milliseconds kRingReadLimit{5000};
inline constexpr std::chrono::milliseconds kCheckReadLimit{3000};

// ReadRingSound on a thread of its own, waited for at most limit; past it,
// why not. The built-in clip is read at once, from memory. A read that did
// not end in time is left to finish on its own, and meanwhile the same sound
// is refused at once rather than waited for again.
RingSound ReadRingSoundWithin(const QString& sound, const QString& builtinPath,
                              std::chrono::milliseconds limit);
// The same for any read of the sound named key.
RingSound ReadWithin(const QString& key, std::chrono::milliseconds limit,
                     std::function<RingSound()> read);

// The file of a sound of the freedesktop sound theme, found as desktops find
// it: the theme's stereo folder, then its own, in each data folder in the XDG
// order (the user's first); empty when there is none.
QString FindThemeSound(const QString& name);
