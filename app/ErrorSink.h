#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

// A modal box titled with the program's name, its text shown as typed and
// never read as markup: a folder named "<h1>x" is no heading.
void ShowPlainTextBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                      QMessageBox::StandardButton button = QMessageBox::Ok);

// Where the window's errors and refusals go.
class ErrorSink
{
public:
    virtual ~ErrorSink() = default;
    // An error, as the finished box text; modal.
    virtual void Show(const QString& text) = 0;
    // A refusal of the user's input, naming the field to fix; modal.
    virtual void Warn(const QString& text) = 0;
    // Told without holding anything up: a box that is not modal, one at a
    // time (a later text replaces the one shown).
    virtual void Notice(const QString& text) = 0;
    // An error that must not bring up a box (one is open already, or it would
    // come back every time).
    virtual void Log(const QString& text) = 0;
};

// Message boxes over the given window, and standard error.
class MessageBoxes final : public ErrorSink
{
public:
    // The window may come later (the boxes are then centred on the screen).
    void SetWindow(QWidget* window) { window_ = window; }

    void Show(const QString& text) override;
    void Warn(const QString& text) override;
    void Notice(const QString& text) override;
    void Log(const QString& text) override;

private:
    QWidget* window_ = nullptr;
    QPointer<QMessageBox> notice_;
};
