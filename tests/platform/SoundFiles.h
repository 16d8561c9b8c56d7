#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

// A steady sine tone written with libsndfile in the given major format and
// encoding; false when this libsndfile cannot write it.
inline bool WriteTone(const QString& path, int format, int channels, int rate, double seconds,
                      double amplitude = 0.5)
{
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    if (!sf_format_check(&info)) {
        return false;
    }
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    const auto frames = static_cast<sf_count_t>(rate * seconds);
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        const float value = float(amplitude * std::sin(2 * M_PI * 440.0 * double(frame) / rate));
        for (int channel = 0; channel < channels; ++channel) {
            samples[static_cast<size_t>(frame * channels + channel)] = value;
        }
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && written;
}

// What the ring told its failure handler, in order; set on the ring before
// it and outlives it.
class FailureLog
{
public:
    std::function<void(const QString&)> Handler()
    {
        return [this](const QString& reason) {
            const std::lock_guard lock(mutex_);
            reasons_.append(reason);
        };
    }
    QStringList Reasons() const
    {
        const std::lock_guard lock(mutex_);
        return reasons_;
    }

private:
    mutable std::mutex mutex_;
    QStringList reasons_;
};
