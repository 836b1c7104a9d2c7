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
} // namespace

QString formatDate(const QDateTime &time, const QString &pattern) {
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

QString getCurrentFormattedDate() {
    return formatDate(QDateTime::currentDateTime(), QStringLiteral("yyyyMMddHHmmss"));
}

} // namespace tolvex
