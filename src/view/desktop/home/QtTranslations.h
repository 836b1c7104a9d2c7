#pragma once

#include <QString>

class QTranslator;

namespace tolvex {

// Qt's own texts (its colour picker, file dialogs, standard buttons) in the
// application's locale, from the qtbase catalogues Qt ships. Our texts go
// through Messages; these sit beside them.
class QtTranslations {
public:
    // Installs the catalogue of `locale` (e.g. "zh_CN") in place of the one
    // installed before; false when Qt has none for it (Qt then speaks English).
    static bool install(const QString &locale);
    // The catalogue installed now, or null.
    static const QTranslator *installed();
};

} // namespace tolvex
