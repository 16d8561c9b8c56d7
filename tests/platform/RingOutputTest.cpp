/*
 * Runs whole rings against a sound server started for each case and looks at the result from
 * outside, through pactl. A case sets the sink with SetSink, plays a ring from NewRing, and then
 * compares the sink, the stream's volume, the notes told and the state file with what it expects.
 * The state file holds the level found before the output was raised, so that it can be put back
 * when the ring stops, when the ring is destroyed, or by RestoreOutput at a later start. The
 * server and the ring act in their own time, so most checks wait for a state instead of reading it
 * once.
 */
#include "Platform.h"
#include "PulseOutput.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "SoundFiles.h"
#include "SoundServer.h"
#include "StateFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

// Used both in the pactl commands and in the levels written to the state file, so that the two
// speak of the same sink.
constexpr char kSink[] = "vellidor_null";
constexpr int kFull = int(PA_VOLUME_NORM);

// A volume as the mixers show it.
int Percent(int percent)
{
    // Rounds to the nearest unit: 55% of 65536 is 36044.8 and gives 36045, where cutting off would
    // be one short of the exact comparison.
    return int(std::lround(kFull * percent / 100.0));
}

// Runs one pactl command to its end and returns what it printed. A failure marks the test as
// failed but does not stop it, so callers may get empty text.
QString Pactl(const QStringList& arguments)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(kPatienceMs) || pactl.exitCode() != 0) {
        ADD_FAILURE() << "pactl " << arguments.join(u' ').toStdString()
                      << " failed: " << pactl.readAllStandardError().toStdString();
    }
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

// The raw volume of each channel on the first "Volume:" line of what pactl says.
std::vector<int> Volumes(const QString& text)
{
    std::vector<int> volumes;
    // Takes the text after the first "Volume:" up to the end of that line. Without such a line the
    // result is empty.
    const QString line = text.section(QStringLiteral("Volume:"), 1, 1).section(u'\n', 0, 0);
    // Matches only a number directly followed by a space and a slash. In "front-left: 3277 / 5% /
    // -78.06 dB" that is 3277, since the percent sign keeps the 5 out.
    static const QRegularExpression raw(QStringLiteral(R"((\d+) /)"));
    for (const QRegularExpressionMatch& match : raw.globalMatch(line)) {
        volumes.push_back(match.captured(1).toInt());
    }
    return volumes;
}

// The test's sink as the server has it, and as a ring leaves it.
struct Sink
{
    bool muted = false;
    std::vector<int> volumes;
    bool operator==(const Sink&) const = default;
};

void PrintTo(const Sink& sink, std::ostream* out)
{
    *out << (sink.muted ? "muted" : "unmuted") << " at";
    for (const int volume : sink.volumes) {
        *out << ' ' << volume;
    }
}

// Asks in two separate commands, so a change in between can give a mixed state. WaitForSink simply
// asks again.
Sink SinkNow()
{
    return {Pactl({QStringLiteral("get-sink-mute"), QLatin1String(kSink)}).contains(u"yes"),
            Volumes(Pactl({QStringLiteral("get-sink-volume"), QLatin1String(kSink)}))};
}

void SetSink(const Sink& sink)
{
    Pactl({QStringLiteral("set-sink-mute"), QLatin1String(kSink),
           QLatin1String(sink.muted ? "1" : "0")});
    // Plain integers are raw volumes to pactl, one for each channel, so that unequal channels can
    // be set and compared exactly.
    QStringList volume = {QStringLiteral("set-sink-volume"), QLatin1String(kSink)};
    for (const int channel : sink.volumes) {
        volume << QString::number(channel);
    }
    Pactl(volume);
}

// Every channel and the mute flag must match exactly. Gives false once the patience runs out.
bool WaitForSink(const Sink& sink)
{
    return QTest::qWaitFor([&] { return SinkNow() == sink; }, kPatienceMs);
}

// The volume of the one stream that plays; empty when none does.
std::vector<int> StreamVolumes()
{
    return Volumes(Pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}));
}

// Turns a sink as these cases describe it into the form the state file is written from.
OutputLevel LevelOf(const Sink& sink)
{
    OutputLevel level;
    level.sink = kSink;
    level.muted = sink.muted;
    level.volume.channels = uint8_t(sink.volumes.size());
    std::copy(sink.volumes.begin(), sink.volumes.end(), level.volume.values);
    return level;
}

// Each case has a sound server of its own and a state folder of its own.
class RingOutput : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server_.Start()) << "the sound server did not start"; }

    // With no loudness given, the ring raises a quiet output: the case ended by quitting relies on
    // it. The ring's notes go to the fixture's log, which outlives the ring as a local of the
    // test.
    std::unique_ptr<Ring> NewRing(const RingLoudness& loudness = {})
    {
        std::unique_ptr<Ring> ring = CreateRing();
        ring->SetLoudness(loudness);
        ring->SetOutputNoteHandler(notes_.Handler());
        return ring;
    }

    static QString StateFile() { return StateFolder() + QStringLiteral("/raised-output.json"); }

    // A ring's first note, once it is told.
    QString WaitForNote()
    {
        // After a timeout the value below is a null string, so the caller's comparison fails
        // without an index out of range.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !notes_.Reasons().isEmpty(); }, kPatienceMs))
            << "no note of the output";
        return notes_.Reasons().value(0);
    }

    // The order matters: the folder must exist before its path goes into the environment, and it
    // is removed only after the variable has been restored.
    QTemporaryDir state_;
    ScopedEnv stateHome_{"XDG_STATE_HOME", state_.path().toLocal8Bit()};
    SoundServer server_;
    FailureLog notes_;
};

// An output too quiet to hear, the note expected, and the sink expected during the ring. Where
// raising is off, the last equals the first.
struct QuietSink
{
    const char* name;
    Sink before;
    bool raise;
    const char* note;
    Sink ringing; // as the ring has it
};

void PrintTo(const QuietSink& sink, std::ostream* out)
{
    *out << sink.name;
}

class RingOnAQuietOutput : public RingOutput, public ::testing::WithParamInterface<QuietSink>
{};

TEST_P(RingOnAQuietOutput, IsToldRaisedForTheRingAndPutBackExactlyAfter)
{
    const QuietSink& c = GetParam();
    SetSink(c.before);
    const std::unique_ptr<Ring> ring = NewRing({.raiseQuietOutput = c.raise});
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_EQ(WaitForNote(), QString::fromUtf8(c.note));
    EXPECT_TRUE(WaitForSink(c.ringing))
        << "while it rings: " << ::testing::PrintToString(SinkNow());
    // The sound is measured only when raised, as the output otherwise stays too quiet for it.
    if (c.raise) {
        EXPECT_GT(RecordedLevel(), kAudible);
        const QFileInfo file(StateFile());
        EXPECT_TRUE(file.exists()) << "raised with nothing on disk to put it back from";
        EXPECT_EQ(file.permissions() & 0x0077, 0)
            << "others may read " << file.filePath().toStdString();
        EXPECT_EQ(QFileInfo(file.path()).permissions() & 0x0077, 0);
    } else {
        EXPECT_FALSE(QFile::exists(StateFile()));
    }

    ring->StopRing();
    EXPECT_TRUE(WaitForSink(c.before)) << "after the ring: " << ::testing::PrintToString(SinkNow());
    // The file may go a moment after the volume is back, so it gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(StateFile()); }, kPatienceMs));
    // Exactly two: the note at the start and the empty one that clears it.
    EXPECT_EQ(notes_.Reasons(), QStringList({QString::fromUtf8(c.note), QString()}));

    // The next ring finds it as quiet again.
    ring->PlayRing();
    EXPECT_TRUE(WaitForSink(c.ringing));
    ring->StopRing();
    EXPECT_TRUE(WaitForSink(c.before));
}

// The unequal channels show that each is put back to its own value. In the muted and low case the
// note speaks of the mute alone, yet the volume is raised too.
INSTANTIATE_TEST_SUITE_P(RingOutput, RingOnAQuietOutput,
                         ::testing::Values(QuietSink{"Muted",
                                                     {true, {kFull, kFull}},
                                                     true,
                                                     "系统声音已静音，已为响铃临时打开",
                                                     {false, {kFull, kFull}}},
                                           QuietSink{"FivePercent",
                                                     {false, {3277, 2949}},
                                                     true,
                                                     "系统音量只有5%，已为响铃临时调高",
                                                     {false, {kFull, kFull}}},
                                           QuietSink{"MutedAndLow",
                                                     {true, {3277, 6000}},
                                                     true,
                                                     "系统声音已静音，已为响铃临时打开",
                                                     {false, {kFull, kFull}}},
                                           QuietSink{"MutedNotRaised",
                                                     {true, {3277, 3277}},
                                                     false,
                                                     "系统声音已静音，铃声可能听不到",
                                                     {true, {3277, 3277}}},
                                           QuietSink{"LowNotRaised",
                                                     {false, {3277, 2949}},
                                                     false,
                                                     "系统音量只有5%，铃声可能听不到",
                                                     {false, {3277, 2949}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RingOutput, AnOutputThatCanBeHeardIsLeftAloneAndNotTold)
{
    // A tenth of full volume.
    const Sink before{false, {kFull / 10, kFull / 10}};
    // 6553 of 65536, the lowest volume that is still left alone.
    SetSink(before);
    const std::unique_ptr<Ring> ring = NewRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    // Expects the wait to run out: half a second without a note.
    EXPECT_FALSE(QTest::qWaitFor([&] { return !notes_.Reasons().isEmpty(); }, 500));
    EXPECT_EQ(SinkNow(), before);
    ring->StopRing();
    // With no note told, stopping sends no empty one either.
    EXPECT_EQ(notes_.Reasons(), QStringList());
    EXPECT_FALSE(QFile::exists(StateFile()));
}

// What comes back is the level from before the first alarm, not the user's 30000. If the second
// alarm took the sink as it then was for the one to restore, the last comparison would fail.
TEST_F(RingOutput, ARingEndedByQuittingPutsBackWhatTheUserChangedMeanwhile)
{
    const Sink before{true, {3277, 3277}};
    SetSink(before);
    std::unique_ptr<Ring> ring = NewRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForSink({false, {kFull, kFull}}));
    // The user moves the slider while it rings.
    SetSink({false, {30000, 30000}});
    // Another alarm while it rings keeps the output raised.
    ring->PlayRing();
    // Destroying the ring must finish the restoring before it returns, because the sink is read
    // right after, without a wait.
    ring.reset();
    EXPECT_EQ(SinkNow(), before) << "quitting left the output raised";
    EXPECT_FALSE(QFile::exists(StateFile()));
}

// What a ring that was never stopped left: the program was killed while the
// output was raised.
class RingOutputLeft : public RingOutput
{
protected:
    // Writes the state file by hand, in a folder nothing has made yet. The file is closed on
    // return, before a ring looks at it.
    void Leave(const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(StateFolder()));
        QFile file(StateFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    const Sink before_{true, {3277, 2949}};
    const Sink raised_{false, {kFull, kFull}};
};

TEST_F(RingOutputLeft, IsPutBackAtStart)
{
    Leave(WriteOutputLevel(LevelOf(before_)));
    SetSink(raised_);
    const std::unique_ptr<Ring> ring = NewRing();
    // No ring is played here: restoring needs only the file, and it tells the user nothing.
    ring->RestoreOutput();
    EXPECT_TRUE(WaitForSink(before_)) << ::testing::PrintToString(SinkNow());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(StateFile()); }, kPatienceMs));
    EXPECT_EQ(notes_.Reasons(), QStringList());
}

TEST_F(RingOutputLeft, ThatAnotherRunningCopyHoldsIsLeftToIt)
{
    Leave(WriteOutputLevel(LevelOf(before_)));
    SetSink(raised_);
    // A lock from flock belongs to this opening of the file, so it shuts out the ring's own
    // opening even within the same process.
    const int fd = ::open(QFile::encodeName(StateFile()).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const std::unique_ptr<Ring> ring = NewRing();
    ring->RestoreOutput();
    // The level left behind is muted and the sink now is not, so a mute would show that it was put
    // back.
    EXPECT_FALSE(QTest::qWaitFor([] { return SinkNow().muted; }, 500))
        << "put back under the ring of the copy that raised it";
    EXPECT_TRUE(QFile::exists(StateFile()));
    ::close(fd);
}

TEST_F(RingOutputLeft, CutShortBeforeTheOutputWasTouchedIsDropped)
{
    // Twenty bytes are not a whole level. The file is written before the output is raised, so a
    // cut one means that there is nothing to undo.
    Leave(WriteOutputLevel(LevelOf(before_)).left(20));
    SetSink(raised_);
    const std::unique_ptr<Ring> ring = NewRing();
    ring->RestoreOutput();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(StateFile()); }, kPatienceMs));
    EXPECT_EQ(SinkNow(), raised_);
}

TEST_F(RingOutput, TheStreamPlaysAtTheRingsVolumeFromTheNextRing)
{
    const std::unique_ptr<Ring> ring = NewRing({.volumePercent = 40});
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    // One value, as the stream has a single channel: 40% of 65536 is 26214.
    EXPECT_EQ(StreamVolumes(), std::vector<int>{Percent(40)});
    ring->StopRing();

    ring->PrepareRing();
    ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));
    // Set after the connection was readied, so the volume has to be taken when the ring starts and
    // not when it connects.
    ring->SetLoudness({.volumePercent = 55});
    ring->PlayRing(); // on the connection readied before
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_EQ(StreamVolumes(), std::vector<int>{Percent(55)});
    ring->StopRing();

    // A preview is heard as the ring will be once faded in.
    ring->SetLoudness({.volumePercent = 25, .fadeIn = true});
    // The preview skips the fade and is at 16384, a quarter of full volume, from the start.
    ring->Preview(QString());
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_EQ(StreamVolumes(), std::vector<int>{Percent(25)});
}

TEST_F(RingOutput, AFadingRingStartsQuietAndRises)
{
    const std::unique_ptr<Ring> ring = NewRing({.volumePercent = 80, .fadeIn = true});
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    const std::vector<int> first = StreamVolumes();
    // Makes sure that there is a value before first[0] is read below.
    ASSERT_EQ(first.size(), 1U);
    // Moments in, far below the ring's volume.
    EXPECT_LT(first[0], Percent(80) / 20) << "starts loud";
    // Keeps the last reading, which the check after the second alarm compares against.
    std::vector<int> later;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            later = StreamVolumes();
            return later.size() == 1 && later[0] > first[0];
        },
        2000))
        << "it does not rise";
    // Another alarm while it fades does not start it over.
    ring->PlayRing();
    // A fade started over would drop below the reading taken before. The size check skips a moment
    // in which no stream is listed.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
            const std::vector<int> now = StreamVolumes();
            return now.size() == 1 && now[0] < later[0];
        },
        500));
}

} // namespace
