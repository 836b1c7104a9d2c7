#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "session/term/TermModel.h"
#include "view/common/widget/Snackbar.h"
#include "view/desktop/term/widget/monitor/MonitorTexts.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvex {

namespace {

enum class ChipKind { Plain, Status, Resource };

constexpr int kSheetMaxWidth = 640;

QColor sheetColor() {
    QColor c = CustomAppTheme::currentColors().surface;
    c.setAlpha(255);
    return c;
}

QWidget *detailChip(const QString &label, const QString &value, ChipKind kind, QWidget *parent) {
    const AppColorScheme c = CustomAppTheme::currentColors();
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("chip_") + label);
    QColor tint = kind == ChipKind::Status ? c.primary : kind == ChipKind::Resource ? c.secondary : c.onSurface;
    tint.setAlphaF(kind == ChipKind::Plain ? 0.06F : 0.1F);
    const QColor fg = kind == ChipKind::Status ? c.primary : kind == ChipKind::Resource ? c.secondary : c.onSurface;
    chip->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border-radius:8px}")
                            .arg(chip->objectName(), tint.name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(chip);
    v->setContentsMargins(8, 4, 8, 4);
    v->setSpacing(1);
    auto *l = new QLabel(label, chip);
    QFont small = l->font();
    small.setPixelSize(10);
    l->setFont(small);
    auto *val = new QLabel(value, chip);
    val->setObjectName(QStringLiteral("chipValue"));
    val->setStyleSheet(QStringLiteral("color:%1").arg(fg.name()));
    v->addWidget(l);
    v->addWidget(val);
    return chip;
}

// A click anywhere on a detail card (its texts pass theirs on) copies its value.
class CopyOnRelease : public QObject {
public:
    CopyOnRelease(QWidget *card, std::function<void()> copy) : QObject(card), _copy(std::move(copy)) {
        card->installEventFilter(this);
        card->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            auto *card = static_cast<QWidget *>(watched);
            if (e->button() == Qt::LeftButton && card->rect().contains(card->mapFromGlobal(e->globalPosition().toPoint()))) {
                _copy();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> _copy;
};

} // namespace

ProcessDetailsSheet::Killer ProcessDetailsSheet::sessionKiller() {
    return [](TermModel &session, int pid) { return session.killProcess(pid); };
}

ProcessDetailsSheet::ProcessDetailsSheet(std::shared_ptr<TermModel> session, TopProcess process, Killer killer,
                                         QWidget *parent)
    : BlurPanelDialog(parent ? parent->window() : nullptr, sheetColor(), kSheetMaxWidth, 0, 16),
      _session(std::move(session)), _process(std::move(process)), _killer(std::move(killer)) {
    setObjectName(QStringLiteral("ProcessDetailsSheet"));
    setWindowTitle(_process.name);
    setPanelRadius(16);
    const TopProcess &p = _process;

    auto *sheet = new QWidget(this);
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(p.name, sheet);
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont big = title->font();
    big.setPixelSize(16);
    big.setBold(true);
    title->setFont(big);
    header->addWidget(title, 1);
    auto *copyAllButton = new QToolButton(sheet);
    copyAllButton->setObjectName(QStringLiteral("copyAll"));
    copyAllButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    copyAllButton->setToolTip(QStringLiteral("复制全部信息"));
    connect(copyAllButton, &QToolButton::clicked, this, [this] { copyAll(); });
    header->addWidget(copyAllButton);
    outer->addLayout(header);

    auto *scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sheet takes the body's height, up to its cap; longer bodies scroll.
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    auto *chips = new QGridLayout;
    const std::vector<std::tuple<const char *, QString, ChipKind>> chipRows{
        {"PID", QString::number(p.pid), ChipKind::Plain},
        {"用户", MonitorTexts::orUnknown(p.user), ChipKind::Plain},
        {"状态", MonitorTexts::stateMeaning(p.state), ChipKind::Status},
        {"线程数", MonitorTexts::orUnknown(p.threads), ChipKind::Plain},
        {"CPU", MonitorTexts::processCpu(p), ChipKind::Resource},
        {"内存", MonitorTexts::processMemory(p), ChipKind::Resource},
        {"父PID", MonitorTexts::orUnknown(p.ppid), ChipKind::Plain},
        {"磁盘读IO", MonitorTexts::byteSize(p.read_bytes), ChipKind::Plain},
        {"磁盘写IO", MonitorTexts::byteSize(p.write_bytes), ChipKind::Plain},
        {"文件描述符数量", MonitorTexts::orUnknown(p.fd_count), ChipKind::Plain},
    };
    int i = 0;
    for (const auto &[label, value, kind] : chipRows) {
        chips->addWidget(detailChip(QString::fromUtf8(label), value, kind, body), i / 3, i % 3);
        ++i;
    }
    v->addLayout(chips);
    auto *detailsTitle = new QLabel(QStringLiteral("详细信息"), body);
    QFont bold = detailsTitle->font();
    bold.setBold(true);
    detailsTitle->setFont(bold);
    v->addWidget(detailsTitle);
    const std::vector<std::tuple<QString, QString, QStyle::StandardPixmap, QString>> cards{
        {QStringLiteral("命令行"), p.decodedCmd(), QStyle::SP_FileIcon, QStringLiteral("cmdCard")},
        {QStringLiteral("执行路径"), MonitorTexts::orUnknown(p.exe), QStyle::SP_DirIcon, QStringLiteral("exeCard")},
    };
    for (const auto &[label, value, icon, name] : cards) {
        auto *card = new QFrame(body);
        card->setObjectName(name);
        card->setFrameShape(QFrame::StyledPanel);
        auto *h = new QHBoxLayout(card);
        auto *iconLabel = new QLabel(card);
        iconLabel->setPixmap(style()->standardIcon(icon).pixmap(18, 18));
        h->addWidget(iconLabel, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(new QLabel(label, card));
        auto *valueLabel = new QLabel(card);
        valueLabel->setObjectName(QStringLiteral("detailValue"));
        valueLabel->setWordWrap(true);
        // At most three lines of the value; the copy takes it whole.
        const QStringList shown = value.split(QLatin1Char('\n'));
        valueLabel->setText(value.isEmpty() ? QStringLiteral("无可用信息")
                                            : shown.mid(0, 3).join(QLatin1Char('\n')) +
                                                  (shown.size() > 3 ? QStringLiteral("…") : QString()));
        valueLabel->setToolTip(value);
        texts->addWidget(valueLabel);
        h->addLayout(texts, 1);
        auto *copy = new QToolButton(card);
        copy->setObjectName(QStringLiteral("copy"));
        copy->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
        copy->setToolTip(QStringLiteral("复制 ") + label);
        const QString copied = value;
        connect(copy, &QToolButton::clicked, this, [copied] { _copy(copied); });
        new CopyOnRelease(card, [copied] { _copy(copied); });
        h->addWidget(copy, 0, Qt::AlignTop);
        v->addWidget(card);
        v->addSpacing(12);
    }
    v->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("关闭"), sheet);
    close->setObjectName(QStringLiteral("closeSheet"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    auto *kill = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("终止进程"), sheet);
    kill->setObjectName(QStringLiteral("killProcess"));
    kill->setStyleSheet(
        QStringLiteral("QPushButton{background:#FF5252;color:white;border-radius:4px;padding:4px 12px}"));
    connect(kill, &QPushButton::clicked, this, [this] { askKill(); });
    buttons->addWidget(kill);
    outer->addLayout(buttons);
    setContent(sheet);
    if (parent) {
        setBottomSheet(true);
    } else {
        resize(kSheetMaxWidth, 520);
    }
}

void ProcessDetailsSheet::_copy(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
    Snackbar::show(QStringLiteral("复制成功"), QStringLiteral("信息已复制到剪贴板"), 2000, nullptr,
                   CustomAppTheme::currentColors().primary);
}

void ProcessDetailsSheet::copyAll() { _copy(MonitorTexts::processDetails(_process)); }

QMessageBox *ProcessDetailsSheet::askKill() {
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("killConfirm"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("确认终止进程"));
    box->setText(
        QStringLiteral("<b style=\"color:%1\">确认终止进程</b>").arg(CustomAppTheme::currentColors().error.name()));
    box->setInformativeText(QStringLiteral("确定要强制停止进程 \"") + _process.name + QStringLiteral("\" (PID: ") +
                            QString::number(_process.pid) + QStringLiteral(") 吗？此操作不可撤销。"));
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("cancelKill"));
    auto *go = box->addButton(QStringLiteral("强制停止"), QMessageBox::DestructiveRole);
    go->setObjectName(QStringLiteral("confirmKill"));
    connect(go, &QAbstractButton::clicked, this, [this] { startDetached(_kill()); });
    box->open();
    return box;
}

QCoro::Task<> ProcessDetailsSheet::_kill() {
    // Modal and without a close button: a second kill cannot start from this sheet.
    _progress = new QDialog(this, Qt::Dialog | Qt::CustomizeWindowHint);
    _progress->setObjectName(QStringLiteral("killProgress"));
    _progress->setModal(true);
    auto *bar = new QProgressBar(_progress);
    bar->setRange(0, 0);
    (new QVBoxLayout(_progress))->addWidget(bar);
    _progress->show();

    QPointer<ProcessDetailsSheet> self(this);
    const TopProcess p = _process;
    bool ok = false;
    QString message;
    try {
        const QString output = co_await _killer(*_session, static_cast<int>(p.pid));
        ok = true;
        message = QStringLiteral("已成功终止进程: ") + p.name + QStringLiteral(" (PID: ") + QString::number(p.pid) +
                  QStringLiteral(") ") + output;
    } catch (const std::exception &e) {
        message = QStringLiteral("终止进程时出错: ") + QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("终止进程时出错: ") + QStringLiteral("unknown error");
    }
    if (!self) {
        co_return;
    }
    _progress->close();
    _progress->deleteLater();
    _progress = nullptr;
    // The sheet closes on success: the result shows on the window it came from.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const AppColorScheme colors = CustomAppTheme::currentColors();
    Snackbar::show(ok ? QStringLiteral("操作成功") : QStringLiteral("操作失败"), message, 4000, owner,
                   ok ? colors.primary : colors.error);
    emit killFinished(ok, message);
    if (ok) {
        close();
    }
}

} // namespace tolvex
