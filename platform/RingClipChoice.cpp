/*
 * Turns a sound named in the settings into a decoded clip through one time-limited read, so both
 * functions may block their caller up to that limit. On failure a ring gets the built-in clip and
 * a preview a null pointer.
 */
#include "RingClipChoice.h"

#include "RingSound.h"

#include <cstdio>

RingClip ChooseRingClip(const QString& sound, const std::shared_ptr<const WaveClip>& builtin)
{
    if (sound.isEmpty()) {
        return {builtin, {}};
    }
    // The built-in path matters only for an empty sound, which has returned above, so none is
    // passed.
    RingSound read = ReadRingSoundWithin(sound, QString(), kRingReadLimit);
    if (read.clip) {
        return {std::move(read.clip), {}};
    }
    std::fprintf(stderr,
                 "vellidor: the ring's sound %s cannot be played, the built-in ring sounds "
                 "instead: %s\n",
                 qPrintable(sound), qPrintable(read.problem));
    std::fflush(stderr);
    return {builtin, read.problem};
}

std::shared_ptr<const WaveClip> ReadPreviewClip(const QString& sound, const QString& builtinPath)
{
    RingSound read = ReadRingSoundWithin(sound, builtinPath, kRingReadLimit);
    if (!read.clip) {
        std::fprintf(stderr, "vellidor: the sound %s cannot be played: %s\n", qPrintable(sound),
                     qPrintable(read.problem));
        std::fflush(stderr);
    }
    return std::move(read.clip);
}
