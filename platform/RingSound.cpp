/*
 * Reads a sound into memory as a WaveClip, or gives the reason it cannot, worded for the user.
 * ReadRingSound picks the source: the built-in WAV, or a theme sound or file path, both read
 * through ReadSoundFile. ReadWithin runs a read on a detached thread and waits for it up to a
 * limit; the two share a PendingRead, and a read given up on is listed by key in Overdue until it
 * ends. While a key is listed, new reads of it are refused, so retries do not pile up hung
 * threads.
 */
#include "RingSound.h"

#include "Settings.h"
#include "SndfileLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pulse/sample.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr sf_count_t kChunkFrames = 4096;

RingSound Problem(const QString& why)
{
    return RingSound{nullptr, why};
}

RingSound NotAFile(mode_t mode)
{
    return Problem(S_ISDIR(mode) ? QStringLiteral("无法读取文件：这是一个文件夹")
                                 : QStringLiteral("无法读取文件：这不是普通文件"));
}

RingSound CannotOpen(int error)
{
    return Problem(
        error == ENOENT
            ? QStringLiteral("无法读取文件：文件不存在")
            : QStringLiteral("无法读取文件：%1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

// What the ring waits for of reads that have not ended in time, by sound.
// Never destroyed: such a read may end as the program exits.
struct OverdueReads
{
    std::mutex mutex;
    // A multiset, as two reads of one sound may start before either is overdue; each then has its
    // own entry.
    std::multiset<QString> sounds;
};

OverdueReads& Overdue()
{
    static auto* overdue = new OverdueReads;
    return *overdue;
}

// One read on its own thread, shared by it and its caller.
struct PendingRead
{
    std::mutex mutex;
    std::condition_variable done;
    std::optional<RingSound> result;
    // The caller gave up waiting: the read counts as overdue until it ends.
    bool abandoned = false;
};

} // namespace

RingSound ReadSoundFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat named = {};
    if (::stat(name.constData(), &named) != 0) {
        return CannotOpen(errno);
    }
    if (!S_ISREG(named.st_mode)) {
        return NotAFile(named.st_mode);
    }
    // Without waiting, should a pipe have taken the file's place meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return CannotOpen(errno);
    }
    // The name may lead to something else since stat, so the open descriptor is checked too; what
    // it refers to can no longer be swapped.
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return NotAFile(opened.st_mode);
    }
    QFile file;
    // From here the QFile owns the descriptor and closes it on each return.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        return Problem(QStringLiteral("无法读取文件：%1").arg(file.errorString()));
    }
    std::string loadError;
    const SndfileLibrary* sf = SndfileLibrary::Get(loadError);
    if (sf == nullptr) {
        // Plain WAV needs no decoder.
        if (std::optional<WaveClip> clip = ReadWaveClip(file.read(kLongestSoundBytes))) {
            return RingSound{std::make_shared<const WaveClip>(std::move(*clip)), {}};
        }
        return Problem(
            QStringLiteral("缺少声音解码库（%1）").arg(QString::fromStdString(loadError)));
    }
    SF_INFO format{};
    // SF_FALSE leaves the descriptor to the QFile; otherwise both would close it. The decoder
    // itself must be closed on each path below.
    SNDFILE* decoder = sf->open_fd(file.handle(), SFM_READ, &format, SF_FALSE);
    if (decoder == nullptr) {
        return Problem(QStringLiteral("不是支持的声音格式"));
    }
    if (format.channels <= 0 || format.channels > int(PA_CHANNELS_MAX)) {
        sf->close(decoder);
        return Problem(QStringLiteral("声道太多（%1 个）").arg(format.channels));
    }
    if (format.samplerate <= 0 || unsigned(format.samplerate) > PA_RATE_MAX) {
        sf->close(decoder);
        return Problem(QStringLiteral("采样率不受支持（%1 Hz）").arg(format.samplerate));
    }
    auto clip = std::make_shared<WaveClip>();
    clip->channels = format.channels;
    clip->rate = format.samplerate;
    clip->bitsPerSample = 16;
    const qsizetype frameBytes = qsizetype(sizeof(short)) * format.channels;
    // Whole frames only: a 16-bit stereo frame is 4 bytes, which gives 8388608 frames, about 190
    // seconds at 44100 Hz.
    const sf_count_t longest = kLongestSoundBytes / frameBytes;
    // Some formats only estimate their length.
    clip->pcm.reserve(std::clamp<sf_count_t>(format.frames, 0, longest) * frameBytes);
    sf_count_t frames = 0;
    QString damage;
    while (frames < longest) {
        const sf_count_t want = std::min(kChunkFrames, longest - frames);
        // Room for the full request is made first, as the decoder writes straight into the buffer.
        // The unfilled tail is cut off after the loop.
        clip->pcm.resize((frames + want) * frameBytes);
        const sf_count_t got = sf->readf_short(
            decoder, reinterpret_cast<short*>(clip->pcm.data()) + frames * format.channels, want);
        frames += std::max<sf_count_t>(got, 0);
        // A short read means the end or damage; the decoder's error tells them apart.
        if (got < want) {
            if (sf->error(decoder) != SF_ERR_NO_ERROR) {
                damage = QString::fromLocal8Bit(sf->strerror(decoder));
            }
            break;
        }
    }
    sf->close(decoder);
    clip->pcm.resize(frames * frameBytes);
    // A file damaged past its start plays what could be read.
    if (frames == 0) {
        return Problem(damage.isEmpty() ? QStringLiteral("文件里没有声音")
                                        : QStringLiteral("文件已损坏（%1）").arg(damage));
    }
    clip->pcm.squeeze();
    return RingSound{std::move(clip), {}};
}

QString FindThemeSound(const QString& name)
{
    // A name is one file's name in the theme, never a way out of it.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.')) {
        return {};
    }
    // The nesting sets the precedence: data folder first, then stereo before the theme's own
    // folder, then .oga, .ogg, .wav.
    const QStringList roots =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& root : roots) {
        for (const char* folder : {"/sounds/freedesktop/stereo/", "/sounds/freedesktop/"}) {
            for (const char* extension : {".oga", ".ogg", ".wav"}) {
                const QString path = root + QLatin1String(folder) + name + QLatin1String(extension);
                if (QFileInfo(path).isFile()) {
                    return path;
                }
            }
        }
    }
    return {};
}

RingSound ReadRingSound(const QString& sound, const QString& builtinPath)
{
    if (sound.isEmpty()) {
        QFile file(builtinPath);
        if (file.open(QIODevice::ReadOnly)) {
            if (std::optional<WaveClip> clip = ReadWaveClip(file.readAll())) {
                return RingSound{std::make_shared<const WaveClip>(std::move(*clip)), {}};
            }
        }
        return Problem(QStringLiteral("内置铃声无法读取"));
    }
    if (sound.startsWith(QLatin1String(kThemeRingPrefix))) {
        // The array's size counts the closing null, hence the minus one: "theme:" has size 7, so 6
        // characters are dropped and "theme:bell" leaves "bell".
        const QString name = sound.mid(qsizetype(std::size(kThemeRingPrefix)) - 1);
        const QString path = FindThemeSound(name);
        if (path.isEmpty()) {
            return Problem(QStringLiteral("声音主题里没有“%1”").arg(name));
        }
        return ReadSoundFile(path);
    }
    return ReadSoundFile(sound);
}

RingSound ReadWithin(const QString& key, std::chrono::milliseconds limit,
                     std::function<RingSound()> read)
{
    OverdueReads& overdue = Overdue();
    {
        const std::lock_guard lock(overdue.mutex);
        if (overdue.sounds.contains(key)) {
            return Problem(QStringLiteral("读取文件超时（上一次读取仍未结束）"));
        }
    }
    // Shared ownership keeps this alive for the thread after a caller that gave up has returned.
    auto pending = std::make_shared<PendingRead>();
    try {
        std::thread([pending, key, read = std::move(read)] {
            RingSound result = read();
            bool abandoned = false;
            {
                const std::lock_guard lock(pending->mutex);
                pending->result = std::move(result);
                // Read under the lock that stores the result, so either the caller finds the
                // result in time or the thread learns it was given up on.
                abandoned = pending->abandoned;
            }
            pending->done.notify_all();
            if (abandoned) {
                OverdueReads& overdue = Overdue();
                const std::lock_guard lock(overdue.mutex);
                // Erases one entry through its iterator; erasing by key would drop those of other
                // reads too.
                overdue.sounds.erase(overdue.sounds.find(key));
            }
        }).detach();
    } catch (const std::system_error& e) {
        return Problem(QStringLiteral("无法读取文件：%1").arg(QString::fromLocal8Bit(e.what())));
    }

    std::unique_lock lock(pending->mutex);
    // The predicate is checked before waiting, so a read that has already ended is not missed, and
    // a spurious wake-up does not count as a timeout.
    if (pending->done.wait_for(lock, limit, [&] { return pending->result.has_value(); })) {
        return std::move(*pending->result);
    }
    pending->abandoned = true;
    {
        // Still under the pending mutex: the thread cannot see abandoned before the entry is in,
        // so its erase finds one.
        const std::lock_guard overdueLock(overdue.mutex);
        overdue.sounds.insert(key);
    }
    return Problem(QStringLiteral("读取文件超时（%1 秒内没有读完）")
                       .arg(std::chrono::duration<double>(limit).count()));
}

RingSound ReadRingSoundWithin(const QString& sound, const QString& builtinPath,
                              std::chrono::milliseconds limit)
{
    // The built-in clip skips the thread and the limit, so it is read even when no thread can be
    // started.
    if (sound.isEmpty()) {
        return ReadRingSound(sound, builtinPath);
    }
    return ReadWithin(sound, limit,
                      [sound, builtinPath] { return ReadRingSound(sound, builtinPath); });
}
