#pragma once

#include "EntryRule.h"

#include <QComboBox>
#include <QDateTime>

#include <functional>

// Beside 添加: the repeat of the entry being added. 每天 unless chosen, so
// that 添加 without a look at it adds what it always did; 选择星期… and
// 仅一次… ask with the entry menu's dialogs and then show what was chosen.
class RepeatBox final : public QComboBox
{
    Q_OBJECT
public:
    // now: the moment a "once" date is offered from.
    RepeatBox(std::function<QDateTime()> now, QWidget* parent);

    // The entry as 添加 is to store it: with the repeat chosen.
    QString Apply(const QString& entry) const;

private:
    void Chosen(int index);

    std::function<QDateTime()> now_;
    EntryRule rule_;
    int shown_ = 0;
};
