#pragma once

#include <QIcon>

// The program's icon in every size the resources carry.
QIcon AppIcon();
