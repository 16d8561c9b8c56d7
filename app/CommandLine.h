#pragma once

#include <string>

// The command line, read before QApplication exists, so that --help and
// --version need no display. Qt's own options are let through, with their
// values, for QApplication to take.
struct CommandLine
{
    enum class Action
    {
        Run,
        Help,
        Version,
        Error, // an argument neither we nor Qt know
    };
    Action action = Action::Run;
    // Started by the login entry: straight into the tray.
    bool autostart = false;
    // For Error: what is wrong, for standard error.
    std::string error;
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts --help and --version print.
std::string HelpText();
std::string VersionText();
