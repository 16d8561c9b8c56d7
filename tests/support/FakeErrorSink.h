#pragma once

#include "ErrorSink.h"

#include <QStringList>

#include <functional>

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
    void Notice(const QString& text) override { notices.append(text); }
    void Log(const QString& text) override { logged.append(text); }

    QStringList boxes;    // texts of the error boxes shown
    QStringList logged;   // errors sent to the log instead
    QStringList refusals; // warnings about the user's input
    QStringList notices;  // boxes that hold nothing up
    std::function<void()> whileBoxOpen;
};
