#pragma once

#include "MachineWaker.h"

#include <optional>

// Records the moment the machine would be woken at.
class FakeMachineWaker final : public MachineWaker
{
public:
    using MachineWaker::MachineWaker;

    void WakeAt(qint64 utcSeconds) override
    {
        armedAt = utcSeconds;
        ++arms;
    }
    void Disarm() override
    {
        armedAt.reset();
        ++disarms;
    }
    QString Problem() const override { return problem; }
    // What the real one does when it finds it cannot wake the machine.
    void Fail(const QString& why)
    {
        problem = why;
        emit ProblemChanged(why);
    }

    std::optional<qint64> armedAt;
    int arms = 0;
    int disarms = 0;
    QString problem;
};
