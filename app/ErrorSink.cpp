/*
 * Puts finished texts into message boxes or on standard error. Show and Warn block in
 * ShowPlainTextBox until the box is answered, while Notice returns at once and keeps its box in
 * notice_ for reuse.
 */
#include "ErrorSink.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

void ShowPlainTextBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                      QMessageBox::StandardButton button)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, button, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MessageBoxes::Show(const QString& text)
{
    ShowPlainTextBox(window_, QMessageBox::Critical, text);
}

void MessageBoxes::Warn(const QString& text)
{
    ShowPlainTextBox(window_, QMessageBox::Warning, text);
}

void MessageBoxes::Notice(const QString& text)
{
    // The box deletes itself on closing and the QPointer then reads null, so the next notice
    // builds a new box; one still open just gets the new text.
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
