#pragma once

#include <QString>

class QWidget;

// Asks the user for a sound file to ring with.
class SoundFileChooser
{
public:
    virtual ~SoundFileChooser() = default;
    // Empty when none is chosen.
    virtual QString Choose(QWidget* parent) = 0;
};

// The file dialog.
class SoundFileDialog final : public SoundFileChooser
{
public:
    QString Choose(QWidget* parent) override;
};
