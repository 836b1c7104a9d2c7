#include "view/desktop/home/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace tolvex {

namespace {
std::unique_ptr<QTranslator> &qtCatalogue() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}
} // namespace

const QTranslator *QtTranslations::installed() { return qtCatalogue().get(); }

bool QtTranslations::install(const QString &locale) {
    std::unique_ptr<QTranslator> &current = qtCatalogue();
    if (current) {
        QCoreApplication::removeTranslator(current.get());
        current.reset();
    }
    auto next = std::make_unique<QTranslator>();
    // "qtbase_zh_CN.qm", falling back to "qtbase_zh.qm" as QLocale's lookup does.
    if (!next->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(next.get());
    current = std::move(next);
    return true;
}

} // namespace tolvex
