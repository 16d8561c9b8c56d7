#include "SoundEffectRing.h"

#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>

namespace {
// Bounds the wait for the clip at start; it is small and read from our resources.
constexpr int kLoadPatienceMs = 3000;
} // namespace

SoundEffectRing::SoundEffectRing(const QUrl& clip) : effect_(std::make_unique<QSoundEffect>())
{
    effect_->setSource(clip);
    effect_->setLoopCount(QSoundEffect::Infinite);
    // Qt's sample cache deadlocks at exit if a clip is still loading then, so
    // the load is finished here, before the program can end.
    if (effect_->status() == QSoundEffect::Loading) {
        QEventLoop loop;
        QObject::connect(effect_.get(), &QSoundEffect::statusChanged, &loop, [&loop, this] {
            if (effect_->status() != QSoundEffect::Loading) {
                loop.quit();
            }
        });
        QTimer::singleShot(kLoadPatienceMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

SoundEffectRing::~SoundEffectRing() = default;

void SoundEffectRing::PlayRing()
{
    // play() alone would carry on from wherever the clip is; a new alarm starts it afresh.
    effect_->stop();
    effect_->play();
}

void SoundEffectRing::StopRing()
{
    effect_->stop();
}
