#pragma once

#include "EntryRule.h"

#include <QDateTime>
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

// What the user chose in an entry's menu.
struct EntryMenuChoice
{
    enum class Action
    {
        None,
        Rule, // the entry's rule changed to rule
        Edit, // picked into the fields, as a double-click does
        Delete,
        Undo, // the last deleted entry back
        CancelSnooze,
    };
    Action action = Action::None;
    EntryRule rule;
};

// The menu of one entry in the list: 编辑, 删除, its repeat (重复) and its
// pause (暂停, 恢复), 撤销 and, while one waits, 取消贪睡. It asks what the
// user chooses, with the dialogs a choice needs, and changes nothing itself.
class EntryMenu
{
public:
    struct State
    {
        bool canUndo = false;
        bool snoozed = false; // a snooze of the entry waits
    };

    // What the user chose at the menu opened at `at`; None when the menu or
    // a dialog was closed, or the rule is unchanged. now: the moment a "once"
    // entry's default date is counted from.
    static EntryMenuChoice Choose(QWidget* parent, const QString& entry, const QDateTime& now,
                                  const QPoint& at, State state);
};
