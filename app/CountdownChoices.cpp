/*
 * Puts unit labels above three existing fields and a row of preset buttons below them. Everything
 * is placed by fixed geometry computed from the fields, so these must have their final positions
 * before the call. The new widgets are children of the fields' parent, which owns them, and a
 * click only fills in the fields.
 */
#include "CountdownChoices.h"

#include "CountField.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <utility>

QList<QPushButton*> AddCountdownChoices(CountField* hours, CountField* minutes, CountField* seconds)
{
    // The three fields must share this parent, because all positions here are in its coordinates.
    QWidget* const box = hours->parentWidget();
    const std::array<std::pair<CountField*, QString>, 3> units = {
        {{hours, QStringLiteral("时")},
         {minutes, QStringLiteral("分")},
         {seconds, QStringLiteral("秒")}}};
    for (const auto& [field, unit] : units) {
        auto* label = new QLabel(unit, box);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        const int height = label->sizeHint().height();
        label->setGeometry(field->x(), field->y() - height - 2, field->width(), height);
        label->setBuddy(field);
    }

    QList<QPushButton*> choices;
    int width = 0;
    for (const int length : {1, 3, 5, 10, 30}) {
        auto* choice = new QPushButton(QStringLiteral("%1分钟").arg(length), box);
        choice->setObjectName(QStringLiteral("Countdown%1Minutes").arg(length));
        choice->setToolTip(QStringLiteral("倒计时 %1 分钟").arg(length));
        // Captures by value, since the handler outlives this call and its loop variable.
        QObject::connect(choice, &QPushButton::clicked, box, [=] {
            hours->setValue(0);
            minutes->setValue(length);
            seconds->setValue(0);
        });
        // The style's minimum button width would not let five fit.
        width = std::max(width, choice->fontMetrics().horizontalAdvance(choice->text()) + 16);
        choices.append(choice);
    }
    // One row, centred under the fields, as wide as the longest caption needs.
    constexpr int kGap = 4;
    const int count = int(choices.size());
    // Keeps the row inside the box with 8 pixels to spare on each side. A box 400 wide allows (400
    // - 16 - 16) / 5 = 73 for each button, a row of 381.
    width = std::min(width, (box->width() - 16 - (count - 1) * kGap) / count);
    const int row = count * width + (count - 1) * kGap;
    const int centre = (hours->geometry().left() + seconds->geometry().right()) / 2;
    int x = std::max(0, centre - row / 2);
    const int y = hours->geometry().bottom() + 14;
    for (QPushButton* choice : std::as_const(choices)) {
        choice->setGeometry(x, y, width, choice->sizeHint().height());
        x += width + kGap;
    }
    return choices;
}
