#include "SoundEffectRing.h"

#include <QSoundEffect>

SoundEffectRing::SoundEffectRing(const QUrl& clip) : effect_(std::make_unique<QSoundEffect>())
{
    effect_->setSource(clip);
    effect_->setLoopCount(QSoundEffect::Infinite);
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
