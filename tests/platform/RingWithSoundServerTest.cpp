#include "Platform.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "SoundFiles.h"
#include "SoundServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

#include <memory>
#include <string>

namespace {

// Each case has a sound server of its own, started before it.
class RingWithSoundServer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()) << "the sound server did not start"; }

    SoundServer server_;
};

TEST_F(RingWithSoundServer, PlayOpensOneAudibleStreamAndStopEndsIt)
{
    ASSERT_EQ(Streams(), 0);
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible) << "a stream that plays silence rings nobody";
    const QString details = StreamDetails();
    EXPECT_TRUE(details.contains(u"application.name = \"Vellidor\"")) << details.toStdString();
    EXPECT_TRUE(details.contains(u"media.role = \"alarm\"")) << details.toStdString();

    // Two alarms in one tick: started twice, heard once.
    ring->PlayRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);

    ring->StopRing();
    EXPECT_EQ(Streams(), 0) << "the stream outlives the stop";
    EXPECT_LT(RecordedLevel(), kSilent);
    ring->StopRing(); // stopping what is silent does nothing
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);

    // Acknowledged before the ring's thread got to it.
    ring->StopRing();
    ring->PlayRing();
    ring->StopRing();
    EXPECT_FALSE(QTest::qWaitFor([] { return Streams() != 0; }, 500))
        << "a ring stopped before it started plays on";
}

TEST_F(RingWithSoundServer, ManyAlarmsInOneTickAreHeard)
{
    const std::unique_ptr<Ring> ring = CreateRing();
    // Readied ahead, as the window does when an alarm is near: connected, silent.
    ring->PrepareRing();
    ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));
    EXPECT_EQ(Streams(), 0);
    for (int round = 0; round < 2; ++round) {
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
        }
        ASSERT_TRUE(WaitForStreams(1)) << "round " << round;
        EXPECT_GT(RecordedLevel(), kAudible) << "round " << round;
        // ...and again while it already rings.
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
        }
        EXPECT_EQ(Streams(), 1);
        EXPECT_GT(RecordedLevel(), kAudible) << "round " << round;
        ring->StopRing();
        ASSERT_TRUE(WaitForStreams(0));
    }
}

// The built-in clip is mono at 22050 Hz; a chosen sound of another shape shows
// in the stream the server plays.
constexpr char kBuiltinSamples[] = "s16le 1ch 22050Hz";

struct ChosenSound
{
    const char* name;
    const char* file;
    int format;
    int channels;
    int rate;
    // As the server describes the stream.
    const char* samples;
};

class RingWithChosenSound : public RingWithSoundServer,
                            public ::testing::WithParamInterface<ChosenSound>
{
protected:
    // Where the ring is told to find the sound: the file's path, or its name
    // in the sound theme when it lies in the theme's folder.
    QString Written(const ChosenSound& c)
    {
        const bool theme = QString::fromUtf8(c.file).startsWith(u"sounds/");
        const QString path = data_.filePath(QString::fromUtf8(c.file));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        if (!WriteTone(path, c.format, c.channels, c.rate, 3.0)) {
            return {};
        }
        return theme ? QStringLiteral("theme:") + QFileInfo(path).completeBaseName() : path;
    }

    QTemporaryDir data_;
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", data_.path().toLocal8Bit()};
};

TEST_P(RingWithChosenSound, IsTheOnePlayedAndLoops)
{
    const ChosenSound& c = GetParam();
    const QString sound = Written(c);
    if (sound.isEmpty()) {
        GTEST_SKIP() << "this libsndfile cannot write " << c.file;
    }
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->SetSound(sound);
    ring->PrepareRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    const QString details = StreamDetails();
    EXPECT_TRUE(details.contains(QString::fromUtf8(c.samples))) << details.toStdString();
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    ASSERT_TRUE(WaitForStreams(0));

    // Back to the built-in clip for the next ring.
    ring->SetSound(QString());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_TRUE(StreamDetails().contains(QString::fromUtf8(kBuiltinSamples)));
}

INSTANTIATE_TEST_SUITE_P(
    RingWithSoundServer, RingWithChosenSound,
    ::testing::Values(ChosenSound{"Wav", "tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000,
                                  "s16le 2ch 48000Hz"},
                      ChosenSound{"Flac", "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 32000,
                                  "s16le 1ch 32000Hz"},
                      ChosenSound{"OggVorbis", "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2,
                                  44100, "s16le 2ch 44100Hz"},
                      ChosenSound{"Mp3", "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2,
                                  48000, "s16le 2ch 48000Hz"},
                      ChosenSound{"Theme", "sounds/freedesktop/stereo/alarm-clock-elapsed.oga",
                                  SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 32000, "s16le 2ch 32000Hz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Gone or damaged by the time the alarm comes: the built-in clip rings.
class RingWithLostSound : public RingWithSoundServer, public ::testing::WithParamInterface<bool>
{};

TEST_P(RingWithLostSound, FallsBackToTheBuiltInClip)
{
    const bool removed = GetParam();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 1.0));
    const std::unique_ptr<Ring> ring = CreateRing();
    ASSERT_EQ(ring->Check(path), QString());
    ring->SetSound(path);
    if (removed) {
        ASSERT_TRUE(QFile::remove(path));
    } else {
        // Cut inside its header.
        ASSERT_TRUE(QFile::resize(path, 30));
    }
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the alarm went silent with its sound";
    EXPECT_TRUE(StreamDetails().contains(QString::fromUtf8(kBuiltinSamples)));
    EXPECT_GT(RecordedLevel(), kAudible);
}

INSTANTIATE_TEST_SUITE_P(RingWithSoundServer, RingWithLostSound, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Removed" : "Damaged");
                         });

TEST_F(RingWithSoundServer, PreviewPlaysOnceOnItsOwnAndStopEndsIt)
{
    const QTemporaryDir dir;
    const QString shortTone = dir.filePath(QStringLiteral("short.wav"));
    const QString longTone = dir.filePath(QStringLiteral("long.flac"));
    ASSERT_TRUE(WriteTone(shortTone, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0.5));
    ASSERT_TRUE(WriteTone(longTone, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 30));
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->SetSound(longTone); // the ring's sound is not the one previewed
    std::atomic<int> ended = 0;
    ring->SetPreviewEndHandler([&ended] { ++ended; });

    ring->Preview(shortTone);
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_TRUE(StreamDetails().contains(u"s16le 2ch 48000Hz"));
    EXPECT_TRUE(WaitForStreams(0)) << "the preview did not end after its sound";
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended == 1; }, kPatienceMs))
        << "the end of the preview was not told";

    ring->Preview(QString());
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_TRUE(StreamDetails().contains(QString::fromUtf8(kBuiltinSamples)));
    ring->Preview(longTone); // in place of the one that plays
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return StreamDetails().contains(u"s16le 2ch 48000Hz") && Streams() == 1; },
        kPatienceMs));
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    EXPECT_EQ(Streams(), 0) << "the preview outlives the stop";

    // A ring is not cut short by a preview.
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    ring->Preview(shortTone);
    EXPECT_FALSE(
        QTest::qWaitFor([] { return !StreamDetails().contains(u"media.name = \"闹铃\""); }, 1000));
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
    EXPECT_EQ(ended, 1) << "only a preview played to its end is told";
    ring->SetPreviewEndHandler(nullptr);
}

} // namespace
