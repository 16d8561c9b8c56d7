#include "ErrorSink.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

void Box(QMessageBox::Icon icon, const QString& text, QWidget* window)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, window);
    // Paths and messages are shown as typed: a folder named "<h1>x" is no heading.
    box.setTextFormat(Qt::PlainText);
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

void MessageBoxes::Notice(const QString& text)
{
    if (!notice_) {
        notice_ = new QMessageBox(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                                  QString(), QMessageBox::Ok, window_);
        notice_->setTextFormat(Qt::PlainText);
        notice_->setAttribute(Qt::WA_DeleteOnClose);
        notice_->setModal(false);
    }
    notice_->setText(text);
    notice_->show();
}

void MessageBoxes::Log(const QString& text)
{
    std::fprintf(stderr, "vellidor: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}
