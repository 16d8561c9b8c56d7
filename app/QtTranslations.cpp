/*
 * Installs Qt's base translations on the application for a Chinese locale; another language, a
 * failed load or a failed install gives false.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale)
{
    if (locale.language() != QLocale::Chinese)
        return false;
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Its parent is the application, so without this a failed translator would stay until
        // exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
