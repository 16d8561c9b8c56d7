#include "RingClipChoice.h"

#include "RingSound.h"

#include <cstdio>

std::shared_ptr<const WaveClip> ChooseRingClip(const QString& sound,
                                               const std::shared_ptr<const WaveClip>& builtin)
{
    if (sound.isEmpty()) {
        return builtin;
    }
    RingSound read = ReadRingSound(sound, QString());
    if (read.clip) {
        return std::move(read.clip);
    }
    std::fprintf(stderr,
                 "vellidor: the ring's sound %s cannot be played, the built-in ring sounds "
                 "instead: %s\n",
                 qPrintable(sound), qPrintable(read.problem));
    std::fflush(stderr);
    return builtin;
}

std::shared_ptr<const WaveClip> ReadPreviewClip(const QString& sound, const QString& builtinPath)
{
    RingSound read = ReadRingSound(sound, builtinPath);
    if (!read.clip) {
        std::fprintf(stderr, "vellidor: the sound %s cannot be played: %s\n", qPrintable(sound),
                     qPrintable(read.problem));
        std::fflush(stderr);
    }
    return std::move(read.clip);
}
