#include "PulseOutput.h"
