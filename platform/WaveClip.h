#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <optional>

// The sound server's own description of samples (pulse/sample.h).
struct pa_sample_spec;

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

// The clip's samples as the sound server names them.
pa_sample_spec StreamFormat(const WaveClip& clip);

// As the library counts them, without the library: the clip is read before
// it is loaded.
size_t FrameSize(const pa_sample_spec& format);
