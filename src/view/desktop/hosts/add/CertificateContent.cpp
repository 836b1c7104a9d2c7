/*
 * Lists the stored certificates as rows and lets the user add, edit or delete them through modal
 * dialogs. The base ListSection reports button clicks as signals, and the constructor ties these
 * to the dialogs or to a delete in the store. Both dialogs are built by certificateDialog(); on
 * confirmation they pack the fields into a new CertificateModel and hand it to the store in a
 * detached coroutine. The rows are not touched by the dialogs: the list is redrawn by _rebuild()
 * when the store's certificate list reports a change.
 */
#include "view/desktop/hosts/add/CertificateContent.h"

#include "core/common/util/Task.h"
#include "core/logic/stores/certificate/CertificateServiceLogic.h"
#include "view/desktop/hosts/add/FormField.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

namespace tolvex {

namespace {

// Plain pointers to the widgets the callers fill and read. They are owned by the dialog and must
// not be used once it is gone.
struct CertificateForm {
    QDialog *dialog;
    QLineEdit *name;
    QPlainTextEdit *key;
    QLineEdit *password;
    QPushButton *ok;
};

// Builds the form shared by adding and editing, without showing it. The OK button is left
// unconnected: the caller fills the fields, connects ok and then calls open(). Cancel is already
// wired to reject().
CertificateForm certificateDialog(QWidget *owner, const QString &title, const QString &passwordCaption,
                                  const QString &okText) {
    auto *dialog = new QDialog(owner->window());
    dialog->setObjectName(QStringLiteral("certificateDialog"));
    // Closing frees the dialog and its fields, whether it was accepted or rejected, so code that
    // resumes later must check that it still exists.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tabTitle(title, dialog));
    auto *name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("certName"));
    layout->addWidget(labelled(QStringLiteral("证书名称"), name, dialog));
    auto *key = new QPlainTextEdit(dialog);
    key->setObjectName(QStringLiteral("certKey"));
    // Room for eight lines of text plus 16 pixels for frame and margins: a line spacing of 17
    // gives 17 * 8 + 16 = 152.
    key->setFixedHeight(key->fontMetrics().lineSpacing() * 8 + 16);
    layout->addWidget(labelled(QStringLiteral("私钥内容"), key, dialog));
    auto *password = new QLineEdit(dialog);
    password->setObjectName(QStringLiteral("certPassword"));
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(labelled(passwordCaption, password, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("ok"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setMinimumWidth(owner->window()->width() / 2);
    dialog->setModal(true);
    return {dialog, name, key, password, ok};
}

// Turns an empty field into "no pass phrase" instead of an empty one. Clearing the field in the
// edit dialog therefore saves the certificate without a pass phrase.
std::optional<QString> passPhrase(const QLineEdit *field) {
    return field->text().isEmpty() ? std::nullopt : std::optional<QString>(field->text());
}

} // namespace

CertificateContent::CertificateContent(CertificateServiceLogic *certificates, QWidget *parent)
    : ListSection(QStringLiteral("证书管理"),
                  {QStringLiteral("addCertificate"), QStringLiteral("certificateRow"),
                   QStringLiteral("editCertificate"), QStringLiteral("deleteCertificate")},
                  parent),
      _certificates(certificates) {
    setObjectName(QStringLiteral("CertificateContent"));
    connect(this, &ListSection::addClicked, this, [this] { showAddCertificateDialog(); });
    connect(this, &ListSection::editClicked, this, [this](const QString &id) { showEditCertificateDialog(id); });
    connect(this, &ListSection::deleteClicked, this,
            [this](const QString &id) { startDetached(_certificates->deleteCertificate(id)); });
    _certificates->state->certificates.watch(this, [this] { _rebuild(); });
    // Draws the rows the store already holds, without waiting for a change.
    _rebuild();
}

void CertificateContent::_rebuild() {
    std::vector<Row> rows;
    for (const auto &cert : _certificates->state->certificates) {
        // Name and length are copied into the row builder, so it does not depend on the model when
        // the row is built.
        rows.push_back({cert->id, [name = cert->name, length = cert->length](QWidget *row, QHBoxLayout *h) {
                            auto *texts = new QVBoxLayout;
                            auto *title = new QLabel(name, row);
                            title->setStyleSheet(QStringLiteral("font-weight:600;"));
                            texts->addWidget(title);
                            texts->addWidget(new QLabel(QStringLiteral("证书长度: ") + QString::number(length), row));
                            h->addLayout(texts, 1);
                        }});
    }
    setRows(rows);
}

QDialog *CertificateContent::showAddCertificateDialog() {
    // The id is fixed when the dialog opens, not when OK is clicked.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto form =
        certificateDialog(this, QStringLiteral("添加证书"), QStringLiteral("私钥密码(可选)"), QStringLiteral("添加"));
    // The dialog is the context object, so the connection ends with it and the pointers in form
    // are valid whenever this runs. The store is captured directly because the coroutine may go on
    // after the dialog has closed.
    connect(form.ok, &QPushButton::clicked, form.dialog, [form, id, store = _certificates] {
        auto cert = std::make_shared<CertificateModel>();
        cert->id = id;
        cert->name = form.name->text();
        cert->privateKey = form.key->toPlainText();
        // Counts the UTF-16 units of the text as pasted, line breaks and any header lines
        // included; it is not a key size in bits.
        cert->length = cert->privateKey.size();
        cert->privateKeyPassword = passPhrase(form.password);
        cert->version = 1;
        form.ok->setEnabled(false); // one store per opening
        // The lambda captures nothing and takes all it needs as parameters, which are copied into
        // the coroutine frame. Captures would die with the lambda object while the coroutine is
        // still suspended.
        auto run = [](CertificateServiceLogic *store, std::shared_ptr<CertificateModel> cert,
                      QPointer<QDialog> dialog) -> QCoro::Task<> {
            co_await store->addCertificate(cert);
            // The user may cancel while the store is working, which deletes the dialog; the
            // QPointer is then null. Cancelling at that point does not stop the store.
            if (dialog) {
                dialog->accept();
            }
        };
        startDetached(run(store, cert, QPointer<QDialog>(form.dialog)));
    });
    form.dialog->open();
    return form.dialog;
}

// Returns null and shows nothing when the id is no longer known. Otherwise the dialog is returned
// already open, as open() does not wait for the user.
QDialog *CertificateContent::showEditCertificateDialog(const QString &certificateId) {
    auto *store = _certificates;
    auto stored = store->getCertificateById(certificateId);
    if (!stored) {
        return nullptr;
    }
    auto form = certificateDialog(this, QStringLiteral("编辑证书"), QStringLiteral("私钥密码"), QStringLiteral("保存"));
    form.name->setText(stored->name);
    form.key->setPlainText(stored->privateKey);
    form.password->setText(stored->privateKeyPassword.value_or(QString()));
    // Captures the model found above, which keeps it alive until the dialog goes. The edits go
    // into a new model with the same id, so stored itself is not altered here.
    connect(form.ok, &QPushButton::clicked, form.dialog, [form, stored, store] {
        auto cert = std::make_shared<CertificateModel>();
        cert->id = stored->id;
        cert->name = form.name->text();
        cert->privateKey = form.key->toPlainText();
        cert->privateKeyPassword = passPhrase(form.password);
        cert->length = stored->length; // the length of the key as first added
        cert->version = stored->version;
        // A second click must not start another update while the first is running.
        form.ok->setEnabled(false);
        auto run = [](CertificateServiceLogic *store, std::shared_ptr<CertificateModel> cert,
                      QPointer<QDialog> dialog) -> QCoro::Task<> {
            co_await store->updateCertificate(cert);
            if (dialog) {
                dialog->accept();
            }
        };
        startDetached(run(store, cert, QPointer<QDialog>(form.dialog)));
    });
    form.dialog->open();
    return form.dialog;
}

} // namespace tolvex
