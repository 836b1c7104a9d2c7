/*
 * Supplies one shared, read-only list of character-set labels to whatever includes it.
 */
#pragma once

#include <QStringList>

namespace tolvex {

// The terminal character-set labels a host can carry, in display order.
inline const QStringList &encodings() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Some labels hold more than a codec name, as in "gbk (compatible with GB-2312)", so a
    // label cannot be assumed to be one. The step from 11 to 13 is intended: ISO 8859 has no part
    // 12.
    static const QStringList labels{
        QStringLiteral("utf-8"), QStringLiteral("gbk (compatible with GB-2312)"), QStringLiteral("KOI8"),
        QStringLiteral("KOI8-R"), QStringLiteral("KOI8-U"), QStringLiteral("Big5"), QStringLiteral("cp-850"),
        QStringLiteral("Latin 1 / ISO 8859-1"), QStringLiteral("Latin 2 / ISO 8859-2"),
        QStringLiteral("Latin 3 / ISO 8859-3"), QStringLiteral("Latin 4 / ISO 8859-4"),
        QStringLiteral("Latin 5 / ISO 8859-5"), QStringLiteral("Latin 6 / ISO 8859-6"),
        QStringLiteral("Latin 7 / ISO 8859-7"), QStringLiteral("Latin 8 / ISO 8859-8"),
        QStringLiteral("Latin 9 / ISO 8859-9"), QStringLiteral("Latin 10 / ISO 8859-10"),
        QStringLiteral("Latin 11 / ISO 8859-11"), QStringLiteral("Latin 13 / ISO 8859-13"),
        QStringLiteral("Latin 14 / ISO 8859-14"), QStringLiteral("Latin 15 / ISO 8859-15"),
        QStringLiteral("Latin 16 / ISO 8859-16"), QStringLiteral("Windows-1250 / cp-1250"),
        QStringLiteral("Windows-1251 / cp-1251"), QStringLiteral("Windows-1252 / cp-1252"),
        QStringLiteral("Windows-1253 / cp-1253"), QStringLiteral("Windows-1254 / cp-1254"),
        QStringLiteral("Windows-1256 / cp-1256")};
    return labels;
}

} // namespace tolvex
