/*
 * Provides the dialogs of the sync password flow and the object through which HttpService's backup
 * flows reach them. CloudPromptsView turns each dialog into a coroutine that resumes the caller
 * once the dialog is finished, so the flow reads top to bottom without blocking the event loop.
 * SyncPasswordDialog stores what was typed in _entries on confirmation, and the awaiting code
 * reads it from there.
 */
#include "view/desktop/hosts/widget/SyncDialogs.h"

#include "core/http/HttpService.h"
#include "view/common/TermViewIcons.h"
#include "view/common/widget/AwaitDialog.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/Snackbar.h"
#include "view/common/widget/TopWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace sync_dialogs_detail {

QColor noticePanelColor() {
    const QColor scaffold = QApplication::palette().color(QPalette::Window);
    return dialogPanelColor(scaffold, false, scaffold.lightnessF() < 0.5);
}

QLabel *titleLabel(const QString &text, QWidget *parent) {
    auto *title = new QLabel(text, parent);
    QFont f = title->font();
    f.setPixelSize(18);
    f.setBold(true);
    title->setFont(f);
    return title;
}

QIcon eyeFor(bool masked, const QWidget *w) {
    // The open eye while masked: pressing it shows the text.
    return QIcon(termViewIcon(masked ? QStringLiteral("eye") : QStringLiteral("eye_off"), 18, QColor(0x88, 0x88, 0x88),
                              w->devicePixelRatioF()));
}

// One labelled entry masked with "•" and its eye button.
QLineEdit *passwordRow(QVBoxLayout *into, const QString &hint, QToolButton **eyeOut, QWidget *parent) {
    auto *label = new QLabel(QStringLiteral("Password"), parent);
    into->addWidget(label);
    auto *row = new QHBoxLayout;
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    auto *eye = new QToolButton(parent);
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setIcon(eyeFor(true, parent));
    // Here masked is the state after the click: a field in Password mode gives false, switches to
    // Normal and gets the crossed eye, and the next click reverses it. With field as context the
    // handler ends along with the entry.
    QObject::connect(eye, &QToolButton::clicked, field, [field, eye, parent] {
        const bool masked = field->echoMode() != QLineEdit::Password;
        field->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
        eye->setIcon(eyeFor(masked, parent));
    });
    row->addWidget(field, 1);
    row->addWidget(eye);
    into->addLayout(row);
    // Callers that do not need the eye button pass null, as the second entry does.
    if (eyeOut) {
        *eyeOut = eye;
    }
    return field;
}

} // namespace sync_dialogs_detail

using namespace sync_dialogs_detail;

QString SyncNoticeDialog::firstPasswordText() {
    return QStringLiteral("云同步开启之前需设置同步密码:\n1.该密码仅保存在本地\n"
                          "2.该密码用于加密您的主机数据，您的主机数据加密后才会同步云端\n"
                          "3.该密码请勿忘记，是您解密主机数据的唯一依据，丢失无法找回\n"
                          "4.主机数据通过多种加密算法进行加密，没有同步密码任何人无法获取您的主机数据\n"
                          "5.如您之前使用过云同步，请输入之前的云同步密码");
}

QString SyncNoticeDialog::resetText() {
    return QStringLiteral("1.本功能仅用于本地同步密码输入错误导致无法解密云端同步数据时使用\n2.仅清除本地的同步密码\n"
                          "3.不会影响任何已同步的数据\n\n不适用于忘记同步密码的情况！");
}

// The button accepts the dialog, so a caller can act on accepted alone. closesOnOutsidePress
// decides whether a press beside the panel also closes it: the reset notice allows that, the first
// password notice does not.
SyncNoticeDialog::SyncNoticeDialog(const QString &text, const QString &button, bool closesOnOutsidePress,
                                   QWidget *parent)
    : BlurPanelDialog(parent, noticePanelColor(), 460, 0, 20) {
    setWindowTitle(QStringLiteral("重要提示"));
    setClosesOnOutsidePress(closesOnOutsidePress);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(titleLabel(QStringLiteral("重要提示"), body));
    auto *label = new QLabel(text, body);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    label->setWordWrap(true);
    col->addWidget(label);
    _button = new QPushButton(button, body);
    _button->setDefault(true);
    connect(_button, &QPushButton::clicked, this, &QDialog::accept);
    col->addWidget(_button, 0, Qt::AlignRight);
    setContent(body);
}

// Closes through one of its buttons or another normal dialog close, but not by a press outside, so
// typed text is not lost to a stray click. Only the confirm handler writes _entries, which is why
// every other way out leaves both strings empty.
SyncPasswordDialog::SyncPasswordDialog(QWidget *parent) : BlurPanelDialog(parent, noticePanelColor(), 420, 0, 20) {
    setWindowTitle(QStringLiteral("请设置云同步密码"));
    setClosesOnOutsidePress(false);
    auto *body = new QWidget(this);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(titleLabel(QStringLiteral("请设置云同步密码"), body));
    auto *area = new QWidget(body);
    area->setFixedHeight(200);
    auto *fields = new QVBoxLayout(area);
    fields->setContentsMargins(0, 10, 0, 0);
    fields->setSpacing(6);
    _first = passwordRow(fields, QStringLiteral("请输入密码"), &_firstEye, area);
    fields->addSpacing(15);
    _second = passwordRow(fields, QStringLiteral("请重复密码"), nullptr, area);
    fields->addStretch(1);
    col->addWidget(area);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    _cancel = new QPushButton(QStringLiteral("取消"), body);
    _ok = new QPushButton(QStringLiteral("确定"), body);
    // Makes Enter in either field act as the confirm button.
    _ok->setDefault(true);
    buttons->addWidget(_cancel);
    buttons->addWidget(_ok);
    col->addLayout(buttons);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_ok, &QPushButton::clicked, this, [this] {
        // Must come before accept(), because finishing the dialog is what lets the awaiting code
        // read entries(). The two texts are stored as typed, without being compared here.
        _entries = {_first->text(), _second->text()};
        accept();
    });
    setContent(body);
}

QCoro::Task<> CloudPromptsView::showSyncPasswordNotice() {
    auto *dialog =
        new SyncNoticeDialog(SyncNoticeDialog::firstPasswordText(), QStringLiteral("我已知晓"), false, topWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result is always true, whichever way the notice was closed: the caller only waits for it
    // to be gone.
    co_await awaitDialog<bool>(dialog, [](QDialog *, int) { return true; });
}

QCoro::Task<std::pair<QString, QString>> CloudPromptsView::askSyncPassword() {
    auto *dialog = new SyncPasswordDialog(topWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The entries are read through the callback because the dialog deletes itself on closing. The
    // cast holds since the dialog passed in is the one created above. After a cancel the caller
    // gets two empty strings.
    co_return co_await awaitDialog<std::pair<QString, QString>>(
        dialog, [](QDialog *d, int) { return static_cast<SyncPasswordDialog *>(d)->entries(); });
}

void CloudPromptsView::showSnackbar(const QString &title, const QString &text) { Snackbar::show(title, text); }

void CloudPromptsView::install(HttpService &service) {
    // The service is given a bare pointer, so the object has to outlive the backup flows. Being
    // static, it is created on the first call, shared by later ones and lasts until the program
    // exits.
    static CloudPromptsView prompts;
    service.setCloudPrompts(&prompts);
}

} // namespace tolvex
