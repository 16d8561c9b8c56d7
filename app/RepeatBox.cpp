/*
 * A combo box that holds a repeat rule and shows it in its own items. Picking an item runs Chosen,
 * which builds the next rule, with a dialog for weekdays or a date, and then sets item texts and
 * index from rule_. Apply later writes that rule into an entry's text.
 */
#include "RepeatBox.h"

#include "EntryDialogs.h"

#include <utility>

namespace {

// These are the positions of the items added in the constructor, so both lists must keep the same
// order.
enum Item
{
    kDaily,
    kWorkdays,
    kWeekend,
    kDays,
    kOnce
};

} // namespace

RepeatBox::RepeatBox(std::function<QDateTime()> now, QWidget* parent)
    : QComboBox(parent), now_(std::move(now))
{
    setObjectName(QStringLiteral("RepeatBox"));
    setAccessibleName(QStringLiteral("重复"));
    addItems({QStringLiteral("每天"), QStringLiteral("工作日"), QStringLiteral("周末"),
              QStringLiteral("选择星期…"), QStringLiteral("仅一次…")});
    // activated is sent for the user's picks, not for setCurrentIndex, so Chosen can set the index
    // without calling itself.
    connect(this, &QComboBox::activated, this, &RepeatBox::Chosen);
}

void RepeatBox::Chosen(int index)
{
    using Repeat = EntryRule::Repeat;
    EntryRule rule = rule_;
    switch (index) {
    case kDaily:
        rule = {};
        break;
    case kWorkdays:
    case kWeekend:
        rule = {};
        rule.repeat = Repeat::Weekdays;
        rule.weekdays = index == kWorkdays ? EntryRule::kWorkdays : EntryRule::kWeekend;
        break;
    case kDays: {
        const std::optional<quint8> days = AskWeekdays(window(), RepeatDays(rule_));
        if (!days)
            break;
        rule = {};
        // Seven picked days leave the default rule, the same one 每天 gives.
        if (*days != EntryRule::kEveryDay) {
            rule.repeat = Repeat::Weekdays;
            rule.weekdays = *days;
        }
        break;
    }
    case kOnce: {
        const QDateTime now = now_();
        const std::optional<QDate> date =
            AskDate(window(), DefaultOnceDate(rule_, now), now.date());
        if (!date)
            break;
        rule = {};
        rule.repeat = Repeat::Once;
        rule.date = *date;
        break;
    }
    default:
        break;
    }
    rule_ = rule;
    // What was chosen, in the list's words; a closed dialog keeps the last.
    const QDate today = now_().date();
    // Both captions are reset first, or an earlier date or list of days would stay on an item no
    // longer chosen.
    setItemText(kDays, QStringLiteral("选择星期…"));
    setItemText(kOnce, QStringLiteral("仅一次…"));
    switch (rule_.repeat) {
    case Repeat::Daily:
        shown_ = kDaily;
        break;
    case Repeat::Weekdays:
        shown_ = rule_.weekdays == EntryRule::kWorkdays  ? kWorkdays
                 : rule_.weekdays == EntryRule::kWeekend ? kWeekend
                                                         : kDays;
        if (shown_ == kDays)
            setItemText(kDays, RepeatInWords(rule_, today));
        break;
    case Repeat::Once:
        shown_ = kOnce;
        setItemText(kOnce, RepeatInWords(rule_, today));
        break;
    }
    // The combo box has already moved to the picked item; after a closed dialog this moves it back
    // to the rule still in force.
    setCurrentIndex(shown_);
}

QString RepeatBox::Apply(const QString& entry) const
{
    const std::optional<EntryRule> read = ReadEntryRule(entry);
    if (!read || rule_.repeat == EntryRule::Repeat::Daily)
        return entry;
    EntryRule rule = rule_;
    // The choices in this box never set second, so it is taken from the entry, or the new rule
    // would lose it.
    rule.second = read->second;
    return EntryWithRule(entry, rule);
}
