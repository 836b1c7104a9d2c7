#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tolvex {

// Interface texts translated by their Chinese form. A text is looked up in the
// current locale's table, then in the fallback locale's; a text found in
// neither is shown unchanged.
class Messages {
public:
    static const QString kChinese; // "zh_CN"
    static const QString kEnglish; // "en_US"

    static QString tr(const QString &key);

    static QString currentLocale();
    static QString fallbackLocale();
    static void setLocale(const QString &locale);
    static void setFallbackLocale(const QString &locale);
    static QStringList supportedLocales();

    // The table of one locale (empty for an unknown locale).
    static const QHash<QString, QString> &table(const QString &locale);
};

// Shorthand used by the views.
inline QString tr_(const QString &key) { return Messages::tr(key); }

} // namespace tolvex
