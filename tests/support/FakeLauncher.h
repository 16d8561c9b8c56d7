#pragma once

#include "Launcher.h"
#include "QtPrinters.h"

#include <QList>
#include <QString>

#include <functional>
#include <ostream>

// Remembers each launcher the window asks for.
class FakeLauncher final : public Launcher
{
public:
    struct Call
    {
        QString target;
        QString name;
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& call, std::ostream* os)
        {
            PrintTo(call.target, os);
            *os << " named ";
            PrintTo(call.name, os);
        }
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
