#include "AlarmList.h"

#include "AlarmEntry.h"
#include "AlarmSchedule.h"
#include "EntryListModel.h"
#include "ListReadAhead.h"
#include "ListWatcher.h"

#include <QFileInfo>

#include <utility>

AlarmList::AlarmList(ListPlace place, EntryListModel& model, AlarmSchedule& schedule,
                     QObject* parent)
    : QObject(parent), place_(std::move(place)), model_(model), schedule_(schedule)
{}

void AlarmList::Load(ListReadAhead* ahead)
{
    if (!watcher_) {
        // Another program's change to the list is shown, and rings, at once.
        watcher_ = new ListWatcher(place_.path, this);
        connect(watcher_, &ListWatcher::Changed, this, &AlarmList::FileChanged);
    }
    // Should the load throw, the file stays unread: no save may replace it.
    writeBack_ = WriteBack::Unread();
    std::optional<ListReadAhead::Found> found = ahead ? ahead->Take() : std::nullopt;
    LoadedList loaded = AlarmFile(place_.codec, place_.copyPath)
                            .Load(place_.path, Shown(), found ? &found->read : nullptr);
    writeBack_ = loaded.writeBack;
    SetGone(false);
    // Another version of the list: the row deleted from this one means
    // nothing there.
    deleted_.reset();
    AlarmIndex index;
    if (found && found->read.taken)
        index = std::move(found->index);
    else
        index.Assign(loaded.lines);
    // The rows' texts wait until they are on screen.
    model_.Reset(std::move(loaded.lines));
    schedule_.Reloaded(std::move(index));
}

ListOutcome AlarmList::Add(const QString& entry)
{
    const ListOutcome outcome = CatchUp(-1);
    return outcome.done ? AppendAndSave(entry) : outcome;
}

ListOutcome AlarmList::AppendAndSave(const QString& entry)
{
    deleted_.reset();
    model_.Append(entry);
    schedule_.Appended();
    emit Changed();
    Save();
    return {true, model_.Count() - 1, {}};
}

ListOutcome AlarmList::Edit(int row, const QString& entry)
{
    ListOutcome outcome = CatchUp(row);
    if (!outcome.done)
        return outcome;
    QString edited = entry;
    if (*outcome.row >= 0) {
        edited = KeepingRule(entry, model_.At(*outcome.row));
        RemoveRow(*outcome.row);
    }
    return AppendAndSave(edited);
}

ListOutcome AlarmList::Remove(int row)
{
    ListOutcome outcome = CatchUp(row);
    if (!outcome.done)
        return outcome;
    std::optional<Deleted> deleted;
    if (*outcome.row >= 0) {
        deleted = Deleted{*outcome.row, model_.At(*outcome.row)};
        RemoveRow(*outcome.row);
    }
    // 删除 with nothing picked changes nothing that could be undone.
    if (deleted)
        deleted_ = deleted;
    outcome.row.reset();
    emit Changed();
    Save();
    return outcome;
}

ListOutcome AlarmList::Replace(int row, const QString& entry)
{
    ListOutcome outcome = CatchUp(row);
    if (!outcome.done || *outcome.row < 0)
        return outcome;
    deleted_.reset();
    model_.Replace(*outcome.row, entry);
    schedule_.Replaced(*outcome.row);
    emit Changed();
    Save();
    return outcome;
}

ListOutcome AlarmList::Undo()
{
    if (!deleted_)
        return {false, std::nullopt, QStringLiteral("没有可以撤销的删除。")};
    ListOutcome outcome = CatchUp(-1);
    if (!outcome.done)
        return outcome;
    if (!deleted_)
        return {false, std::nullopt,
                QStringLiteral("别的程序改过提醒列表文件，无法撤销删除：\n%1").arg(Shown())};
    const Deleted deleted = *std::exchange(deleted_, std::nullopt);
    const int row = std::min(deleted.row, model_.Count());
    model_.Insert(row, deleted.line);
    AlarmIndex index;
    index.Assign(model_.Lines());
    schedule_.Reloaded(std::move(index));
    emit Changed();
    Save();
    return {true, row, {}};
}

void AlarmList::RemoveRow(int row)
{
    model_.Remove(row);
    // A snoozed alarm whose entry was deleted or edited does not come back.
    schedule_.Removed(row);
}

void AlarmList::Save()
{
    writeBack_ = AlarmFile(place_.codec, place_.copyPath)
                     .Save(place_.path, model_.Lines(), writeBack_, Shown());
    SetGone(false);
}

void AlarmList::FileChanged()
{
    try {
        // The program's own save, or another file in the folder.
        if (writeBack_.version && !ChangedOnDisk())
            return;
        if (!QFileInfo::exists(place_.path)) {
            // Not written again from memory behind the user's back: a file
            // deleted on purpose stays deleted until the list is changed.
            if (writeBack_.version && writeBack_.version->exists)
                SetGone(true);
            return;
        }
        ReadAgain();
    } catch (const AppError& e) {
        // Said at the next command, which it refuses; not once per write.
        emit Logged(e.Message());
    }
}

bool AlarmList::ChangedOnDisk() const
{
    return writeBack_.version && AlarmFile::Changed(place_.path, *writeBack_.version);
}

void AlarmList::ReadAgain()
{
    Load();
    emit Reloaded();
}

ListOutcome AlarmList::CatchUp(int row)
{
    // Half of another program's version would be read, or its end lost under
    // the save.
    if (watcher_ && watcher_->BeingWritten())
        return {false, std::nullopt,
                QStringLiteral("别的程序正在写入提醒列表文件：\n%1\n"
                               "等它写完再试一次；什么也没有改动。")
                    .arg(Shown())};
    if (!ChangedOnDisk())
        return {true, row, {}};
    if (!QFileInfo::exists(place_.path)) {
        // Written again from the rows once the user has been told.
        if (!gone_) {
            SetGone(true);
            return {false, std::nullopt,
                    QStringLiteral("提醒列表文件已不在：\n%1\n屏幕上的列表还在；再做一次"
                                   "更改，就按它重新写入这个文件。")
                        .arg(Shown())};
        }
        writeBack_.version = FileVersion{};
        return {true, row, {}};
    }
    const QString entry = row >= 0 ? model_.At(row) : QString();
    ReadAgain();
    if (row < 0)
        return {true, row, {}};
    // The command names its entry by its line; the first of equal lines will do.
    const int found = row < model_.Count() && model_.At(row) == entry
                          ? row
                          : static_cast<int>(model_.Lines().indexOf(entry));
    if (found < 0)
        return {false, std::nullopt,
                QStringLiteral("这个提醒已不在提醒列表文件中：\n%1\n%2\n"
                               "别的程序改过这个文件，现在显示的是文件里的列表。")
                    .arg(ShownEntry(entry), Shown())};
    return {true, found, {}};
}

void AlarmList::SetGone(bool gone)
{
    if (std::exchange(gone_, gone) != gone)
        emit GoneChanged(gone);
}
