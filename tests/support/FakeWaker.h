#pragma once

#include "Waker.h"

#include <optional>

// Remembers the wake asked for; a test wakes the program itself.
class FakeWaker final : public Waker
{
public:
    void WakeIn(qint64 inMs) override { armedInMs = inMs; }
    void Cancel() override { armedInMs.reset(); }

    std::optional<qint64> armedInMs;
};
