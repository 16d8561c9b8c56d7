#pragma once

#include "AlarmFile.h"

#include <QObject>
#include <QString>

#include <optional>

class AlarmSchedule;
class EntryListModel;
class ListReadAhead;
class ListWatcher;

// Where the list lives and how its file is written.
struct ListPlace
{
    // As opened, and as shown to the user (they differ when the folder's name
    // is not valid text; empty: the same).
    QString path;
    QString shown;
    // The character set of a list without a mark, as QStringDecoder names it.
    QByteArray codec;
    // Where a save that has to rewrite the list in place keeps a whole copy
    // of it first (empty: nowhere).
    QString copyPath;
};

// What a command made of the list: done, or refused with a text for the user
// (nothing changed then). row: the entry acted on, where it now is.
struct ListOutcome
{
    bool done = false;
    std::optional<int> row;
    QString refusal;
};

// time.dat and the rows read from it. Every change goes model, then schedule,
// then file, here and nowhere else; before a change, another program's edit
// of the file is taken in, so that nothing it wrote is lost. Commands name
// their entry by its row as the user saw it.
class AlarmList final : public QObject
{
    Q_OBJECT
public:
    AlarmList(ListPlace place, EntryListModel& model, AlarmSchedule& schedule,
              QObject* parent = nullptr);

    const QString& Path() const { return place_.path; }
    const QString& Shown() const { return place_.shown.isEmpty() ? place_.path : place_.shown; }

    // Reads the file into the rows; throws AppError when it cannot be read,
    // and no save replaces it then. Starts watching it.
    void Load(ListReadAhead* ahead = nullptr);

    // Each throws AppError when the file cannot be written; the rows keep the
    // change then, as they would have been saved.
    ListOutcome Add(const QString& entry);
    // The entry at row goes, and entry (keeping the old one's rule) is added
    // at the end in its place.
    ListOutcome Edit(int row, const QString& entry);
    ListOutcome Remove(int row);
    ListOutcome Replace(int row, const QString& entry);
    // Brings back the entry the last 删除 took, where it was, until the list
    // changes otherwise.
    ListOutcome Undo();
    bool CanUndo() const { return deleted_.has_value(); }

    // The file is gone, and the rows wait to be written again by the next
    // change.
    bool Gone() const { return gone_; }

    // The watcher saw the file or its folder change.
    void FileChanged();

Q_SIGNALS:
    // The rows were read again from the file.
    void Reloaded();
    // A command changed the rows (and tried to save them).
    void Changed();
    void GoneChanged(bool gone);
    // Not for a box: said at the next command, which is refused.
    void Logged(const QString& text);

private:
    // Before a command: another program's change to the file is read in
    // first. The result is where row's entry now is (-1 stays -1), or a
    // refusal when the command must not go on.
    ListOutcome CatchUp(int row);
    bool ChangedOnDisk() const;
    void ReadAgain();
    void RemoveRow(int row);
    // The entry at the end, then the schedule, then the file.
    ListOutcome AppendAndSave(const QString& entry);
    void Save();
    void SetGone(bool gone);

    ListPlace place_;
    EntryListModel& model_;
    AlarmSchedule& schedule_;
    ListWatcher* watcher_ = nullptr;
    // What the last load of the file allows a save over it.
    WriteBack writeBack_ = WriteBack::Unread();
    bool gone_ = false;
    struct Deleted
    {
        int row;
        QString line;
    };
    std::optional<Deleted> deleted_;
};
