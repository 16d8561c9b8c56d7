#pragma once

#include "EntryListModel.h"
#include "Unit1.h"

#include <QItemSelectionModel>

#include <algorithm>

// The window's list box by row number, as the tests look at it and click it.
class ListRows
{
public:
    explicit ListRows(const TForm1& form) : form_(form) {}

    int Count() const { return form_.ListModel->rowCount(); }
    QModelIndex Index(int row) const { return form_.ListModel->index(row); }
    QString Text(int row) const { return Index(row).data(Qt::DisplayRole).toString(); }
    QString Entry(int row) const { return Index(row).data(EntryListModel::kEntryRole).toString(); }
    // Shown grey: paused, or dated and past.
    bool Greyed(int row) const { return Index(row).data(Qt::ForegroundRole).isValid(); }
    QRect Rect(int row) const { return form_.ListBox1->visualRect(Index(row)); }
    int Current() const { return form_.ListBox1->currentIndex().row(); }
    QList<int> Selected() const
    {
        QList<int> rows;
        for (const QModelIndex& at : form_.ListBox1->selectionModel()->selectedIndexes())
            rows.append(at.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Made the current row and the only one selected, as a click does.
    void SetCurrent(int row) const
    {
        form_.ListBox1->selectionModel()->setCurrentIndex(Index(row),
                                                          QItemSelectionModel::ClearAndSelect);
    }
    // Selected alone, the current row left where it is.
    void Select(int row) const
    {
        form_.ListBox1->selectionModel()->select(Index(row), QItemSelectionModel::ClearAndSelect);
    }

private:
    const TForm1& form_;
};
