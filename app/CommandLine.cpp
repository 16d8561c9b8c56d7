/*
 * Turns the arguments into a decision to run, print a text or refuse, and builds the texts for
 * --help and --version. Arguments are read from left to right: help, version or the first mistake
 * ends the reading, while the autostart switch and Qt's options let it go on. Names are looked up
 * in the tables without their dashes, and argv is only read.
 */
#include "CommandLine.h"

#include "Autostart.h"
#include "Product.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#ifndef VELLIDOR_VERSION
#error "VELLIDOR_VERSION must give the program's version"
#endif

namespace {

// Qt's own options, as QGuiApplication, QApplication and the xcb platform
// take them (with one dash or two). They are listed rather than left to Qt,
// because Qt would need a display before anything could be refused.
constexpr std::string_view kQtOptionsWithValue[] = {
    "display",         "geometry",           "icon",          "name",
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "style",           "stylesheet",         "title",         "visual",
};
constexpr std::string_view kQtFlags[] = {"dograb", "nograb", "reverse", "testability",
                                         "widgetcount"};
// Written as -name=value, all in one argument.
constexpr std::string_view kQtJoinedOptions[] = {"qmljsdebugger=", "style=", "stylesheet="};

// A template, because each table is an array of its own length.
template <typename List> bool Contains(const List& list, std::string_view name)
{
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// The '=' is part of the prefix: "style=fusion" matches, while a bare "style" is left to the table
// of options with a value, and "platform=xcb" is in neither and is refused.
bool JoinedQtOption(std::string_view name)
{
    return std::any_of(std::begin(kQtJoinedOptions), std::end(kQtJoinedOptions),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

// Starts from a fresh result, so an autostart switch seen before the mistake is dropped.
CommandLine Refuse(std::string error)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = std::move(error);
    return line;
}

} // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Whichever comes first decides: "--help --bogus" shows the help, "--bogus --help" is an
        // error.
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (argument == kAutostartSwitch) {
            line.autostart = true;
            continue;
        }
        // The program opens no files: anything that is not an option is a
        // mistake, and so is everything after "--".
        if (argument == "--")
            return i + 1 < argc ? Refuse("unexpected argument '" + std::string(argv[i + 1]) + "'")
                                : line;
        // The length is tested first, so an empty argument is never indexed; a lone "-" is refused
        // here too.
        if (argument.size() < 2 || argument[0] != '-')
            return Refuse("unexpected argument '" + std::string(argument) + "'");
        // At most two dashes come off: "-style" and "--style" both give "style", but "---style"
        // leaves "-style", which no table holds.
        const std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
        if (Contains(kQtFlags, name) || JoinedQtOption(name))
            continue;
        if (Contains(kQtOptionsWithValue, name)) {
            if (i + 1 == argc)
                return Refuse("option '" + std::string(argument) + "' needs a value");
            // The value is skipped unread, so it may look like an option: in "-title --help" the
            // second argument is the title and no help is shown.
            ++i;
            continue;
        }
        return Refuse("unknown option '" + std::string(argument) + "'");
    }
    return line;
}

std::string HelpText()
{
    // As std::string these make each + in the chain below join strings; two bare literals could
    // not be added.
    const std::string id = Product::kId;
    const std::string name = Product::kName;
    return "Usage: " + id + " [OPTION]...\n" + name +
           ": daily alarms with a countdown, a ring and desktop notifications.\n"
           "\n"
           "      " +
           kAutostartSwitch +
           "  start hidden in the tray, as the login entry does\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform, -style and -display, are also taken.\n"
           "\n"
           "The alarm list is the file time.dat: in ~/.local/share/" +
           name +
           " for an installed\n"
           "copy, beside the program for one run where it was built or unpacked.\n"
           "See " +
           id + "(1).\n";
}

std::string VersionText()
{
    // VELLIDOR_VERSION has to be a string literal, since it is joined to its neighbours by
    // standing between them.
    return std::string(Product::kName) + " " VELLIDOR_VERSION "\n";
}
