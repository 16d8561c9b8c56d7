#pragma once

#include "Launcher.h"

#include <QList>
#include <QString>

#include <functional>

// Remembers each launcher the window asks for.
class FakeLauncher final : public Launcher
{
public:
    struct Call
    {
        QString target;
        QString name;
        bool operator==(const Call&) const = default;
    };

    bool Write(const QString& target, const QString& name) override
    {
        calls.append({target, name});
        if (onCall)
            onCall();
        return result;
    }

    QList<Call> calls;
    bool result = true;
    std::function<void()> onCall; // runs inside the call, to look at the caller's state
};
