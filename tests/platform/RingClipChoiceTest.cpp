#include "RingClipChoice.h"

#include "QtPrinters.h"
#include "SoundFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

constexpr char kBuiltinPath[] = ":/ring/ring.wav";

enum class Make
{
    Nothing, // the built-in sound, or one the theme lacks
    Tone,
    Removed,
    Damaged,
    Pipe, // a named pipe nothing writes to: opening it would wait for ever
};

struct ClipCase
{
    const char* name;
    const char* sound; // a file in the case's folder unless it names the theme
    Make make;
    // The ring's clip is the built-in one; the preview plays nothing.
    bool unreadable;
};

class RingClipChoice : public ::testing::TestWithParam<ClipCase>
{};

// The alarm goes on with the built-in clip when its sound cannot be read; a
// preview of such a sound plays nothing rather than another sound.
TEST_P(RingClipChoice, AnUnreadableSoundGivesWayToTheBuiltInClipButIsNotPreviewed)
{
    const ClipCase& c = GetParam();
    const QTemporaryDir dir;
    QString sound = QString::fromUtf8(c.sound);
    if (c.make == Make::Pipe) {
        sound = dir.filePath(sound);
        ASSERT_EQ(::mkfifo(QFile::encodeName(sound).constData(), 0600), 0);
    } else if (c.make != Make::Nothing) {
        sound = dir.filePath(sound);
        ASSERT_TRUE(WriteTone(sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.5));
    }
    if (c.make == Make::Removed) {
        ASSERT_TRUE(QFile::remove(sound));
    } else if (c.make == Make::Damaged) {
        ASSERT_TRUE(QFile::resize(sound, 30)); // inside its header
    }
    const auto builtin = std::make_shared<const WaveClip>(WaveClip{1, 22050, 16, "\1\2"});

    const RingClip chosen = ChooseRingClip(sound, builtin);
    const std::shared_ptr<const WaveClip>& ring = chosen.clip;
    const std::shared_ptr<const WaveClip> preview = ReadPreviewClip(sound, kBuiltinPath);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(chosen.problem.isEmpty(), !c.unreadable)
        << "passed over for: " << chosen.problem.toStdString();
    if (c.unreadable) {
        EXPECT_EQ(ring, builtin);
        EXPECT_EQ(preview, nullptr);
    } else if (sound.isEmpty()) {
        EXPECT_EQ(ring, builtin) << "the built-in clip is read once, not for each ring";
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->rate, 22050) << "the preview reads the built-in clip's file";
    } else {
        EXPECT_NE(ring, builtin);
        EXPECT_EQ(ring->channels, 2);
        EXPECT_EQ(ring->rate, 48000);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->pcm, ring->pcm);
    }
}

INSTANTIATE_TEST_SUITE_P(RingClipChoice, RingClipChoice,
                         ::testing::Values(ClipCase{"BuiltIn", "", Make::Nothing, false},
                                           ClipCase{"Chosen", "tone.wav", Make::Tone, false},
                                           ClipCase{"Removed", "tone.wav", Make::Removed, true},
                                           ClipCase{"Damaged", "tone.wav", Make::Damaged, true},
                                           ClipCase{"NamedPipe", "tone.wav", Make::Pipe, true},
                                           ClipCase{"NotInTheTheme", "theme:vellidor-no-such-sound",
                                                    Make::Nothing, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
