#pragma once

#include "view/desktop/hosts/add/ListSection.h"

class QDialog;

namespace tolvex {

class CertificateServiceLogic;

// The tab "证书管理": stored private keys added, edited and deleted at once.
// Keys and pass phrases are stored sealed by the box store.
class CertificateContent : public ListSection {
    Q_OBJECT
public:
    explicit CertificateContent(CertificateServiceLogic *certificates, QWidget *parent = nullptr);

    QDialog *showAddCertificateDialog();
    QDialog *showEditCertificateDialog(const QString &certificateId);

private:
    void _rebuild();

    CertificateServiceLogic *_certificates;
};

} // namespace tolvex
