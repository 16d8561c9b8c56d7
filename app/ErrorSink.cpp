#include "ErrorSink.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

void Box(QMessageBox::Icon icon, const QString& text, QWidget* window)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, window);
    box.exec();
}

} // namespace

void MessageBoxes::Show(const QString& text)
{
    Box(QMessageBox::Critical, text, window_);
}

void MessageBoxes::Warn(const QString& text)
{
    Box(QMessageBox::Warning, text, window_);
}

void MessageBoxes::Log(const QString& text)
{
    std::fprintf(stderr, "vellidor: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
