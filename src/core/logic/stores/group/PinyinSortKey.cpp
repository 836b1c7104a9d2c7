#include "core/logic/stores/group/PinyinSortKey.h"

#include <QDebug>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>

namespace tolvex {

namespace {

icu::Transliterator *toPinyin() {
    static std::unique_ptr<icu::Transliterator> t = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Traditional-Simplified; Han-Latin"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qWarning() << "pinyin transliterator unavailable:" << u_errorName(status);
            made.reset();
        }
        return made;
    }();
    return t.get();
}

bool isHan(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// Pinyin of a run of Chinese characters, toneless, ü as v, no blanks.
QString romanize(const icu::UnicodeString &run) {
    icu::Transliterator *t = toPinyin();
    if (!t) {
        return {};
    }
    icu::UnicodeString latin(run);
    t->transliterate(latin);
    const QString decomposed = QString(reinterpret_cast<const QChar *>(latin.getBuffer()), latin.length())
                                   .normalized(QString::NormalizationForm_D);
    const QList<uint> points = decomposed.toUcs4();
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points.at(i);
        if (c == U' ' || c == U'\'') {
            continue; // separators the transliterator put between syllables
        }
        if ((c == U'u' || c == U'U') && i + 1 < points.size() && points.at(i + 1) == 0x0308) {
            out += QLatin1Char('v');
            ++i;
            continue;
        }
        if (u_charType(UChar32(c)) == U_NON_SPACING_MARK || isHan(UChar32(c))) {
            continue; // tone marks, and characters without a reading
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

QString pinyinSortKey(const QString &text) {
    const icu::UnicodeString source(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    QString key;
    icu::UnicodeString run;
    const auto flush = [&] {
        if (!run.isEmpty()) {
            key += romanize(run);
            run.remove();
        }
    };
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        const int32_t width = U16_LENGTH(c);
        if (isHan(c)) {
            run.append(c);
        } else {
            flush();
            const char32_t point = char32_t(c);
            key += QString::fromUcs4(&point, 1);
        }
        i += width;
    }
    flush();
    return key.toLower();
}

} // namespace tolvex
