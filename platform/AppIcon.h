#pragma once

#include <QIcon>

// The program's icon in every size the resources carry: the sizes a window
// is shown at.
QIcon AppIcon();
