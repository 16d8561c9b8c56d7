/*
 * Holds the alarm entries as plain lines and serves them to Qt views as a flat list. Text and
 * colour are derived in data() from the line, the current time and the snoozes, so no derived
 * state can go stale; a view only has to be told to ask again. Changes to the rows are bracketed
 * by Qt's begin and end calls, which keep its indexes in step.
 */
#include "EntryListModel.h"

#include "EntryRule.h"

#include <utility>

namespace {

// An entry longer than this is shown cut short: laying out a line of
// megabytes on every repaint would starve the clock.
constexpr qsizetype kShownEntryMax = 200;

} // namespace

QString ShownEntry(const QString& entry)
{
    if (entry.size() <= kShownEntryMax)
        return entry;
    // An entry of 201 characters comes out as 200 and the ellipsis.
    return entry.left(kShownEntryMax) + u'…';
}

EntryListModel::EntryListModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now))
{}

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString& entry = lines_[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        QString shown = ShownEntry(EntryInWords(entry, now_()));
        // Added after the cut, so a very long entry still shows its snooze. Rows with equal lines
        // share one.
        if (const auto snoozed = snoozes_.constFind(entry); snoozed != snoozes_.cend())
            shown += QStringLiteral("（贪睡至 %1）").arg(snoozed->toString(u"HH:mm:ss"));
        return shown;
    }
    case Qt::ForegroundRole:
        // Only greyed rows carry a colour.
        if (EntryIsDormant(entry, now_()))
            return dormant_;
        return {};
    case kEntryRole:
        return entry;
    default:
        return {};
    }
}

void EntryListModel::Reset(QStringList lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

void EntryListModel::Append(const QString& line)
{
    // Announced before the append, while Count() is still the new row's index: 3 with three rows.
    beginInsertRows({}, Count(), Count());
    lines_.append(line);
    endInsertRows();
}

void EntryListModel::Remove(int row)
{
    beginRemoveRows({}, row, row);
    lines_.removeAt(row);
    endRemoveRows();
}

void EntryListModel::Replace(int row, const QString& line)
{
    lines_[row] = line;
    const QModelIndex at = index(row);
    // No roles named means all of them, as the stored line changed too.
    emit dataChanged(at, at);
}

void EntryListModel::Insert(int row, const QString& line)
{
    beginInsertRows({}, row, row);
    lines_.insert(row, line);
    endInsertRows();
}

void EntryListModel::SetSnoozes(QHash<QString, QDateTime> snoozes)
{
    if (snoozes == snoozes_)
        return;
    // The parameter now holds the old set; a row found only there loses its note.
    std::swap(snoozes_, snoozes);
    // The rows of the entries snoozed before or now, found by their lines.
    for (int row = 0; row < Count(); ++row) {
        if (snoozes_.contains(lines_[row]) || snoozes.contains(lines_[row]))
            ShowAgain(row);
    }
}

void EntryListModel::ShowAgain(int row)
{
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ForegroundRole});
}
