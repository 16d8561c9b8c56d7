#pragma once

#include "SoundFileChooser.h"

// The file the user picks in the file dialog, as the test sets it.
class FakeSoundFileChooser final : public SoundFileChooser
{
public:
    QString Choose(QWidget* /*parent*/) override { return chosen; }

    QString chosen; // empty: the dialog is cancelled
};
