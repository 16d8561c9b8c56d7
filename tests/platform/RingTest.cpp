/*
 * Checks the WAVE reader against files built byte by byte, and the ring from the outside, by
 * asking the sound server through pactl and parec what it holds and plays. The ring works on
 * threads of its own, so a test calls it and then polls the server or the captured standard error
 * until a deadline. The capture is set up before the ring is created, so that its first complaint
 * is not missed. The sound cases differ in the server they meet: one already running, none, a mute
 * socket, or a private daemon that the test stops and starts through PULSE_SERVER.
 */
#include "Platform.h"
#include "PulseAudioRing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// The limit of one wait, not of a whole test. Waits nest: a poll under this limit may itself block
// on a pactl that has the same limit.
constexpr int kPatienceMs = 5000;
// Root-mean-square levels on the scale of signed 16-bit samples, where full scale is 32767. A
// failed recording gives -1, which no check for an audible ring accepts.
constexpr double kAudible = 100.0;
constexpr double kSilent = 1.0;

// Playback streams the sound server holds right now.
int Streams()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(kPatienceMs) || pactl.exitCode() != 0) {
        // The failure is recorded and the test goes on. The -1 matches no count a test waits for,
        // so a broken pactl is not taken for a server without streams.
        ADD_FAILURE() << "pactl failed: " << pactl.readAllStandardError().toStdString();
        return -1;
    }
    int streams = 0;
    for (const QByteArray& line : pactl.readAllStandardOutput().split('\n')) {
        // The output ends in a line break, so the split leaves an empty last piece: two streams
        // give three pieces, of which two count. No output at all gives one empty piece and so
        // zero.
        streams += line.trimmed().isEmpty() ? 0 : 1;
    }
    return streams;
}

bool WaitForStreams(int count)
{
    // Events are processed between the looks, and the first look that matches ends the wait, even
    // if the count would change later.
    return QTest::qWaitFor([count] { return Streams() == count; }, kPatienceMs);
}

// Whether a client of ours is connected to the sound server.
bool Connected()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("clients")});
    pactl.waitForFinished(kPatienceMs);
    // The long listing prints properties in this form. If pactl fails its output is empty, which
    // reads as not connected, and a caller that polls just asks again.
    return pactl.readAllStandardOutput().contains("application.name = \"Vellidor\"");
}

// What the server knows of its playback streams, their properties included.
QString StreamDetails()
{
    QProcess pactl;
    // The short listing that serves for counting leaves the properties out, so the long one is
    // read here.
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    pactl.waitForFinished(kPatienceMs);
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

// Root-mean-square level of what the null sink plays, from its monitor.
double RecordedLevel()
{
    QProcess parec;
    // Raw mono sound has no header to skip, so the bytes can be taken as 16-bit samples just as
    // they arrive.
    parec.start(QStringLiteral("parec"),
                {QStringLiteral("--device=vellidor_null.monitor"), QStringLiteral("--raw"),
                 QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                 QStringLiteral("--rate=44100")});
    if (!parec.waitForStarted(kPatienceMs)) {
        return -1;
    }
    QByteArray pcm;
    // Keep the event loop running while a fifth of a second of sound comes in.
    const bool complete = QTest::qWaitFor(
        [&] {
            pcm += parec.readAllStandardOutput();
            // A fifth of a second is 44100 / 5 = 8820 samples, or 17640 bytes. A parec that has
            // ended also ends the wait, since no more sound can come from it.
            return pcm.size() >= 44100 / 5 * 2 || parec.state() != QProcess::Running;
        },
        kPatienceMs);
    // parec records until it is stopped. Its exit is waited for below, before the QProcess goes
    // out of scope.
    parec.kill();
    if (!complete) {
        return -1;
    }
    parec.waitForFinished(kPatienceMs);
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    // The division drops an odd last byte, half a sample, if the read ended inside one.
    const qsizetype count = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Squared and summed as double: two samples of -32768 already add up to more than a 32-bit
        // int holds.
        sum += double(samples[i]) * samples[i];
    }
    // Samples of 300 and -400 give 250000 / 2 = 125000, whose root is about 354. With no samples
    // there is no level to give, and the division by zero is avoided.
    return count > 0 ? std::sqrt(sum / count) : -1;
}

// The ring's own lines on standard error while this lives; the ring writes
// them from its loop threads, so this catches the descriptor itself.
class StderrCapture
{
public:
    StderrCapture()
    {
        // Text still buffered belongs to the old standard error, so it has to leave before the
        // descriptor is switched.
        std::fflush(stderr);
        // Keeps the old target open under another number; dup2 below closes it under its own, and
        // without this copy it could not be put back.
        saved_ = dup(STDERR_FILENO);
        EXPECT_TRUE(file_.open());
        // The file has a handle only once it is open. From here on, whatever any thread writes to
        // the descriptor lands in the file, whether it goes through stdio or not.
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        // The same order as in the constructor: what was buffered during the capture goes to the
        // file, and only then does the descriptor point back.
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    QStringList Complaints() const
    {
        std::fflush(stderr);
        // Opened afresh by name to have a read position of its own. The handle of file_ shares its
        // position with standard error, so reading through it would move the place where the next
        // line is written.
        QFile written(file_.fileName());
        if (!written.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines;
        for (const QByteArray& line : written.readAll().split('\n')) {
            // Qt, the client library or a daemon may write here too; only lines with these words
            // count as complaints of the ring.
            if (line.contains("cannot ring")) {
                lines << QString::fromUtf8(line);
            }
        }
        return lines;
    }

    bool WaitForComplaints(qsizetype count) const
    {
        // Lines stay in the file, so a count reached earlier returns at once. More lines than
        // asked for also pass, which is why tests compare the exact number afterwards.
        return QTest::qWaitFor([&] { return Complaints().size() >= count; }, kPatienceMs);
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// Sets an environment variable for the test's length; the sound server's
// client library reads them at every connection.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name)
    {
        // qgetenv gives an empty value for an unset variable too. Asking first keeps the two
        // apart, so that the destructor unsets what was not set before.
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name);
        }
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (old_) {
            qputenv(name_, *old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<QByteArray> old_;
};

// --- the clip ------------------------------------------------------------------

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

QByteArray Chunk(const char* id, const QByteArray& body, std::optional<quint32> declared = {})
{
    // The size field normally holds the length of the body; a declared size replaces it, to build
    // files whose header does not match their content.
    QByteArray chunk = QByteArray(id, 4) + Le32(declared.value_or(quint32(body.size()))) + body;
    // A body of odd length is followed by a zero byte that its size leaves out: "abc" declares 3
    // and takes up 4. With a declared size nothing is added, so the file ends exactly where the
    // case wants it to.
    if (!declared && body.size() % 2 != 0) {
        chunk += '\0';
    }
    return chunk;
}

QByteArray Fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits, int blockAlign = -1)
{
    // The bytes of one frame: 2 channels of 16 bits give 4. Cases pass their own value where the
    // derived one would be useless, as 0 bits would give 0, or where it has to be wrong.
    const quint16 align = blockAlign >= 0 ? quint16(blockAlign) : quint16(channels * bits / 8);
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits));
}

// The extensible header, naming its sample format by the first two bytes of a GUID.
QByteArray FmtExtensible(quint16 subFormat, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 align = quint16(channels * bits / 8);
    // The length is given because the bytes contain zeros, at which a plain string constructor
    // would stop. With the two bytes of the sub-format they make the 16 of a GUID.
    const QByteArray guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    // The field of 22 counts the bytes that follow it: 2 + 4 + 2 + 14.
    return Chunk("fmt ", Le16(0xFFFE) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits) + Le16(22) + Le16(bits) + Le32(0) +
                             Le16(subFormat) + guidTail);
}

QByteArray Riff(const QByteArray& chunks, const char* form = "WAVE")
{
    // The size counts the four bytes of the form and the chunks, but not the eight bytes before
    // the form.
    return "RIFF" + Le32(quint32(4 + chunks.size())) + QByteArray(form, 4) + chunks;
}

struct WaveCase
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    QByteArray file;
    // Expected when the clip is playable; nothing when it is refused.
    std::optional<WaveClip> clip;
};

WaveClip Clip(int channels, int rate, int bits, qsizetype pcmBytes)
{
    // The same filler byte as in kPcm, so that the expected sound equals what the file holds, byte
    // for byte.
    return {channels, rate, bits, QByteArray(pcmBytes, '\x11')};
}

const QByteArray kPcm(8, '\x11');

std::vector<WaveCase> WaveCases()
{
    // Playable files come first, with the clip expected of them. Seven bytes of 16-bit mono keep
    // three whole frames, 6 bytes; a declared 1000 or 0xFFFFFFFF over 8 real bytes yields those 8.
    // The refused files follow, most of them a good file with one thing changed. FormatTooShort
    // takes 14 bytes of the 16-byte format body, after the 8 bytes of its chunk header.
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
    // Must stop the test on a mismatch, because the lines below read both clips when the first is
    // there.
    ASSERT_EQ(clip.has_value(), c.clip.has_value());
    if (clip) {
        EXPECT_EQ(clip->channels, c.clip->channels);
        EXPECT_EQ(clip->rate, c.clip->rate);
        EXPECT_EQ(clip->bitsPerSample, c.clip->bitsPerSample);
        EXPECT_EQ(clip->pcm, c.clip->pcm);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WaveClipTest, ::testing::ValuesIn(WaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveClip, OurOwnClipIsPcm)
{
    QFile resource(QStringLiteral(":/ring/ring.wav"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const std::optional<WaveClip> clip = ReadWaveClip(resource.readAll());
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->rate, 22050);
    EXPECT_EQ(clip->bitsPerSample, 16);
    EXPECT_EQ(clip->pcm.size(), 4 * 22050 * 2) << "four seconds of chime";
}

// --- with a sound server (with-null-sink.sh) -------------------------------------

TEST(RingWithSoundServer, PlayOpensOneAudibleStreamAndStopEndsIt)
{
    // The counts below take in the streams of every client, so the test makes sense only on a
    // server that plays nothing yet.
    ASSERT_EQ(Streams(), 0);
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    // PlayRing returns before the server has the stream, so its arrival is waited for.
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
    // Asked once, without a wait: by the time StopRing returns, the server must already have
    // dropped the stream.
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
    // Here the wait is meant to run out. The full half second passes when all is well, and a
    // stream that shows up at any look ends it early as a failure.
    EXPECT_FALSE(QTest::qWaitFor([] { return Streams() != 0; }, 500))
        << "a ring stopped before it started plays on";
}

TEST(RingWithSoundServer, ManyAlarmsInOneTickAreHeard)
{
    const std::unique_ptr<Ring> ring = CreateRing();
    // Readied ahead, as the window does when an alarm is near: connected, silent.
    ring->PrepareRing();
    // Waiting for the connection first gives the zero below its meaning: connected and silent, not
    // merely too early.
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
        // Starts are not counted: one stop has to end what forty calls asked for. The second round
        // then shows that the ring can start again after such a burst.
        ring->StopRing();
        ASSERT_TRUE(WaitForStreams(0));
    }
}

// --- without a sound server ---------------------------------------------------------

TEST(RingWithoutSoundServer, PlayAndStopDoNoHarm)
{
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->StopRing();
    ring->PlayRing();
    QCoreApplication::processEvents();
    ring->PlayRing();
    ring->StopRing();
    // Left ringing on purpose, so that the destructor meets a ring that was asked for and never
    // stopped. The test passes if nothing crashes or hangs.
    ring->PlayRing();
    QCoreApplication::processEvents();
}

TEST(RingWithoutSoundServer, TellsOnceThatItCannotRing)
{
    const StderrCapture stderrCapture;
    {
        // The inner block destroys the ring before the complaints are counted, so that a line
        // written while it shuts down is counted too.
        const std::unique_ptr<Ring> ring = CreateRing();
        for (int alarm = 0; alarm < 20; ++alarm) {
            ring->PlayRing();
            // Only the first round really waits here. Later ones find the first line still in the
            // file, and the short pause below is what gives their attempt time to fail.
            ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
            // The next attempt starts after this one has failed, with or
            // without an acknowledgement in between.
            QTest::qWait(20);
            // Even rounds are stopped and odd ones are not, so the next PlayRing comes in turn to
            // a silent ring and to one still asked for.
            if (alarm % 2 == 0) {
                ring->StopRing();
            }
        }
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(complaints[0].contains(u"sound server")) << complaints[0].toStdString();
    // The server's reason follows the colon.
    EXPECT_GT(complaints[0].section(QStringLiteral(": "), -1).trimmed().size(), 3)
        << complaints[0].toStdString();
}

TEST(RingWithoutSoundServer, AnUnreadableClipIsToldOnce)
{
    const StderrCapture stderrCapture;
    {
        // Built directly, not through CreateRing, to name a clip that is not among the resources.
        PulseAudioRing ring(QStringLiteral(":/ring/missing.wav"));
        ring.PlayRing();
        ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
        ring.PlayRing();
        ring.StopRing();
        ring.PlayRing();
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    // No server answers here either, so this word shows that the one complaint is about the clip
    // and not about the connection.
    EXPECT_TRUE(complaints[0].contains(u"clip")) << complaints[0].toStdString();
}

// A machine without the sound server's client library: the ring says why
// once, whether it looked for the library ahead of a ring or at the ring, and
// never crashes.
class RingWithoutItsLibrary : public ::testing::TestWithParam<bool>
{};

TEST_P(RingWithoutItsLibrary, TellsOnceWhyItCannotRing)
{
    const StderrCapture stderrCapture;
    {
        // The second argument is the library to load. No system has one of this name, so loading
        // fails even where the real library is installed.
        PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"), "libvellidor-no-such-sound.so.0");
        if (GetParam()) {
            ring.PrepareRing();
            ASSERT_TRUE(stderrCapture.WaitForComplaints(1)) << "not told until an alarm rings";
            ring.PrepareRing();
        }
        ring.PlayRing();
        // When prepared, the line is already there and this returns at once; otherwise the first
        // ring has to write it.
        ASSERT_TRUE(stderrCapture.WaitForComplaints(1));
        ring.StopRing();
        ring.PlayRing();
        ring.PlayRing();
    }
    const QStringList complaints = stderrCapture.Complaints();
    ASSERT_EQ(complaints.size(), 1) << complaints.join(u'\n').toStdString();
    EXPECT_TRUE(complaints[0].contains(u"sound server cannot be reached"))
        << complaints[0].toStdString();
    EXPECT_TRUE(complaints[0].contains(u"libvellidor-no-such-sound.so.0"))
        << "the loader's reason is missing: " << complaints[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(RingWithoutSoundServer, RingWithoutItsLibrary, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Prepared" : "AtTheFirstRing");
                         });

// A socket that takes connections and never answers: the client library
// waits half a minute for a greeting there.
class MuteServer
{
public:
    MuteServer()
    {
        path_ = dir_.filePath(QStringLiteral("native")).toLocal8Bit();
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and its last byte is never copied over, so the path stays
        // terminated even if it had to be cut.
        std::strncpy(address.sun_path, path_.constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Nothing ever calls accept. The kernel completes connections into the queue by itself, so
        // a client gets through and then waits for a greeting that does not come.
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    ~MuteServer() { close(fd_); }
    MuteServer(const MuteServer&) = delete;
    MuteServer& operator=(const MuteServer&) = delete;

    QByteArray Address() const { return "unix:" + path_; }

private:
    QTemporaryDir dir_;
    QByteArray path_;
    int fd_ = -1;
};

TEST(RingWithoutSoundServer, AServerThatNeverAnswersHoldsNothingUp)
{
    const MuteServer server;
    // Set before the ring exists and restored after the inner block has destroyed it, so the ring
    // sees this address all its life.
    const ScopedEnv env("PULSE_SERVER", server.Address());
    QElapsedTimer timer;
    timer.start();
    {
        const std::unique_ptr<Ring> ring = CreateRing();
        ring->PlayRing();
        ring->StopRing();
    }
    // The time includes the destructor, which must not wait for the pending connection either. The
    // limit lies far below the half minute the library would take.
    EXPECT_LT(timer.elapsed(), 5000) << "the ring waited for the server's greeting";
}

// --- a sound server that comes and goes -----------------------------------------------

// A private null-sink server like with-null-sink.sh's, which the test can
// stop and start again on the same socket.
class SoundServer
{
public:
    SoundServer()
        : env_("PULSE_SERVER",
               "unix:" + dir_.filePath(QStringLiteral("pulse/native")).toLocal8Bit())
    {}
    ~SoundServer() { Stop(); }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool Start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The daemon puts its socket in pulse/native under this folder, the path PULSE_SERVER
        // names. With HOME moved as well, it leaves the user's own settings and server alone.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        environment.insert(QStringLiteral("HOME"), dir_.path());
        daemon_.setProcessEnvironment(environment);
        daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("-F"),
                       QStringLiteral(VELLIDOR_TEST_PULSE_CONFIG), QStringLiteral("--daemonize=no"),
                       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                       QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")});
        // A started process does not listen yet. The server counts as up once pactl, which finds
        // it through the same PULSE_SERVER, gets an answer.
        return daemon_.waitForStarted(kPatienceMs) &&
               QTest::qWaitFor(
                   [] {
                       QProcess pactl;
                       pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                       return pactl.waitForFinished(kPatienceMs) && pactl.exitCode() == 0;
                   },
                   kPatienceMs);
    }

    void Stop()
    {
        // Makes a second call harmless: the destructor calls this again after a test has stopped
        // the server itself.
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(kPatienceMs)) {
                daemon_.kill();
                daemon_.waitForFinished(kPatienceMs);
            }
        }
    }

private:
    // The order of these members matters: the variable's value is built from the folder's path,
    // and on destruction the daemon goes first and the folder last.
    QTemporaryDir dir_;
    ScopedEnv env_;
    QProcess daemon_;
};

TEST(RingAndItsSoundServer, RingsOnceTheServerIsUpAndTellsAgainWhenItIsGone)
{
    const StderrCapture stderrCapture;
    SoundServer server;
    const std::unique_ptr<Ring> ring = CreateRing();
    // PULSE_SERVER already names the private socket, but nothing listens there yet, so this
    // attempt has to fail.
    ring->PlayRing();
    ASSERT_TRUE(stderrCapture.WaitForComplaints(1));

    ASSERT_TRUE(server.Start());
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring never looked for the server again";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();

    // Having rung in between, the next failure is news again.
    server.Stop();
    ring->PlayRing();
    // The first complaint is still in the file, so a count of two means that a new line was
    // written after the ring had been heard.
    ASSERT_TRUE(stderrCapture.WaitForComplaints(2));
    EXPECT_EQ(stderrCapture.Complaints().size(), 2);
}

// Whether the first ring was acknowledged before the server went away.
class RingAcrossARestart : public ::testing::TestWithParam<bool>
{};

TEST_P(RingAcrossARestart, TheNextRingIsHeard)
{
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1));
    EXPECT_GT(RecordedLevel(), kAudible);
    // Without the stop, the ring is still asked for when its server goes away, and the next
    // PlayRing comes on top of a stream that was lost.
    if (GetParam()) {
        ring->StopRing();
    }

    server.Stop();
    ASSERT_TRUE(server.Start());
    ring->PlayRing();
    // The restarted daemon begins with no streams, so this one can only come from a new
    // connection.
    ASSERT_TRUE(WaitForStreams(1)) << "the ring kept to the server that is gone";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
}

TEST(RingAndItsSoundServer, AConnectionReadiedBeforeARestartIsNotReliedOn)
{
    const StderrCapture stderrCapture;
    SoundServer server;
    ASSERT_TRUE(server.Start());
    const std::unique_ptr<Ring> ring = CreateRing();
    ring->PrepareRing();
    ASSERT_TRUE(QTest::qWaitFor(Connected, kPatienceMs));

    server.Stop();
    ASSERT_TRUE(server.Start());
    // Called while the ring may still hold the connection to the old daemon. PlayRing follows at
    // once, with no time given to notice the loss first.
    ring->PrepareRing();
    ring->PlayRing();
    ASSERT_TRUE(WaitForStreams(1)) << "the ring kept to the server that is gone";
    EXPECT_GT(RecordedLevel(), kAudible);
    ring->StopRing();
    EXPECT_TRUE(WaitForStreams(0));
    EXPECT_EQ(stderrCapture.Complaints(), QStringList())
        << "the loss of a connection no ring used was told as a ring that failed";
}

INSTANTIATE_TEST_SUITE_P(RingAndItsSoundServer, RingAcrossARestart, ::testing::Bool(),
                         [](const auto& info) {
                             return std::string(info.param ? "Acknowledged" : "StillRinging");
                         });

} // namespace
