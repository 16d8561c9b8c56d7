#pragma once

#include "TrayHost.h"

// A tray that is there or not, as the test says.
class FakeTrayHost final : public TrayHost
{
public:
    bool Available() const override { return available; }
    bool available = true;
};
