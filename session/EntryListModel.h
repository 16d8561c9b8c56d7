#pragma once

#include "AlarmSchedule.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <functional>

// The list's entries, one row each, as stored: the one copy the view and the
// schedule read. A row's text and look are worked out each time a view asks
// for them, which it does for the rows on screen alone: a list of a hundred
// thousand entries loads as one move of its lines, and costs nothing more.
class EntryListModel final : public QAbstractListModel, public EntryRows
{
    Q_OBJECT
public:
    // The stored line of a row.
    static constexpr int kEntryRole = Qt::UserRole;

    // now: the moment a row's text is worked out for (a dated entry whose
    // moment has passed says so).
    EntryListModel(std::function<QDateTime()> now, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // How a paused or past entry is greyed: the view's brush, as a value.
    void SetDormantLook(const QVariant& look) { dormant_ = look; }

    int Count() const override { return int(lines_.size()); }
    QString At(int row) const override { return lines_[row]; }
    const QStringList& Lines() const { return lines_; }

    void Reset(QStringList lines);
    void Append(const QString& line);
    void Remove(int row);
    void Replace(int row, const QString& line);
    void Insert(int row, const QString& line);
    // The entries with a snooze waiting, and when it comes back: their rows
    // say so.
    void SetSnoozes(QHash<QString, QDateTime> snoozes);
    // The view is to ask for the row's text again: it has changed with time.
    void ShowAgain(int row);

private:
    std::function<QDateTime()> now_;
    QVariant dormant_;
    QStringList lines_;
    QHash<QString, QDateTime> snoozes_;
};

// The list shows an entry cut short when it is very long; the model keeps the
// whole entry, which is what is stored and matched.
QString ShownEntry(const QString& entry);
