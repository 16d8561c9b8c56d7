#pragma once

#include <QString>

#include <exception>

// The one error type the program raises. Handlers let it propagate to the
// window's guard, which shows Message() in the error box.
class AppError : public std::exception
{
public:
    explicit AppError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};
