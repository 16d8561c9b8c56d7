#include "ErrorSink.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

void MessageBoxes::Show(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, window_);
    box.exec();
}

void MessageBoxes::Warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, window_);
    box.exec();
}

void MessageBoxes::Log(const QString& text)
{
    std::fprintf(stderr, "vellidor: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
