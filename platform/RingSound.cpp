#include "RingSound.h"

#include "Settings.h"
#include "SndfileLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <pulse/sample.h>

#include <algorithm>
#include <string>

namespace {

constexpr sf_count_t kChunkFrames = 4096;

RingSound Problem(const QString& why)
{
    return RingSound{nullptr, why};
}

} // namespace

RingSound ReadSoundFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return Problem(QStringLiteral("无法读取文件：文件不存在"));
    }
    if (info.isDir()) {
        return Problem(QStringLiteral("无法读取文件：这是一个文件夹"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    const sf_count_t longest = kLongestSoundBytes / frameBytes;
    // Some formats only estimate their length.
    clip->pcm.reserve(std::clamp<sf_count_t>(format.frames, 0, longest) * frameBytes);
    sf_count_t frames = 0;
    QString damage;
    while (frames < longest) {
        const sf_count_t want = std::min(kChunkFrames, longest - frames);
        clip->pcm.resize((frames + want) * frameBytes);
        const sf_count_t got = sf->readf_short(
            decoder, reinterpret_cast<short*>(clip->pcm.data()) + frames * format.channels, want);
        frames += std::max<sf_count_t>(got, 0);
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
        const QString name = sound.mid(qsizetype(std::size(kThemeRingPrefix)) - 1);
        const QString path = FindThemeSound(name);
        if (path.isEmpty()) {
            return Problem(QStringLiteral("声音主题里没有“%1”").arg(name));
        }
        return ReadSoundFile(path);
    }
    return ReadSoundFile(sound);
}
