#include "core/common/util/DateFormat.h"

#include <QDebug>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace tolvex {

namespace {
icu::UnicodeString toIcu(const QString &s) {
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString &s) {
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

// ICU silently drops unknown pattern letters; a pattern with one, or with an
// unterminated quote, is refused instead.
bool isValidPattern(const QString &pattern, QString *error) {
    static const QString letters = QStringLiteral("GyMdkHmsSEDFwWahKzYeugAZvcLQqVUOXxrbB");
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            if (i + 1 < pattern.size() && pattern[i + 1] == QLatin1Char('\'')) {
                ++i; // '' is a literal quote
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && c.isLetter() && c.unicode() < 128 && !letters.contains(c)) {
            *error = QStringLiteral("unknown pattern letter '%1'").arg(c);
            return false;
        }
    }
    if (quoted) {
        *error = QStringLiteral("unterminated quote");
        return false;
    }
    return true;
}
} // namespace

QString formatDate(const QDateTime &time, const QString &pattern) {
    QString error;
    if (!isValidPattern(pattern, &error)) {
        qDebug().noquote() << "日期格式化出错: " << error;
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(toIcu(pattern), icu::Locale("zh", "CN"), status);
    if (U_FAILURE(status)) {
        qDebug().noquote() << "日期格式化出错: " << u_errorName(status);
        return {};
    }
    icu::UnicodeString out;
    icu::FieldPosition position;
    format.format(static_cast<UDate>(time.toMSecsSinceEpoch()), out, position, status);
    if (U_FAILURE(status)) {
        qDebug().noquote() << "日期格式化出错: " << u_errorName(status);
        return {};
    }
    return fromIcu(out);
}

QString getCurrentTimeStr() { return formatDate(QDateTime::currentDateTime()); }

QString getCurrentFormattedDate() { return formatDate(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddHHmmss")); }

} // namespace tolvex
