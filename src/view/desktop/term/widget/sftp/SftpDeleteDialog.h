#pragma once

#include <QWidget>

class QPushButton;

namespace tolvex {

// The content of the delete dialog: "是否确定删除" with "目录" or "文件", ":" and
// the path; "取消" closes, "确定" asks the owner, which closes the dialog once
// the entry is gone.
class SftpDeleteDialog : public QWidget {
    Q_OBJECT
public:
    SftpDeleteDialog(bool folder, const QString &shownPath, QWidget *parent = nullptr);

    static QString question(bool folder, const QString &shownPath);
    QPushButton *okButton() const { return _ok; }
    void closeDialog();

signals:
    void confirmed();

private:
    QPushButton *_ok;
};

} // namespace tolvex
