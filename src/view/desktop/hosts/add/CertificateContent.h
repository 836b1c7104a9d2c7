#pragma once

#include <QWidget>

class QDialog;
class QVBoxLayout;

namespace tolvex {

// The tab "证书管理": stored private keys added, edited and deleted at once.
// Keys and pass phrases are stored sealed by the box store.
class CertificateContent : public QWidget {
    Q_OBJECT
public:
    explicit CertificateContent(QWidget *parent = nullptr);

    QDialog *showAddCertificateDialog();
    QDialog *showEditCertificateDialog(const QString &certificateId);

private:
    void _rebuild();

    QVBoxLayout *_list = nullptr;
};

} // namespace tolvex
