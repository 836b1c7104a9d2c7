#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;

namespace tolvex {

class ActiveStatusServiceLogic;
class ConfigsLogic;

// The offer of a downloaded, signature-checked installer, shown in an overlay:
// the release notes and "取消" / "跳过" / "安装". Each button removes the last
// overlay entry.
class UpdateVersion : public QWidget {
    Q_OBJECT
public:
    UpdateVersion(QString installerPath, std::int64_t versNum, QString note, QString shownName = {},
                  QWidget *parent = nullptr);

    QString installerPath() const { return _installerPath; }
    std::int64_t versNum() const { return _versNum; }
    QString note() const { return _note; }

    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *skipButton() const { return _skip; }
    QPushButton *installButton() const { return _install; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _skipBuild();
    void _installBuild();

    QString _installerPath;
    std::int64_t _versNum;
    QString _note;
    ActiveStatusServiceLogic *_status;
    QPushButton *_cancel;
    QPushButton *_skip;
    QPushButton *_install;
};

// Shows the offer over the top window.
UpdateVersion *showUpdateOverlay(const QString &installerPath, std::int64_t versNum, const QString &note,
                                 const QString &shownName);

} // namespace tolvex
