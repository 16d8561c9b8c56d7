#pragma once

#include <QList>

class CountField;
class QPushButton;

// The countdown's fields named by their units above them, and a row of
// common lengths under them that fill the fields: unlabelled, a 5 typed in
// the middle field beside the last field's 60 made six minutes. Returns the
// choices' buttons, in order, for the focus chain.
QList<QPushButton*> AddCountdownChoices(CountField* hours, CountField* minutes,
                                        CountField* seconds);
