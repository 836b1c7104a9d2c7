#include "core/logic/stores/group/PinyinSortKey.h"

#include <QDebug>
#include <QMutex>

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>

// Last: its GLib headers must not see Qt's keyword macros first.
#include <pinyin.h>

namespace tolvex {

namespace {

std::unique_ptr<icu::Transliterator> makeTransliterator(const char *id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
        qWarning() << "transliterator" << id << "unavailable:" << u_errorName(status);
        made.reset();
    }
    return made;
}

icu::Transliterator *toPinyin() {
    static const std::unique_ptr<icu::Transliterator> t = makeTransliterator("Traditional-Simplified; Han-Latin");
    return t.get();
}

icu::Transliterator *toSimplified() {
    static const std::unique_ptr<icu::Transliterator> t = makeTransliterator("Traditional-Simplified");
    return t.get();
}

// The pinyin library's phrase table: runs of Chinese text are cut into the
// phrases it knows, and each phrase takes its reading (银行 yinhang, not the
// characters' own readings yin + xing). Loaded once; read-only afterwards.
class PhraseTable {
public:
    static PhraseTable &instance() {
        static PhraseTable table;
        return table;
    }

    // The syllables of the phrase that starts at each position of the
    // (simplified) run; an empty entry where no phrase of two or more
    // characters starts. Empty when the table is unavailable.
    std::vector<QStringList> phrases(const QString &run) {
        QMutexLocker lock(&_mutex);
        std::vector<QStringList> out;
        if (!_instance) {
            return out;
        }
        const int length = int(run.toUcs4().size());
        if (!pinyin_phrase_segment(_instance, run.toUtf8().constData())) {
            return out;
        }
        guint count = 0;
        if (!pinyin_get_n_phrase(_instance, &count) || int(count) != length) {
            return out; // positions would not line up with the run
        }
        out.resize(std::size_t(length));
        for (guint i = 0; i < count; ++i) {
            phrase_token_t token = null_token;
            guint phraseLength = 0;
            gchar *text = nullptr;
            if (!pinyin_get_phrase_token(_instance, i, &token) || token == null_token ||
                !pinyin_token_get_phrase(_instance, token, &phraseLength, &text)) {
                continue;
            }
            g_free(text);
            if (phraseLength < 2 || i + phraseLength > count) {
                continue; // a lone character keeps its own common reading
            }
            out[i] = _reading(token, phraseLength);
        }
        return out;
    }

private:
    PhraseTable() {
        _context = pinyin_init(TOLVEX_PINYIN_DATA, nullptr);
        if (_context) {
            _instance = pinyin_alloc_instance(_context);
        }
        if (!_instance) {
            qWarning() << "pinyin phrase table unavailable at" << TOLVEX_PINYIN_DATA;
        }
    }

    // The phrase's first reading, one toneless syllable per character.
    QStringList _reading(phrase_token_t token, guint phraseLength) {
        QStringList syllables;
        guint readings = 0;
        if (!pinyin_token_get_n_pronunciation(_instance, token, &readings) || readings == 0) {
            return syllables;
        }
        // The keys are the library's two-byte syllable codes; the array is
        // made with that size (the element type itself is not public).
        GArray *keys = g_array_new(FALSE, TRUE, kKeySize);
        if (pinyin_token_get_nth_pronunciation(_instance, token, 0, keys) && keys->len == phraseLength &&
            g_array_get_element_size(keys) == kKeySize) {
            for (guint k = 0; k < keys->len; ++k) {
                auto *key = reinterpret_cast<ChewingKey *>(keys->data + k * kKeySize);
                gchar *syllable = nullptr;
                if (!pinyin_get_pinyin_string(_instance, key, &syllable) || !syllable) {
                    syllables.clear();
                    break;
                }
                syllables << QString::fromUtf8(syllable);
                g_free(syllable);
            }
        }
        g_array_free(keys, TRUE);
        return syllables;
    }

    static constexpr guint kKeySize = 2;
    QMutex _mutex;
    pinyin_context_t *_context = nullptr;
    pinyin_instance_t *_instance = nullptr;
};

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

QString toQString(const icu::UnicodeString &u) {
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// A run of Chinese characters: traditional read as simplified, the phrases
// the table knows by their reading, every other character by its own.
QString romanizeRun(icu::UnicodeString run) {
    if (icu::Transliterator *simplify = toSimplified()) {
        simplify->transliterate(run);
    }
    const std::vector<QStringList> phrases = PhraseTable::instance().phrases(toQString(run));
    QString out;
    int32_t offset = 0; // in UTF-16 units of run
    for (std::size_t position = 0; offset < run.length();) {
        const QStringList *phrase = position < phrases.size() && !phrases[position].isEmpty() ? &phrases[position]
                                                                                                : nullptr;
        if (phrase) {
            for (const QString &syllable : *phrase) {
                out += syllable;
                offset += U16_LENGTH(run.char32At(offset));
            }
            position += std::size_t(phrase->size());
            continue;
        }
        const int32_t width = U16_LENGTH(run.char32At(offset));
        out += romanize(run.tempSubString(offset, width));
        offset += width;
        ++position;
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
            key += romanizeRun(run);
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
