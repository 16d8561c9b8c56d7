#pragma once

#include "EntryRule.h"

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

// The menu of one entry in the list: its repeat (重复) and its pause (暂停,
// 恢复). It asks what the user chooses, with the dialogs a choice needs, and
// changes nothing itself.
class EntryMenu
{
public:
    // The entry's rule as the user chose it at the menu opened at `at`;
    // nothing when the menu or a dialog was closed, or the rule is unchanged.
    // now: the moment a "once" entry's default date is counted from.
    static std::optional<EntryRule> Choose(QWidget* parent, const QString& entry,
                                           const QDateTime& now, const QPoint& at);
};
