/*
 * Asks two modal questions, the weekdays and the date of an entry. Each function builds its dialog
 * on the stack, runs it and returns the answer, or nothing when it was not accepted. The widgets
 * made with new belong to the dialog and go with it, so the answer is read before the function
 * returns.
 */
#include "EntryDialogs.h"

#include "EntryRule.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace {

// The button box only reports which button was pressed; these connections are what close the
// dialog and set the result that exec() returns.
QDialogButtonBox* OkCancel(QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

std::optional<quint8> AskWeekdays(QWidget* parent, quint8 current)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("选择星期"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* days = new QHBoxLayout();
    layout->addWidget(new QLabel(QStringLiteral("在这些日子响铃："), &dialog));
    layout->addLayout(days);
    // Null until the loop below has filled them, and chosen() looks at all seven, so it must not
    // run before the loop ends.
    QCheckBox* boxes[7] = {};
    QDialogButtonBox* buttons = OkCancel(&dialog);
    // Monday and Wednesday ticked set bits 0 and 2, a mask of 5.
    const auto chosen = [&] {
        quint8 mask = 0;
        for (int d = 0; d < 7; ++d) {
            if (boxes[d]->isChecked())
                mask |= quint8(1u << d);
        }
        return mask;
    };
    for (int d = 0; d < 7; ++d) {
        boxes[d] = new QCheckBox(WeekdayName(d + 1), &dialog);
        // Done before toggled is connected: a box ticked here would otherwise call chosen() while
        // later boxes are still null.
        boxes[d]->setChecked((current >> d) & 1u);
        days->addWidget(boxes[d]);
        // A repeat on no day at all would never ring.
        QObject::connect(boxes[d], &QCheckBox::toggled, &dialog,
                         [&] { buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen() != 0); });
    }
    // No toggle has been reported yet, so the first state is set by hand; a current mask of 0
    // opens with OK disabled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(chosen() != 0);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return chosen();
}

std::optional<QDate> AskDate(QWidget* parent, QDate initial, QDate earliest)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("仅一次"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QStringLiteral("在这一天响铃："), &dialog);
    auto* date = new QDateEdit(initial, &dialog);
    date->setObjectName(QStringLiteral("OnceDate"));
    date->setAccessibleName(QStringLiteral("日期"));
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Also lifts an initial date that lies before earliest up to it.
    date->setMinimumDate(earliest);
    // Has to come before calendarWidget(), which returns null while the popup is off.
    date->setCalendarPopup(true);
    // The calendar would draw the days before the earliest as it draws any
    // other, though none can be taken: they are greyed, as days of another
    // month are. Its first page shows at most six weeks before the earliest.
    if (QCalendarWidget* calendar = date->calendarWidget()) {
        QTextCharFormat past;
        past.setForeground(calendar->palette().brush(QPalette::Disabled, QPalette::Text));
        // With 10 May as earliest this greys 29 March to 9 May; earliest itself keeps its normal
        // look.
        for (QDate day = earliest.addDays(-42); day < earliest; day = day.addDays(1))
            calendar->setDateTextFormat(day, past);
    }
    label->setBuddy(date);
    layout->addWidget(label);
    layout->addWidget(date);
    layout->addWidget(OkCancel(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return date->date();
}
