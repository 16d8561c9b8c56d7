#pragma once

#include <QDate>

#include <optional>

class QWidget;

// The days of the week an entry rings on, as ISO weekday bits (bit 0 is
// Monday); nothing when the user cancels. At least one day is chosen.
std::optional<quint8> AskWeekdays(QWidget* parent, quint8 current);

// The one date an entry rings on, not before earliest; nothing when the user
// cancels.
std::optional<QDate> AskDate(QWidget* parent, QDate initial, QDate earliest);
