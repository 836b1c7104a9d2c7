#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace tolvex::test {

// Points HOME (and with it the documents and configuration folders) at a
// fresh temporary folder for the lifetime of the object.
class TempHome {
public:
    TempHome()
        : _oldHome(qgetenv("HOME")), _oldDocs(qgetenv("XDG_DOCUMENTS_DIR")), _oldConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", _dir.path().toUtf8());
        qputenv("XDG_DOCUMENTS_DIR", documents().toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(_dir.path()).filePath(".config").toUtf8());
        QDir().mkpath(documents());
    }
    ~TempHome() {
        restore("HOME", _oldHome);
        restore("XDG_DOCUMENTS_DIR", _oldDocs);
        restore("XDG_CONFIG_HOME", _oldConfig);
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString path() const { return _dir.path(); }
    QString documents() const { return QDir(_dir.path()).filePath("Documents"); }

private:
    static void restore(const char *name, const QByteArray &value) {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QTemporaryDir _dir;
    QByteArray _oldHome, _oldDocs, _oldConfig;
};

} // namespace tolvex::test
