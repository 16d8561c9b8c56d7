#include "Unit_Function.h"

void HideTaskbarButton()
{
    // Here a hidden top-level window has no taskbar entry, so hiding the window is enough.
}
