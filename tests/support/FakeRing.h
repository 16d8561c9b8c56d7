#pragma once

#include "AppError.h"
#include "Ring.h"

// Counts what was asked of the ring; can be told to fail.
class FakeRing final : public Ring
{
public:
    void PrepareRing() override { ++prepares; }
    void PlayRing() override
    {
        if (failPlay)
            throw AppError(QStringLiteral("The sound device is busy"));
        ++plays;
        ringing = true;
    }
    void StopRing() override
    {
        ++stops;
        ringing = false;
    }

    int prepares = 0;
    int plays = 0;
    int stops = 0;
    bool ringing = false;
    bool failPlay = false;
};
