#include "RingSound.h"
#include "Platform.h"
#include "PulseAudioRing.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "SoundFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

// How a case makes its file in a folder of its own.
enum class Make
{
    Tone,
    Empty,
    Text,
    WavWithoutFrames,
    Nothing,
    Folder,
};

struct CheckCase
{
    const char* name;
    const char* file;
    Make make;
    int format = 0;
    int channels = 2;
    int rate = 48000;
    // A part of the reason Check gives; empty when the sound plays.
    const char* problem = "";
};

class RingSoundCheck : public ::testing::TestWithParam<CheckCase>
{};

TEST_P(RingSoundCheck, ReadsWhatPlaysAndSaysWhyTheRestCannot)
{
    const CheckCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    switch (c.make) {
    case Make::Tone:
        if (!WriteTone(path, c.format, c.channels, c.rate, 0.5)) {
            GTEST_SKIP() << "this libsndfile cannot write " << c.file;
        }
        break;
    case Make::Empty:
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
        break;
    case Make::Text: {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("07:30:00=开会\r\n这不是声音。\r\n");
        break;
    }
    case Make::WavWithoutFrames:
        ASSERT_TRUE(WriteTone(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 0));
        break;
    case Make::Nothing:
        break;
    case Make::Folder:
        ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(c.file)));
        break;
    }

    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"));
    const QString problem = ring.Check(path);
    EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    const RingSound read = ReadSoundFile(path);
    EXPECT_EQ(read.problem, problem);
    if (*c.problem != '\0') {
        EXPECT_FALSE(problem.isEmpty());
        EXPECT_EQ(read.clip, nullptr);
        return;
    }
    ASSERT_NE(read.clip, nullptr);
    EXPECT_EQ(read.clip->channels, c.channels);
    EXPECT_EQ(read.clip->rate, c.rate);
    EXPECT_EQ(read.clip->bitsPerSample, 16);
    // Lossy coders may pad or trim a little at the ends.
    const qsizetype frames = read.clip->pcm.size() / (2 * c.channels);
    EXPECT_NEAR(double(frames), c.rate * 0.5, c.rate * 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    RingSound, RingSoundCheck,
    ::testing::Values(
        CheckCase{"Wav", "tone.wav", Make::Tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        CheckCase{"WavFloat", "tone-float.wav", Make::Tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1,
                  44100},
        CheckCase{"Flac", "tone.flac", Make::Tone, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 96000},
        CheckCase{"OggVorbis", "tone.ogg", Make::Tone, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        CheckCase{"Mp3", "tone.mp3", Make::Tone, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2,
                  44100},
        CheckCase{"ChineseName", "铃声.wav", Make::Tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        CheckCase{"Empty", "empty.wav", Make::Empty, 0, 0, 0, "不是支持的声音格式"},
        CheckCase{"Text", "notes.mp3", Make::Text, 0, 0, 0, "不是支持的声音格式"},
        CheckCase{"NoFrames", "silent.wav", Make::WavWithoutFrames, 0, 0, 0, "没有声音"},
        CheckCase{"Missing", "gone.wav", Make::Nothing, 0, 0, 0, "无法读取文件"},
        CheckCase{"Folder", "sounds.wav", Make::Folder, 0, 0, 0, "无法读取文件"}),
    [](const auto& info) { return std::string(info.param.name); });

// A chosen "file" whose open or reads could wait for ever: a named pipe
// nothing writes to (a hung network mount waits alike), or a device. Check
// runs on the window's thread; the ring reads the same way on its own.
struct NotAFileCase
{
    const char* name;
    // Made in the case's folder; empty to take path as it is.
    bool fifo;
    bool linked; // chosen through a link to it
    const char* path = "";
};

class RingSoundNotAFile : public ::testing::TestWithParam<NotAFileCase>
{};

TEST_P(RingSoundNotAFile, IsRefusedAtOnceWithoutOpeningIt)
{
    const NotAFileCase& c = GetParam();
    const QTemporaryDir dir;
    QString path = QString::fromUtf8(c.path);
    if (c.fifo) {
        path = dir.filePath(QStringLiteral("铃声.mp3"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const QString target = path;
    if (c.linked) {
        path = dir.filePath(QStringLiteral("link.wav"));
        ASSERT_TRUE(QFile::link(target, path));
    }

    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"));
    std::promise<QString> checked;
    std::future<QString> problem = checked.get_future();
    std::thread window([&] { checked.set_value(ring.Check(path)); });
    const bool answered = problem.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    if (!answered && c.fifo) {
        // A writer lets the stuck open go on, so that the test can end.
        const int writer = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    window.join();
    ASSERT_TRUE(answered) << "Check waited on " << path.toStdString();
    const QString why = problem.get();
    EXPECT_TRUE(why.contains(u"不是普通文件")) << why.toStdString();
    EXPECT_EQ(ReadSoundFile(path).problem, why);
}

INSTANTIATE_TEST_SUITE_P(RingSound, RingSoundNotAFile,
                         ::testing::Values(NotAFileCase{"NamedPipe", true, false},
                                           NotAFileCase{"LinkToANamedPipe", true, true},
                                           NotAFileCase{"Device", false, false, "/dev/zero"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A read that does not end in time: the caller goes on, and the same sound is
// not waited for again until that read has ended.
TEST(RingSoundWithin, AReadThatHangsIsGivenUpOnAndNotWaitedForAgain)
{
    const auto tone = [] {
        auto clip = std::make_shared<WaveClip>(WaveClip{1, 8000, 16, QByteArray(16, '\1')});
        return RingSound{std::move(clip), {}};
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    const QString key = QStringLiteral("/mnt/hung/铃声.flac");

    const auto began = std::chrono::steady_clock::now();
    const RingSound first = ReadWithin(key, std::chrono::milliseconds(50), [&, released] {
        ++reads;
        released.wait();
        return RingSound{nullptr, QStringLiteral("never seen")};
    });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    EXPECT_EQ(first.clip, nullptr);
    EXPECT_TRUE(first.problem.contains(u"超时")) << first.problem.toStdString();

    const RingSound again = ReadWithin(key, std::chrono::seconds(10), [&] {
        ++reads;
        return tone();
    });
    EXPECT_EQ(again.clip, nullptr) << "waited for the sound that hangs once more";
    EXPECT_TRUE(again.problem.contains(u"超时")) << again.problem.toStdString();
    EXPECT_EQ(reads, 1);
    EXPECT_NE(ReadWithin(QStringLiteral("/home/铃声.flac"), std::chrono::seconds(10), tone).clip,
              nullptr)
        << "another sound is read as ever";

    // Once the hung read ends, the sound is read again.
    release.set_value();
    bool readAgain = false;
    for (int attempt = 0; attempt < 500 && !readAgain; ++attempt) {
        readAgain = ReadWithin(key, std::chrono::seconds(10), tone).clip != nullptr;
        if (!readAgain) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(readAgain);
}

// A data folder with the freedesktop theme's sounds in it, in place of the
// system's.
class ThemeSounds : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(home_.isValid() && system_.isValid()); }

    // A tone as the theme's sound, in the user's data folder or the system's.
    QString Add(bool inHome, const QString& file)
    {
        const QString folder =
            (inHome ? home_ : system_).filePath(QStringLiteral("sounds/freedesktop/stereo"));
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + u'/' + file;
        const int format = file.endsWith(u".wav") ? SF_FORMAT_WAV | SF_FORMAT_PCM_16
                                                  : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        EXPECT_TRUE(WriteTone(path, format, 1, 32000, 0.2));
        return path;
    }

    QTemporaryDir home_;
    QTemporaryDir system_;
    ScopedEnv dataHome_{"XDG_DATA_HOME", home_.path().toLocal8Bit()};
    ScopedEnv dataDirs_{"XDG_DATA_DIRS", system_.path().toLocal8Bit()};
};

TEST_F(ThemeSounds, AreFoundInTheUsersFolderFirstAndListedWhenAlarmLike)
{
    EXPECT_EQ(FindAlarmSounds().size(), 0);
    Add(false, QStringLiteral("alarm-clock-elapsed.oga"));
    const QString own = Add(true, QStringLiteral("alarm-clock-elapsed.wav"));
    Add(false, QStringLiteral("bell.oga"));
    Add(false, QStringLiteral("dialog-error.oga"));

    EXPECT_EQ(FindThemeSound(QStringLiteral("alarm-clock-elapsed")), own);
    QStringList values;
    for (const ThemeSound& sound : FindAlarmSounds()) {
        values << sound.value;
        EXPECT_FALSE(sound.label.isEmpty());
        EXPECT_FALSE(sound.label.contains(u'-'))
            << "not a readable name: " << sound.label.toStdString();
    }
    EXPECT_EQ(values, QStringList({QStringLiteral("theme:alarm-clock-elapsed"),
                                   QStringLiteral("theme:bell")}));

    PulseAudioRing ring(QStringLiteral(":/ring/ring.wav"));
    EXPECT_EQ(ring.Check(QStringLiteral("theme:bell")), QString());
    EXPECT_TRUE(ring.Check(QStringLiteral("theme:phone-incoming-call")).contains(u"声音主题"));
    // A name never leads out of the theme.
    EXPECT_TRUE(FindThemeSound(QStringLiteral("../stereo/bell")).isEmpty());
    EXPECT_EQ(ring.Check(QString()), QString()) << "the built-in clip";
}

} // namespace
