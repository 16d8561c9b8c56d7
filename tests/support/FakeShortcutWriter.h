#pragma once

#include <QList>
#include <QString>

#include <functional>

// Stands in for CreateAppShortcut and remembers each call.
struct FakeShortcutWriter
{
    struct Call
    {
        QString target;
        QString name;
        QString folder;
        int csidl = 0;
        bool operator==(const Call&) const = default;
    };

    QList<Call> calls;
    bool result = true;
    std::function<void()> onCall; // runs inside the call, to look at the caller's state

    std::function<bool(const QString&, const QString&, const QString&, int)> Function()
    {
        return
            [this](const QString& target, const QString& name, const QString& folder, int csidl) {
                calls.append({target, name, folder, csidl});
                return result;
            };
    }
};
