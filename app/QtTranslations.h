#pragma once

class QCoreApplication;
class QLocale;

// Loads Qt's own translations (standard buttons read 确定/关闭) when the
// locale is Chinese; other locales keep what Qt shows. True when loaded. The
// program passes its own Chinese locale, not the system's.
bool InstallQtTranslations(QCoreApplication& app, const QLocale& locale);
