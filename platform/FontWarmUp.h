#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the
// application connects to the display and the program sets itself up. The
// window's first text field asks for it next; without this, its start waits
// for both in turn.
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits for the read to end; it is of no use to anyone after start-up.
    void Join();

private:
    std::thread thread_;
};
