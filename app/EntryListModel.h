#pragma once

#include <QAbstractListModel>
#include <QBrush>
#include <QDateTime>
#include <QStringList>

#include <functional>
#include <vector>

// The list's entries, one row each, as stored: the one copy the window and the
// schedule read. A row's text and look are worked out only when a view asks
// for them, so a list of a hundred thousand entries loads as one move of its
// lines; once worked out they are kept until the row changes or is shown anew.
class EntryListModel final : public QAbstractListModel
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

    // How a paused or past entry is greyed.
    void SetDormantBrush(const QBrush& brush) { dormant_ = brush; }

    int Count() const { return int(lines_.size()); }
    const QString& At(int row) const { return lines_[row]; }
    const QStringList& Lines() const { return lines_; }

    void Reset(QStringList lines);
    void Append(const QString& line);
    void Remove(int row);
    void Replace(int row, const QString& line);
    // The row's text worked out again, at the next look.
    void ShowAgain(int row);

private:
    struct Shown
    {
        QString text;
        bool known = false;
        bool dormant = false;
    };
    const Shown& ShownAt(int row) const;

    std::function<QDateTime()> now_;
    QBrush dormant_;
    QStringList lines_;
    // One for each line, in step with lines_.
    mutable std::vector<Shown> shown_;
};

// The list shows an entry cut short when it is very long; the model keeps the
// whole entry, which is what is stored and matched.
QString ShownEntry(const QString& entry);
