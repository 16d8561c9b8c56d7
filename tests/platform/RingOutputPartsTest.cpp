/*
 * Checks on their own the pieces that decide how a ring treats its output, with no sound server
 * started. A found level goes through IsQuiet, OutputNote and RaisedLevel, which say whether it is
 * too low, what the user is told and what it is raised to. WriteOutputLevel and ReadOutputLevel
 * carry that level through text, and RaisedOutput keeps it in a file which one holder at a time
 * may have. RingStreamVolume gives the stream's own volume over time, and OutputCare passes on
 * notes without repeating them. The cases that touch the disk each work in a temporary folder of
 * their own.
 */
#include "PulseOutput.h"
#include "QtPrinters.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// gtest finds it beside the type.
void PrintTo(const OutputLevel& level, std::ostream* out)
{
    *out << level.sink << (level.muted ? " muted" : "") << " at";
    // The count bounds the loop, since only that many values of the array are set.
    for (unsigned channel = 0; channel < level.volume.channels; ++channel) {
        *out << ' ' << level.volume.values[channel];
    }
}

namespace {

constexpr pa_volume_t kFull = PA_VOLUME_NORM;

// Builds a level on one fixed sink, one volume for each channel. The count given must fit the
// level's array, as the copy does not check it.
OutputLevel Level(bool muted, std::vector<pa_volume_t> volumes)
{
    OutputLevel level;
    level.sink = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    level.muted = muted;
    level.volume.channels = uint8_t(volumes.size());
    std::copy(volumes.begin(), volumes.end(), level.volume.values);
    return level;
}

// One output as found, whether the ring may raise it, and what follows. The last field is compared
// only for a quiet output that may be raised, so the other rows can leave it empty.
struct Found
{
    const char* name;
    OutputLevel level;
    bool raised;
    const char* note; // empty when heard
    OutputLevel raisedTo;
};

void PrintTo(const Found& found, std::ostream* out)
{
    *out << found.name;
}

class OutputFound : public ::testing::TestWithParam<Found>
{};

TEST_P(OutputFound, IsToldOfAndRaisedAsItNeeds)
{
    const Found& c = GetParam();
    EXPECT_EQ(OutputNote(c.level, c.raised), QString::fromUtf8(c.note));
    // A note and quietness go together: an output is told of exactly when it counts as quiet,
    // raised or not.
    EXPECT_EQ(IsQuiet(c.level), *c.note != '\0');
    if (c.raised && IsQuiet(c.level)) {
        EXPECT_EQ(RaisedLevel(c.level), c.raisedTo);
    }
}

// Of 65536, 3277 is 5%. A tenth is 6553, which still counts as heard, while 6552 is quiet although
// its note rounds to 10%. A muted output at a quarter and a third is only unmuted, because its
// volume is high enough already.
INSTANTIATE_TEST_SUITE_P(
    RingOutput, OutputFound,
    ::testing::Values(
        Found{"Muted", Level(true, {kFull, kFull}), true, "系统声音已静音，已为响铃临时打开",
              Level(false, {kFull, kFull})},
        Found{"MutedNotRaised",
              Level(true, {kFull, kFull}),
              false,
              "系统声音已静音，铃声可能听不到",
              {}},
        Found{"MutedKeepsItsVolume", Level(true, {kFull / 4, kFull / 3}), true,
              "系统声音已静音，已为响铃临时打开", Level(false, {kFull / 4, kFull / 3})},
        Found{"FivePercent", Level(false, {3277, 2949}), true, "系统音量只有5%，已为响铃临时调高",
              Level(false, {kFull, kFull})},
        Found{"ZeroNotRaised", Level(false, {0}), false, "系统音量只有0%，铃声可能听不到", {}},
        // The loudest channel decides: one side may be turned down on purpose.
        Found{"OneChannelHeard", Level(false, {0, kFull / 10}), false, "", {}},
        Found{"JustBelowATenth", Level(false, {kFull / 10 - 1, kFull / 10 - 1}), true,
              "系统音量只有10%，已为响铃临时调高", Level(false, {kFull, kFull})},
        Found{"Full", Level(false, {kFull, kFull}), true, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RingOutput, TheStreamsVolumeIsTheRingsAndFadesInEvenlyOverHalfAMinute)
{
    const pa_volume_t full = RingStreamVolume({.volumePercent = 100}, 0);
    EXPECT_EQ(full, kFull);
    EXPECT_EQ(RingStreamVolume({.volumePercent = 50}, 0), kFull / 2);
    // Zero is lifted to one percent, and 250 below is cut to full volume.
    EXPECT_EQ(RingStreamVolume({.volumePercent = 0}, 0), RingStreamVolume({.volumePercent = 1}, 0))
        << "a ring is never silenced by its volume";
    EXPECT_EQ(RingStreamVolume({.volumePercent = 250}, 0), kFull);

    // The fade climbs from silence to the volume the same ring has without a fade.
    const RingLoudness fading{.volumePercent = 60, .fadeIn = true};
    const pa_volume_t target = RingStreamVolume({.volumePercent = 60}, 0);
    EXPECT_EQ(RingStreamVolume(fading, 0), PA_VOLUME_MUTED);
    pa_volume_t last = PA_VOLUME_MUTED;
    int steps = 0;
    // Samples every 10 ms and runs half a second past the end, so that an overshoot or a fall
    // after the fade would show. No step may exceed a hundredth of the target.
    for (int ms = 0; ms <= RingLoudness::kFadeInSeconds * 1000 + 500; ms += 10) {
        const pa_volume_t now = RingStreamVolume(fading, ms / 1000.0);
        ASSERT_GE(now, last) << "falls at " << ms << " ms";
        ASSERT_LE(now - last, target / 100) << "jumps at " << ms << " ms";
        steps += now != last ? 1 : 0;
        last = now;
    }
    EXPECT_EQ(last, target);
    // Guards against a fade made of a few coarse steps.
    EXPECT_GE(steps, 100);
    // One unit of slack allows for rounding at the halfway point.
    EXPECT_NEAR(RingStreamVolume(fading, RingLoudness::kFadeInSeconds / 2.0), target / 2, 1);
    // A shorter fade, as a test may have it.
    EXPECT_EQ(RingStreamVolume(fading, 2, 2), target);
}

TEST(RingOutput, TheStateFileKeepsEachChannelAndRefusesWhatIsNotOne)
{
    const OutputLevel level = Level(true, {3277, 2949, 0, kFull});
    EXPECT_EQ(ReadOutputLevel(WriteOutputLevel(level)), level);

    const QByteArray whole = WriteOutputLevel(level);
    // In turn: nothing, a file cut short, no object, no sink name, a number for the mute flag,
    // fewer volumes than channels, a negative volume, a volume as text, and no channels.
    for (const QByteArray& text :
         {QByteArray(), whole.left(whole.size() / 2), QByteArray("[]"),
          QByteArray(R"({"sink":"","muted":false,"channels":1,"volume":[1]})"),
          QByteArray(R"({"sink":"s","muted":0,"channels":1,"volume":[1]})"),
          QByteArray(R"({"sink":"s","muted":false,"channels":2,"volume":[1]})"),
          QByteArray(R"({"sink":"s","muted":false,"channels":1,"volume":[-1]})"),
          QByteArray(R"({"sink":"s","muted":false,"channels":1,"volume":["1"]})"),
          QByteArray(R"({"sink":"s","muted":false,"channels":0,"volume":[]})")}) {
        EXPECT_EQ(ReadOutputLevel(text), std::nullopt) << text.toStdString();
    }
}

TEST(RingOutput, ARaisedOutputIsKeptPrivatelyAndHeldWhileOurs)
{
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/Vellidor/raised-output.json"));
    const OutputLevel was = Level(false, {3277, 2949});
    // The file is held for as long as this object lives, so it has to outlast the checks below.
    std::optional<RaisedOutput> raised = RaisedOutput::Save(path, was);
    ASSERT_TRUE(raised);
    // The mask covers the permission bits of group and others. The folders that Save had to create
    // are checked as well.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & 0x0077, 0);
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("state"))).permissions() & 0x0077, 0);
    EXPECT_FALSE(RaisedOutput::Load(path)) << "taken from the copy that holds it";
    // A second save must not replace the level already kept. Was() below would otherwise give the
    // muted zeros.
    EXPECT_FALSE(RaisedOutput::Save(path, Level(true, {0, 0})));

    // The program killed: what it held is free.
    raised.reset();
    std::optional<RaisedOutput> left = RaisedOutput::Load(path);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Was(), was);
}

TEST(RingOutput, TheProgramsStateFolderIsMadeTheUsersAlone)
{
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Vellidor"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder exists beforehand and is open to others, so Save has to tighten it and not merely
    // create it privately.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    ASSERT_TRUE(
        RaisedOutput::Save(folder + QStringLiteral("/raised-output.json"), Level(true, {kFull})));
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
}

TEST(RingOutput, NotesAreToldOnceAndClearedWhenTheRingStops)
{
    OutputCare care{QString()};
    QStringList told;
    // Ending before a handler is set must do no harm and tell nothing.
    care.Ended();
    care.SetHandler([&](const QString& note) { told << note; });
    care.Noted(QStringLiteral("系统声音已静音，铃声可能听不到"));
    // A ring that connects again finds it so again.
    care.Noted(QStringLiteral("系统声音已静音，铃声可能听不到"));
    // The first end clears the note with an empty one. The second has nothing left to clear and
    // stays quiet.
    care.Ended();
    care.Ended();
    EXPECT_EQ(told, QStringList({QStringLiteral("系统声音已静音，铃声可能听不到"), QString()}));
}

} // namespace
