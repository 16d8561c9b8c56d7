#pragma once

#include "Ring.h"

#include <QUrl>

#include <memory>

class QSoundEffect;

// The ring through Qt Multimedia: one looping sound effect for the whole
// process. Lives on the GUI thread, which must run an event loop.
class SoundEffectRing final : public Ring
{
public:
    explicit SoundEffectRing(const QUrl& clip);
    ~SoundEffectRing() override;

    void PlayRing() override;
    void StopRing() override;

private:
    std::unique_ptr<QSoundEffect> effect_;
};
