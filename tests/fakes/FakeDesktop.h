#pragma once

#include "Autostart.h"
#include "ErrorSink.h"
#include "TrayHost.h"

#include <QStringList>

#include <functional>

// A tray that is there or not, as the test says.
class FakeTrayHost final : public TrayHost
{
public:
    bool Available() const override { return available; }
    bool available = true;
};

// The login entry as a flag, with a folder that may refuse the change.
class FakeLoginStart final : public LoginStart
{
public:
    bool Available() const override { return available; }
    bool Enabled() const override { return enabled; }
    bool Set(bool on) override
    {
        if (!writable)
            return false;
        enabled = on;
        return true;
    }

    bool available = true;
    bool enabled = false; // the entry points at us
    bool writable = true; // the folder takes a change
};

// Keeps every box's text instead of showing it.
class FakeErrorSink final : public ErrorSink
{
public:
    void Show(const QString& text) override
    {
        boxes.append(text);
        if (whileBoxOpen)
            whileBoxOpen();
    }
    void Warn(const QString& text) override { refusals.append(text); }
    void Log(const QString& text) override { logged.append(text); }

    QStringList boxes;    // texts of the error boxes shown
    QStringList logged;   // errors sent to the log instead
    QStringList refusals; // warnings about the user's input
    std::function<void()> whileBoxOpen;
};
