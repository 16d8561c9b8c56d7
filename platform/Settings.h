#pragma once

#include "SettingsText.h"

#include <QString>

// The settings file beside the list, or, where the list's folder takes no new
// file, in the user's config folder.
class SettingsFile
{
public:
    SettingsFile(QString besideList, QString inConfig);

    // The file there is (beside the list first), or the defaults. What a save
    // beside the list that was killed left is cleared first: only while no
    // other copy runs on the list.
    SettingsText Load() const;
    // Where the next save goes; throws AppError when it cannot be written.
    void Save(const SettingsText& read, const AlarmSettings& values);
    QString Path() const;

private:
    QString besideList_;
    QString inConfig_;
};
