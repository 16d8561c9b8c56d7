/*
 * Keeps the stored lines together with a cache of how each is shown. A view asks data(), which
 * goes through ShownAt and fills a row's cache on first use. lines_ and shown_ must stay equal in
 * length and order, so the methods that add or remove rows change both between the begin and end
 * calls that views rely on.
 */
#include "EntryListModel.h"

#include "EntryRule.h"

#include <utility>

namespace {

// An entry longer than this is shown cut short: laying out a line of
// megabytes on every repaint would starve the clock.
constexpr qsizetype kShownEntryMax = 200;

} // namespace

// An entry of 250 characters becomes its first 200 and the ellipsis, 201 in all.
QString ShownEntry(const QString& entry)
{
    if (entry.size() <= kShownEntryMax)
        return entry;
    return entry.left(kShownEntryMax) + u'…';
}

EntryListModel::EntryListModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractListModel(parent), now_(std::move(now))
{}

int EntryListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : Count();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const
{
    // Guards the unchecked indexing by row below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ShownAt(index.row()).text;
    case Qt::ForegroundRole:
        if (ShownAt(index.row()).dormant)
            return dormant_;
        // An empty value leaves the view's own text colour.
        return {};
    case kEntryRole:
        return lines_[index.row()];
    default:
        return {};
    }
}

const EntryListModel::Shown& EntryListModel::ShownAt(int row) const
{
    Shown& shown = shown_[size_t(row)];
    if (!shown.known) {
        const QString& entry = lines_[row];
        const std::optional<EntryRule> rule = ReadEntryRule(entry);
        // Read once, so that text and greying agree on one moment. Both then stand still as time
        // passes, until ShowAgain drops them.
        const QDateTime now = now_();
        shown.text = ShownEntry(EntryInWords(entry, rule, now));
        shown.dormant = EntryIsDormant(rule, now);
        shown.known = true;
    }
    return shown;
}

void EntryListModel::Reset(QStringList lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    // Cleared first, because resize alone would keep the cached texts of the old lines.
    shown_.clear();
    shown_.resize(size_t(lines_.size()));
    endResetModel();
}

void EntryListModel::Append(const QString& line)
{
    beginInsertRows({}, Count(), Count());
    lines_.append(line);
    shown_.emplace_back();
    endInsertRows();
}

void EntryListModel::Remove(int row)
{
    beginRemoveRows({}, row, row);
    lines_.removeAt(row);
    shown_.erase(shown_.begin() + row);
    endRemoveRows();
}

void EntryListModel::Replace(int row, const QString& line)
{
    lines_[row] = line;
    ShowAgain(row);
}

void EntryListModel::ShowAgain(int row)
{
    // Only forgets the cached look; the signal makes the views ask, and ShownAt then works it out
    // again.
    shown_[size_t(row)] = Shown{};
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::ForegroundRole});
}
