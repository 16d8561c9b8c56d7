/*
 * Builds the menu of one list entry, runs it modally and returns the user's choice as a value. The
 * plain commands just set chosen.action. The repeat and pause items go through take, which edits a
 * copy of the parsed rule and records it when it differs from the original. The handlers capture
 * locals of Choose by reference; that holds because exec blocks until the menu is done and the
 * menu dies with the function.
 */
#include "EntryMenu.h"

#include "EntryDialogs.h"

#include <QActionGroup>
#include <QMenu>

#include <functional>
#include <utility>

EntryMenuChoice EntryMenu::Choose(QWidget* parent, const QString& entry, const QDateTime& now,
                                  const QPoint& at, State state)
{
    const std::optional<EntryRule> rule = ReadEntryRule(entry);
    EntryMenuChoice chosen;
    // A choice changes a copy of the rule; false when its dialog was closed.
    using Change = std::function<bool(EntryRule&)>;
    const auto take = [&](const Change& change) {
        if (!rule)
            return;
        EntryRule changed = *rule;
        // Picking 每天 on a rule that is already Daily writes the same value back, so the two rules
        // compare equal and the answer stays None, as it does after a closed dialog.
        if (change(changed) && changed != *rule)
            chosen = {EntryMenuChoice::Action::Rule, changed};
    };
    using Action = EntryMenuChoice::Action;
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("EntryMenu"));
    const auto act = [&](const QString& text, const QString& name, Action action) {
        QAction* item = menu.addAction(text);
        item->setObjectName(name);
        QObject::connect(item, &QAction::triggered, &menu,
                         [&chosen, action] { chosen.action = action; });
        return item;
    };
    act(QStringLiteral("编辑"), QStringLiteral("EditEntry"), Action::Edit);
    act(QStringLiteral("删除"), QStringLiteral("DeleteEntry"), Action::Delete)
        ->setShortcut(QKeySequence::Delete);
    menu.addSeparator();
    QMenu* repeat = menu.addMenu(QStringLiteral("重复"));
    // An action group is exclusive by default, so at most one repeat item carries the tick.
    auto* choices = new QActionGroup(repeat);
    const auto choice = [&](const QString& text, bool checked, Change change) {
        QAction* action = repeat->addAction(text);
        action->setCheckable(true);
        action->setChecked(checked);
        choices->addAction(action);
        QObject::connect(action, &QAction::triggered, &menu,
                         [&take, change = std::move(change)] { take(change); });
    };
    using Repeat = EntryRule::Repeat;
    const Repeat current = rule ? rule->repeat : Repeat::Daily;
    // Zero for a daily, once or unreadable entry, so the mask comparisons below tick none of the
    // weekday items for it.
    const quint8 days = rule && current == Repeat::Weekdays ? rule->weekdays : 0;
    // A weekday mask with all seven days counts as daily: 每天 gets the tick, and 选择星期… is kept from
    // getting it too.
    const bool daily = rule && (current == Repeat::Daily || days == EntryRule::kEveryDay);
    const auto onDays = [](quint8 mask) {
        return [mask](EntryRule& r) {
            r.repeat = Repeat::Weekdays;
            r.weekdays = mask;
            return true;
        };
    };
    choice(QStringLiteral("每天"), daily, [](EntryRule& r) {
        r.repeat = Repeat::Daily;
        return true;
    });
    choice(QStringLiteral("工作日（周一至周五）"), days == EntryRule::kWorkdays,
           onDays(EntryRule::kWorkdays));
    choice(QStringLiteral("周末"), days == EntryRule::kWeekend, onDays(EntryRule::kWeekend));
    choice(QStringLiteral("选择星期…"),
           days != 0 && days != EntryRule::kWorkdays && days != EntryRule::kWeekend && !daily,
           [parent](EntryRule& r) {
               const std::optional<quint8> picked = AskWeekdays(parent, RepeatDays(r));
               if (!picked)
                   return false;
               // Seven picked days become a Daily rule with an empty mask, so that schedule has
               // one form; Monday and Wednesday alone stay a Weekdays rule with their mask.
               r.repeat = *picked == EntryRule::kEveryDay ? Repeat::Daily : Repeat::Weekdays;
               r.weekdays = r.repeat == Repeat::Weekdays ? *picked : 0;
               return true;
           });
    choice(QStringLiteral("仅一次…"), rule && current == Repeat::Once, [parent, now](EntryRule& r) {
        const std::optional<QDate> date = AskDate(parent, DefaultOnceDate(r, now), now.date());
        if (!date)
            return false;
        r.repeat = Repeat::Once;
        r.date = *date;
        r.weekdays = 0;
        return true;
    });
    QAction* pause =
        menu.addAction(rule && rule->paused ? QStringLiteral("恢复") : QStringLiteral("暂停"));
    pause->setObjectName(QStringLiteral("PauseEntry"));
    QObject::connect(pause, &QAction::triggered, &menu, [&take] {
        take([](EntryRule& r) {
            r.paused = !r.paused;
            return true;
        });
    });
    // A line in none of the forms is kept as it is.
    repeat->setEnabled(rule.has_value());
    // take would ignore a missing rule anyway; disabling the items also shows the user that there
    // is nothing to change.
    pause->setEnabled(rule.has_value());
    if (state.snoozed)
        act(QStringLiteral("取消贪睡"), QStringLiteral("CancelSnooze"), Action::CancelSnooze);
    menu.addSeparator();
    QAction* undo = act(QStringLiteral("撤销删除"), QStringLiteral("UndoDelete"), Action::Undo);
    undo->setShortcut(QKeySequence::Undo);
    undo->setEnabled(state.canUndo);
    // The triggered handler, with any dialog it opens, finishes before exec returns, so chosen is
    // final on the next line.
    menu.exec(at);
    return chosen;
}
