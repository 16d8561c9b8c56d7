// Saves two lists alternately into the given file until it is killed.
#include "AlarmFile.h"
#include "save_lists.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QStringList lists[2] = {SaveListA(), SaveListB()};
    AlarmFile file(QByteArrayLiteral("UTF-8"));
    const WriteBack writeBack = file.Load(path).writeBack;
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (unsigned n = 0;; ++n)
        file.Save(path, lists[n % 2], writeBack);
}
