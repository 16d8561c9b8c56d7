#pragma once

#include "SnoozeText.h"

#include <QString>

// The snoozes kept at path. Loading never fails: a file that is missing or not
// one of ours keeps no snooze, and one that cannot be read as a small regular
// file is said in the log and ignored. What a killed save left is cleared, so
// a load is only made while no other copy runs on the list. Saving replaces
// the file whole, the way the list is saved, or removes it when nothing
// waits; it throws AppError when it cannot.
KeptSnoozes LoadSnoozes(const QString& path);
void SaveSnoozes(const QString& path, const KeptSnoozes& kept);
