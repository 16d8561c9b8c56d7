#pragma once

// Start at login as the tray menu switches it.
class LoginStart
{
public:
    virtual ~LoginStart() = default;
    // False where no entry can name the program: the switch is then disabled.
    virtual bool Available() const = 0;
    virtual bool Enabled() const = 0;
    // False when the change could not be made.
    virtual bool Set(bool enabled) = 0;
};
