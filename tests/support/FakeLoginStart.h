#pragma once

#include "LoginStart.h"

// The login entry as a flag, with a folder that may refuse the change.
class FakeLoginStart final : public LoginStart
{
public:
    bool Available() const override { return available; }
    bool Enabled() const override { return enabled; }
    bool Set(bool on) override
    {
        if (!writable)
            return false;
        enabled = on;
        return true;
    }

    bool available = true;
    bool enabled = false; // the entry points at us
    bool writable = true; // the folder takes a change
};
