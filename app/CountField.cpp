#include "CountField.h"

#include <QKeyEvent>

#include <algorithm>
#include <optional>

namespace {

// A whole number as typed, optionally negative; nothing for anything else.
std::optional<int> WholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

CountField::CountField(QWidget* parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int CountField::TypedValue() const
{
    return WholeNumber(text()).value_or(0);
}

void CountField::keyPressEvent(QKeyEvent* event)
{
    // Enter starts the countdown with the text as it stands: the spin box
    // would first bring it within the range.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

QValidator::State CountField::validate(QString& input, int& /*pos*/) const
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text == u"-")
        return QValidator::Intermediate;
    const std::optional<int> value = WholeNumber(text);
    if (!value)
        return QValidator::Invalid;
    return *value >= minimum() && *value <= maximum() ? QValidator::Acceptable
                                                      : QValidator::Intermediate;
}

void CountField::fixup(QString& input) const
{
    input = QString::number(std::clamp(WholeNumber(input).value_or(0), minimum(), maximum()));
}
