/*
 * Reads the bytes of a RIFF/WAVE file into PCM samples that the sound server takes unconverted.
 * ReadWaveClip walks the chunks until it holds both a format and data, checks the format through
 * StreamFormat, Playable and FrameSize, and then copies out the whole frames.
 */
#include "WaveClip.h"

#include <QtEndian>

#include <pulse/sample.h>

#include <algorithm>

namespace {

constexpr quint16 kFormatPcm = 0x0001;
constexpr quint16 kFormatExtensible = 0xFFFE;

// Samples of 8 bits are unsigned, the wider ones signed and little-endian. Any other width gives
// PA_SAMPLE_INVALID, which Playable refuses.
pa_sample_format_t SampleFormat(int bitsPerSample)
{
    switch (bitsPerSample) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return PA_SAMPLE_INVALID;
    }
}

bool Playable(const pa_sample_spec& format)
{
    return format.format != PA_SAMPLE_INVALID && format.rate > 0 && format.rate <= PA_RATE_MAX &&
           format.channels > 0 && format.channels <= PA_CHANNELS_MAX;
}

} // namespace

// Bytes for one sample of every channel: 16-bit stereo gives 2 * 2 = 4. A format not listed gives
// 0, so check with Playable before dividing by it.
size_t FrameSize(const pa_sample_spec& format)
{
    const size_t bytes = format.format == PA_SAMPLE_U8      ? 1
                         : format.format == PA_SAMPLE_S16LE ? 2
                         : format.format == PA_SAMPLE_S24LE ? 3
                         : format.format == PA_SAMPLE_S32LE ? 4
                                                            : 0;
    return bytes * format.channels;
}

pa_sample_spec StreamFormat(const WaveClip& clip)
{
    pa_sample_spec format{};
    format.format = SampleFormat(clip.bitsPerSample);
    format.rate = static_cast<uint32_t>(clip.rate);
    format.channels = static_cast<uint8_t>(clip.channels);
    return format;
}

std::optional<WaveClip> ReadWaveClip(QByteArrayView file)
{
    // Neither reader checks bounds; the caller must know that the bytes are there.
    const auto u16 = [file](qsizetype at) {
        return qFromLittleEndian<quint16>(file.data() + at);
    };
    const auto u32 = [file](qsizetype at) {
        return qFromLittleEndian<quint32>(file.data() + at);
    };
    if (file.size() < 12 || file.first(4) != "RIFF" || file.sliced(8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::optional<WaveClip> clip;
    std::optional<QByteArrayView> data;
    // Each turn needs the 8 bytes of a chunk's id and size. The two wanted chunks may come in
    // either order, and others are stepped over.
    for (qsizetype at = 12; at + 8 <= file.size() && !(clip && data);) {
        const QByteArrayView id = file.sliced(at, 4);
        const qsizetype size = u32(at + 4);
        const qsizetype body = at + 8;
        // A clip cut short (or written to a pipe, without its size) plays what it has.
        const qsizetype present = std::min(size, file.size() - body);
        if (id == "fmt ") {
            if (present < 16) {
                return std::nullopt;
            }
            const quint16 tag = u16(body);
            // An extensible header carries the real tag at body + 24, read only when its full 40
            // bytes are present.
            const bool pcm = tag == kFormatPcm ||
                             (tag == kFormatExtensible && present >= 40 && u16(body + 24) == 1);
            if (!pcm) {
                return std::nullopt;
            }
            clip.emplace();
            clip->channels = u16(body + 2);
            // Capped so that a huge rate cannot turn negative as an int; Playable still refuses it
            // as above PA_RATE_MAX.
            clip->rate = static_cast<int>(std::min<quint32>(u32(body + 4), 0x7fffffff));
            clip->bitsPerSample = u16(body + 14);
            const pa_sample_spec format = StreamFormat(*clip);
            // The clip's own channel count is tested because StreamFormat narrows it to 8 bits,
            // where 258 would pass as 2. The file's frame size must match too, so 24-bit samples
            // padded to 4 bytes are refused.
            if (clip->channels > int(PA_CHANNELS_MAX) || !Playable(format) ||
                u16(body + 12) != FrameSize(format)) {
                return std::nullopt;
            }
        } else if (id == "data") {
            data = file.sliced(body, present);
        }
        // Chunks start on even offsets.
        at = body + size + (size & 1);
    }
    if (!clip || !data) {
        return std::nullopt;
    }
    const pa_sample_spec format = StreamFormat(*clip);
    // Division drops a partial frame at the end: 10 bytes in frames of 4 give 2 frames, so 8 bytes
    // are kept.
    const qsizetype frames = data->size() / qsizetype(FrameSize(format));
    if (frames == 0) {
        return std::nullopt;
    }
    // Copied, so the clip does not depend on the file's bytes afterwards.
    clip->pcm = data->first(frames * qsizetype(FrameSize(format))).toByteArray();
    return clip;
}
