#pragma once

#include <QString>

// The system's own words for an errno value, in the locale's language.
QString SystemReason(int error);
