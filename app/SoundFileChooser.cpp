/*
 * Answers the chooser interface through ChooseSoundFile(), passing an empty result on unchanged.
 */
#include "SoundFileChooser.h"

#include "SettingsPage.h"

QString SoundFileDialog::Choose(QWidget* parent)
{
    return ChooseSoundFile(parent);
}
