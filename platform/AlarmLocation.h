#pragma once

#include <QString>

class ExecutableFolder;

// What start-up finds out about the executable's folder and the user's data
// folder, taken as plain facts so that the choice can be tried without root.
struct AlarmFolderFacts
{
    bool installed = false;      // the install marked this copy (see LocateAlarmList)
    bool folderFound = true;     // the executable's folder is known
    bool folderWritable = false; // this user may create files in it
    bool fileExists = false;     // a time.dat beside the executable
    bool fileWritable = false;   // ... that this user may write
    bool dataFolderKnown = true; // the user has a data folder
    bool dataFileExists = false; // a time.dat in the data folder
};

enum class AlarmFolder
{
    Executable, // beside the executable, as a portable copy keeps it
    Data,       // the user's data folder
    // The data folder, started from a copy of the list beside the executable:
    // one this user may read but not change, or one an installed copy kept
    // there before it was marked.
    DataFromExecutable,
    None, // nowhere: no list is read or written
};

AlarmFolder ChooseAlarmFolder(const AlarmFolderFacts& facts);

struct AlarmListLocation
{
    // The list as Qt opens it; empty for AlarmFolder::None.
    QString path;
    // The list as messages name it.
    QString shown;
    AlarmFolder folder = AlarmFolder::None;
    // Something the user must be told at start (in Chinese), or empty.
    QString note;
};

// Gathers the facts and chooses, changing nothing: where LocateAlarmList
// puts the list, unless preparing the data folder fails. Its note is empty.
AlarmListLocation FindAlarmList(const ExecutableFolder& executable, const QString& dataFolder,
                                const QByteArray& installMark);

// The same, and then prepares the chosen place: creates the data
// folder and copies a read-only list there. dataFolder is the user's data
// folder for this program (empty when there is none). installMark is the path,
// relative to the executable's folder, of the file that the install alone
// puts there: a copy that finds it is installed and keeps its list in the
// data folder wherever it could write; one run from where it was built or
// unpacked finds none. Empty when the build has no install mark.
AlarmListLocation LocateAlarmList(const ExecutableFolder& executable, const QString& dataFolder,
                                  const QByteArray& installMark);
