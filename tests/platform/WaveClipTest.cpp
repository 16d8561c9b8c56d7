/*
 * Builds small RIFF files in memory and checks which of them ReadWaveClip turns into a clip. The
 * byte helpers make chunks, the chunks make a file, and WaveCases pairs each file with the clip
 * expected or with nothing. Some helpers can be told to write a wrong size or alignment, which is
 * how the damaged files are made. The last test reads the sound built into the program.
 */
#include "WaveClip.h"

#include "CaseName.h"
#include "QtPrinters.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using CaseNamePrinting::PrintTo;

// Low byte first whatever the host's order: 22050, or 0x5622, becomes 22 56.
QByteArray Le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray Le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A declared size is written as given, even when the body is shorter, to make files that are cut
// short. The id must have four characters.
QByteArray Chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = {})
{
    QByteArray chunk = QByteArray(id, 4) + Le32(declared.value_or(quint32(body.size()))) + body;
    // Chunks start at even offsets, and the pad byte is not counted in the size: "abc" declares 3
    // and takes 12 bytes with its header. With a declared size no pad is added.
    if (!declared && body.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

QByteArray Fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits, int blockAlign = -1)
{
    // Bytes in one frame: 2 channels of 16 bits give 4. A blockAlign of zero or more overrides
    // this, for formats whose frame does not follow from the bits.
    const quint16 align = blockAlign >= 0 ? quint16(blockAlign) : quint16(channels * bits / 8);
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits));
}

// The extensible header, naming its sample format by the first two bytes of a GUID.
QByteArray FmtExtensible(quint16 subFormat, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    const QByteArray guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The 22 counts the bytes behind it: 2 for the bits, 4 for the zero field and 16 for the GUID.
    return Chunk("fmt ", Le16(0xFFFE) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits) + Le16(22) + Le16(bits) + Le32(0) +
                             Le16(subFormat) + guidTail);
}

QByteArray Riff(const QByteArray& chunks, const char* form = "WAVE")
{
    // The size covers the form's four bytes and the chunks, but not "RIFF" or the size field
    // itself.
    return "RIFF" + Le32(quint32(4 + chunks.size())) + QByteArray(form, 4) + chunks;
}

struct WaveCase
{
    const char* name;
    QByteArray file;
    // Expected when the clip is playable; nothing when it is refused.
    std::optional<WaveClip> clip;
};

WaveClip Clip(int channels, int rate, int bits, qsizetype pcmBytes)
{
    return {channels, rate, bits, QByteArray(pcmBytes, '\x11')};
}

// Four frames of 16-bit mono. Cases that need less take the front of it.
const QByteArray kPcm(8, '\x11');

std::vector<WaveCase> WaveCases()
{
    // A file passes with chunks in either order, and with data shorter than declared, which is
    // taken as far as it goes. PartFrameDropped has 7 bytes in frames of 2, so 6 remain. TwelveBit
    // gives its alignment because 12 / 8 would come to 1, and BlockAlignWrong says 2 where two
    // 16-bit channels need 4. FormatTooShort skips the 8-byte chunk header and keeps 14 of the 16
    // bytes, losing the bits per sample.
    return {
        {"MonoSixteenBit", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm)), Clip(1, 22050, 16, 8)},
        {"OddChunkBeforeTheFormat",
         Riff(Chunk("LIST", "abc") + Fmt(1, 2, 8000, 8) + Chunk("data", kPcm.first(6))),
         Clip(2, 8000, 8, 6)},
        {"DataBeforeTheFormat", Riff(Chunk("data", kPcm) + Fmt(1, 1, 44100, 16)),
         Clip(1, 44100, 16, 8)},
        {"ExtensiblePcm",
         Riff(FmtExtensible(1, 2, 48000, 24) + Chunk("data", QByteArray(12, 0x11))),
         Clip(2, 48000, 24, 12)},
        {"PartFrameDropped", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm.first(7))),
         Clip(1, 22050, 16, 6)},
        {"DataCutShort", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm, 1000)),
         Clip(1, 22050, 16, 8)},
        {"SizeOfAStream", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm, 0xFFFFFFFF)),
         Clip(1, 22050, 16, 8)},
        {"NotRiff", "RIFX" + Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm)).sliced(4), {}},
        {"NotWave", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", kPcm), "AVI "), {}},
        {"Mp3", Riff(Fmt(0x55, 2, 44100, 0, 1) + Chunk("data", kPcm)), {}},
        {"ExtensibleFloat", Riff(FmtExtensible(3, 1, 48000, 32) + Chunk("data", kPcm)), {}},
        {"TwelveBit", Riff(Fmt(1, 1, 22050, 12, 2) + Chunk("data", kPcm)), {}},
        {"NoChannels", Riff(Fmt(1, 0, 22050, 16, 2) + Chunk("data", kPcm)), {}},
        {"NoRate", Riff(Fmt(1, 1, 0, 16) + Chunk("data", kPcm)), {}},
        {"BlockAlignWrong", Riff(Fmt(1, 2, 22050, 16, 2) + Chunk("data", kPcm)), {}},
        {"FormatTooShort",
         Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16).sliced(8, 14)) + Chunk("data", kPcm)),
         {}},
        {"NoData", Riff(Fmt(1, 1, 22050, 16)), {}},
        {"NoFormat", Riff(Chunk("data", kPcm)), {}},
        {"EmptyData", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", {})), {}},
        {"HeaderOnly", QByteArray("RIFF\0\0\0\0", 8), {}},
    };
}

class WaveClipTest : public ::testing::TestWithParam<WaveCase>
{};

TEST_P(WaveClipTest, ReadsPlayablePcmOnly)
{
    const WaveCase& c = GetParam();
    const std::optional<WaveClip> clip = ReadWaveClip(c.file);
    // Must stop the test on a mismatch: the checks below read c.clip whenever clip has a value.
    ASSERT_EQ(clip.has_value(), c.clip.has_value());
    if (clip) {
        EXPECT_EQ(clip->channels, c.clip->channels);
        EXPECT_EQ(clip->rate, c.clip->rate);
        EXPECT_EQ(clip->bitsPerSample, c.clip->bitsPerSample);
        EXPECT_EQ(clip->pcm, c.clip->pcm);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WaveClipTest, ::testing::ValuesIn(WaveCases()), CaseName());

TEST(WaveClip, OurOwnClipIsPcm)
{
    QFile resource(QStringLiteral(":/ring/ring.wav"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const std::optional<WaveClip> clip = ReadWaveClip(resource.readAll());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->rate, 22050);
    EXPECT_EQ(clip->bitsPerSample, 16);
    // Seconds times rate times the two bytes of a mono sample: 176400 bytes.
    EXPECT_EQ(clip->pcm.size(), 4 * 22050 * 2) << "four seconds of chime";
}

} // namespace
