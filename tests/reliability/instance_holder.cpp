// Holds the single-instance claim for an alarm file until killed, and says
// on standard output when it has claimed it and whenever it is asked to show.
#include "SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ALARM_FILE RUNTIME_FOLDER\n", argv[0]);
        return 2;
    }
    SingleInstance instance(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    QObject::connect(&instance, &SingleInstance::ShowRequested, &app, [] {
        std::puts("show");
        std::fflush(stdout);
    });
    if (instance.Claim() != SingleInstance::Role::First) {
        std::puts("refused");
        std::fprintf(stderr, "%s\n", qPrintable(instance.Error()));
        return 1;
    }
    std::puts("claimed");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
