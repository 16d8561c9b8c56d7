// Saves two lists alternately into the given file until it is killed. With a
// second argument, two large lists, and that file is where a save that must
// rewrite the list in place keeps its copy.
#include "AlarmFile.h"
#include "save_lists.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FILE [COPY]\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool large = argc == 3;
    const QStringList lists[2] = {large ? LargeSaveListA() : SaveListA(),
                                  large ? LargeSaveListB() : SaveListB()};
    AlarmFile file(QByteArrayLiteral("UTF-8"), large ? QString::fromLocal8Bit(argv[2]) : QString());
    WriteBack writeBack = file.Load(path).writeBack;
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (unsigned n = 0;; ++n)
        writeBack = file.Save(path, lists[n % 2], writeBack);
}
