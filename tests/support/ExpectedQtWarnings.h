#pragma once

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// Warnings Qt gives in the tests' own surroundings, which say nothing about
// the program and would bury a failing case's output: each is left out where
// it comes word for word. Every other message goes through as before.
namespace ExpectedQtWarnings {

struct Warning
{
    const char* category;
    const char* message;
};

inline constexpr Warning kExpected[] = {
    // The tray icon looks for a signal only the X11 platform plugin has.
    {"qt.core.qobject.connect", "QObject::connect: No such signal "
                                "QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)"},
    // The offscreen platform plugin can neither raise a window nor pass on
    // its size hints, and has no window manager to ask.
    {"default", "This plugin does not support raise()"},
    {"default", "This plugin does not support propagateSizeHints()"},
};

inline QtMessageHandler next = nullptr;

inline void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        for (const Warning& expected : kExpected) {
            if (QByteArrayView(context.category) == expected.category &&
                message == QLatin1StringView(expected.message))
                return;
        }
    }
    if (next != nullptr)
        next(type, context, message);
}

// Before the application object, whose making may warn already.
inline void Install()
{
    next = qInstallMessageHandler(&Filter);
}

} // namespace ExpectedQtWarnings
