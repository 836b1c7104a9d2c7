/*
 * Shows the cloud backups held in HostsLogic as cards and lets the user restore or delete each
 * one, or clear the local sync password. The view never edits the list itself: it watches
 * cloudRecords and redraws all cards from it, and a deletion only asks HostsLogic to fetch again.
 * Network and storage work runs in detached coroutines that may outlive the widget, so they are
 * given copies and plain pointers to the logic objects rather than this widget.
 */
#include "view/desktop/hosts/widget/CloudDownload.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/DateFormat.h"
#include "core/common/util/Task.h"
#include "core/common/util/Toast.h"
#include "core/http/HttpService.h"
#include "core/backup/SyncPassword.h"
#include "core/logic/stores/config/ConfigServiceLogic.h"
#include "core/logic/pages/hosts/HostsLogic.h"
#include "core/storage/BoxStore.h"
#include "view/common/TermViewIcons.h"
#include "view/common/widget/BlurPanelDialog.h"
#include "view/common/widget/NewDialog.h"
#include "view/common/widget/TopWindow.h"
#include "view/desktop/hosts/HostsWiring.h"
#include "view/desktop/hosts/widget/SyncDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace cloud_download_detail {

QLabel *iconLabel(const QPixmap &pixmap, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setPixmap(pixmap);
    return l;
}

QLabel *mutedText(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(14);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(CustomAppTheme::css(CustomAppTheme::currentColors().hintColor)));
    return l;
}

// Takes the application's window colour as the base and passes on whether it is dark, meaning an
// HSL lightness under 0.5. A window of #202020 has about 0.13 and counts as dark, while #F0F0F0
// has about 0.94 and does not.
QColor panelColor() {
    const QColor scaffold = QApplication::palette().color(QPalette::Window);
    return dialogPanelColor(scaffold, false, scaffold.lightnessF() < 0.5);
}

} // namespace cloud_download_detail

using namespace cloud_download_detail;

CloudDownload::CloudDownload(HostsLogic *hosts, ConfigServiceLogic *config, CredentialStore secrets, QWidget *parent)
    : QWidget(parent), _hosts(hosts), _config(config), _secrets(secrets) {
    setObjectName(QStringLiteral("CloudDownload"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("从云端恢复"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignCenter);
    _reset = new QPushButton(QStringLiteral("重置同步密码"), this);
    _reset->setFlat(true);
    _reset->setCursor(Qt::PointingHandCursor);
    _reset->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; border: none; }"));
    // The title stays centred: a spacer as wide as the button on the other side.
    auto *balance = new QWidget(this);
    balance->setFixedWidth(_reset->sizeHint().width());
    bar->addWidget(balance);
    bar->addWidget(title, 1);
    bar->addWidget(_reset);
    col->addLayout(bar);

    // Shares the space below the bar with _scroll. Both have stretch 1, but _rebuild shows only
    // one of them at a time, so the visible one gets the full height.
    _empty = new QLabel(QStringLiteral("云端暂无同步数据"), this);
    _empty->setAlignment(Qt::AlignCenter);
    col->addWidget(_empty, 1);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Made without a parent because setWidget below hands it to the scroll area. Its layout is set
    // first, as QScrollArea expects of a widget it is to size.
    _list = new QWidget;
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 8, 0, 8);
    _listLayout->setSpacing(10);
    _scroll->setWidget(_list);
    col->addWidget(_scroll, 1);

    connect(_reset, &QPushButton::clicked, this, &CloudDownload::_confirmReset);
    // The order matters: watching starts before the fetch so that its result cannot be missed, and
    // the direct _rebuild shows what the state already holds, or the empty text, until the fetch
    // answers.
    _hosts->state.cloudRecords.watch(this, [this] { _rebuild(); });
    _rebuild();
    startDetached(_hosts->getClouds());
}

// The content is made by a callback that showNewDialog is given, with its collaborators looked up
// at that moment. The 500 and 650 are the panel's size.
QDialog *CloudDownload::open() {
    return showNewDialog(
        true,
        [] {
            return static_cast<QWidget *>(new CloudDownload(hostsLogic(), Registry::put<ConfigServiceLogic>(),
                                                            BoxStore::instance().credentials()));
        },
        500, 650);
}

// Reads the cards back from the layout, so there is no second list to keep in step. The stretch
// that _rebuild adds last has no widget and is skipped.
QList<QWidget *> CloudDownload::cards() const {
    QList<QWidget *> out;
    for (int i = 0; i < _listLayout->count(); ++i) {
        if (QWidget *w = _listLayout->itemAt(i)->widget()) {
            out << w;
        }
    }
    return out;
}

QString CloudDownload::summaryLine(const SynV2 &record) {
    // An unreadable summary gives an empty optional. Otherwise 3 hosts, 2 commands, 1 note and
    // size 4 give "3 2 1 4 kb".
    const auto s = BackupSummary::fromText(record.numberContent);
    if (!s) {
        return QString();
    }
    return QStringLiteral("%1 %2 %3 %4 kb").arg(s->hosts).arg(s->commands).arg(s->notes).arg(s->size);
}

// Redraws everything from the current records instead of comparing old and new. Cards are added in
// record order, which is the order cards() returns.
void CloudDownload::_rebuild() {
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deferred so that a card whose button is still handling a click is not destroyed
            // under it. It has already left the layout, so cards() no longer returns it, though it
            // stays a child of _list until the event loop deletes it.
            w->deleteLater();
        }
        delete item;
    }
    const auto &records = _hosts->state.cloudRecords.items();
    for (const auto &r : records) {
        _listLayout->addWidget(_card(r));
    }
    // Takes up the spare height so that a few cards stay at the top at their natural size.
    _listLayout->addStretch(1);
    _empty->setVisible(records.empty());
    _scroll->setVisible(!records.empty());
}

// Builds one card with the backup time over the counts on the left and the two buttons on the
// right. The id is also stored as a property, so a card from cards() can be matched to its record.
QWidget *CloudDownload::_card(const SynV2 &record) {
    auto *card = new QFrame(_list);
    card->setObjectName(QStringLiteral("cloudCard"));
    card->setProperty("backupId", record.id);
    const AppColorScheme c = CustomAppTheme::currentColors();
    // The selector names the object set above, so the background and rounded corners apply to the
    // card alone and not to the labels and buttons inside it. Renaming the object without changing
    // the selector drops the style.
    card->setStyleSheet(QStringLiteral("#cloudCard { background: %1; border-radius: 10px; }")
                            .arg(CustomAppTheme::css(CustomAppTheme::adjustLightness(c.surface, 1.08))));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    auto *text = new QVBoxLayout;
    // The stored time is converted to the user's time zone before it is formatted.
    auto *time = new QLabel(QStringLiteral("备份时间: ") + formatDate(record.createAt.toQDateTime().toLocalTime(),
                                                                      QStringLiteral("yyyy-MM-dd HH:mm")),
                            card);
    QFont tf = time->font();
    tf.setPixelSize(16);
    time->setFont(tf);
    time->setObjectName(QStringLiteral("cardTime"));
    text->addWidget(time);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(4);
    // The icons are drawn for the screen's pixel ratio, so that 14 logical pixels stay sharp on a
    // scaled display.
    const qreal dpr = devicePixelRatioF();
    const QColor muted = c.hintColor;
    // Uses the same parse as summaryLine, so a record whose line there is empty shows the
    // unreadable text here.
    if (const auto s = BackupSummary::fromText(record.numberContent)) {
        auto group = [&](const QPixmap &icon, const QString &value) {
            counts->addWidget(iconLabel(icon, card));
            counts->addWidget(mutedText(value, card));
            counts->addSpacing(20);
        };
        QStyle *st = style();
        group(termViewIcon(QStringLiteral("terminal"), 14, muted, dpr), QString::number(s->hosts));
        group(termViewIcon(QStringLiteral("code"), 14, muted, dpr), QString::number(s->commands));
        group(st->standardIcon(QStyle::SP_FileIcon).pixmap(14, 14), QString::number(s->notes));
        group(st->standardIcon(QStyle::SP_ArrowDown).pixmap(14, 14), QString::number(s->size) + QStringLiteral(" kb"));
    } else {
        // A summary that does not read hides only the counts; the backup can still be restored.
        counts->addWidget(mutedText(QStringLiteral("备份摘要不可读"), card));
    }
    counts->addStretch(1);
    text->addLayout(counts);
    row->addLayout(text, 1);

    auto *download = new QToolButton(card);
    download->setObjectName(QStringLiteral("download"));
    download->setToolTip(QStringLiteral("下载"));
    download->setAutoRaise(true);
    download->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto *remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setToolTip(QStringLiteral("删除"));
    remove->setAutoRaise(true);
    remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    remove->setStyleSheet(QStringLiteral("QToolButton { color: #E53935; }"));
    row->addWidget(download);
    row->addWidget(remove);
    // A copy, because record refers to an entry of the list, which may have been replaced by the
    // time a button is clicked.
    const QString id = record.id;
    // Captures only the id, so the started restore does not depend on this widget staying open.
    // Without a registered HttpService the click does nothing.
    connect(download, &QToolButton::clicked, this, [id] {
        if (Registry::isRegistered<HttpService>()) {
            startDetached(httpService().syncFromServer(id));
        }
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { _confirmDelete(id); });
    return card;
}

// Asks first and deletes only on the confirm button. The dialog belongs to the top window and
// frees itself on closing, and open() returns at once, so the rest happens in the button handlers.
void CloudDownload::_confirmDelete(const QString &id) {
    auto *dialog = new BlurPanelDialog(topWindow(), panelColor(), 360, 0, 20);
    dialog->setObjectName(QStringLiteral("confirmDelete"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("确认删除"));
    auto *body = new QWidget(dialog);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("确认删除"), body);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);
    col->addWidget(new QLabel(QStringLiteral("确定要删除此项吗？"), body));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), body);
    auto *confirm = new QPushButton(QStringLiteral("删除"), body);
    confirm->setObjectName(QStringLiteral("confirm"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    col->addLayout(buttons);
    dialog->setContent(body);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Captures the HostsLogic pointer instead of this, since the dialog is not a child of this
    // widget and may still be open after it is gone.
    connect(confirm, &QPushButton::clicked, dialog, [dialog, confirm, id, hosts = _hosts] {
        // Stops a second click from starting another removal while the first is running. It is not
        // enabled again, because the dialog closes on success and on failure alike.
        confirm->setEnabled(false);
        // The coroutine takes parameters and captures nothing: parameters are copied into its
        // frame, whereas captures would live in the lambda object, which is gone once the handler
        // returns at the first suspension.
        auto run = [](QPointer<QDialog> dialog, QString id, HostsLogic *hosts) -> QCoro::Task<> {
            const HostsLogic::CloudRemoval removal = co_await HostsLogic::removeCloud(id);
            if (removal.removed) {
                showToastFlat(QStringLiteral("已删除"), QStringLiteral("该云端记录已被删除!"), ToastKind::success);
            } else {
                QString why = QStringLiteral("云端记录未能删除");
                if (!removal.message.isEmpty()) {
                    why += QStringLiteral(": ") + removal.message;
                }
                showToastFlat(QStringLiteral("删除失败"), why, ToastKind::warning);
            }
            // The user can cancel during the request, and WA_DeleteOnClose then frees the dialog.
            // The QPointer turns null in that case.
            if (dialog) {
                dialog->accept();
            }
            // Fetched after a failure too, so the cards show what the cloud holds now. The new
            // list reaches them through the watch on cloudRecords.
            co_await hosts->getClouds();
        };
        startDetached(run(QPointer<QDialog>(dialog), id, hosts));
    });
    dialog->open();
}

void CloudDownload::_confirmReset() {
    auto *notice =
        new SyncNoticeDialog(SyncNoticeDialog::resetText(), QStringLiteral("我已知晓,确认重置"), true, topWindow());
    notice->setObjectName(QStringLiteral("resetNotice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Runs only when the notice is accepted; a press outside closes it without clearing anything.
    // With this as context the handler is dropped if the widget dies first, and once started the
    // coroutine works on its own copies of the two values.
    connect(notice, &QDialog::accepted, this, [config = _config, secrets = _secrets] {
        auto clear = [](CredentialStore secrets, ConfigServiceLogic *config) -> QCoro::Task<> {
            co_await SyncPassword::clear(secrets, config);
            showToastFlat(QStringLiteral("已重置"), QStringLiteral("本地同步密码已被重置!"), ToastKind::success);
        };
        startDetached(clear(secrets, config));
    });
    notice->open();
}

} // namespace tolvex
