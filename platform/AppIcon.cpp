#include "AppIcon.h"

#include "Product.h"

#include <QDir>
#include <QImageReader>
#include <QPixmap>

QIcon AppIcon()
{
    // Read as PNG with format detection off: addFile(), or a QPixmap even when
    // told the format, first loads every image plugin to ask whether it
    // reads PNG, which slows the start and stays in memory.
    QIcon icon;
    const QDir folder(QStringLiteral(":/icons"));
    // Told apart by hand: a name filter would build a regular expression, and
    // bring its library's pages in, for a handful of names.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!name.startsWith(Product::Id() + u'-') || !name.endsWith(u".png"))
            continue;
        QImageReader reader(folder.filePath(name), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}
