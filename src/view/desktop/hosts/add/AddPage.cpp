#include "view/desktop/hosts/add/AddPage.h"

#include "core/common/registry/Registry.h"
#include "core/common/theme/CustomAppTheme.h"
#include "core/common/util/Task.h"
#include "core/logic/pages/hosts/AddLogic.h"
#include "view/common/widget/NewDialog.h"
#include "view/desktop/hosts/add/BasicInfoContent.h"
#include "view/desktop/hosts/add/CertificateContent.h"
#include "view/desktop/hosts/add/GroupsContent.h"
#include "view/desktop/hosts/add/HostJumpPage.h"
#include "view/desktop/hosts/add/TermContent.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvex {

QDialog *openHostDialog(const QString &editHostId) {
    QWidget *top = QApplication::activeWindow();
    if (!top) {
        const auto tops = QApplication::topLevelWidgets();
        for (auto *w : tops) {
            if (w->isVisible() && !qobject_cast<QDialog *>(w)) {
                top = w;
                break;
            }
        }
    }
    const QSize size = top ? top->size() : QSize(1300, 800);
    auto makeContent = [editHostId]() -> QWidget * {
        auto *logic = Registry::put<AddLogic>();
        if (!editHostId.isEmpty()) {
            logic->state.id.set(editHostId);
            logic->edit();
        }
        return new AddPage;
    };
    QDialog *dialog = showNewDialog(false, makeContent, int(size.width() * 0.6), int(size.height() * 0.9), 0);
    dialog->setObjectName(QStringLiteral("hostDialog"));
    if (auto *logic = Registry::tryFind<AddLogic>()) {
        QPointer<QDialog> guard(dialog);
        logic->closeDialog = [guard] {
            if (guard) {
                guard->accept();
            }
        };
    }
    // Whatever closed it, the next opening starts with an empty form.
    QObject::connect(dialog, &QDialog::finished, [] { Registry::remove<AddLogic>(); });
    return dialog;
}

AddPage::AddPage(QWidget *parent) : QWidget(parent), _logic(Registry::put<AddLogic>()) {
    setObjectName(QStringLiteral("AddPage"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const AppColorScheme c = CustomAppTheme::currentColors();
    _menu = new QListWidget(this);
    _menu->setObjectName(QStringLiteral("addMenu"));
    _menu->setFixedWidth(150);
    _menu->setFrameShape(QFrame::NoFrame);
    const QString selected =
        c.dark ? QStringLiteral("background:%1;color:%2;")
                     .arg(CustomAppTheme::css([&] {
                              QColor p = c.primary;
                              p.setAlphaF(0.8);
                              return p;
                          }()),
                          CustomAppTheme::css(c.onPrimary))
               : QStringLiteral("color:%1;background:transparent;").arg(CustomAppTheme::css(c.primary));
    _menu->setStyleSheet(QStringLiteral("QListWidget{background:transparent;padding-top:12px;}"
                                        "QListWidget::item{height:40px;padding-left:16px;border-radius:8px;}"
                                        "QListWidget::item:selected{%1}")
                             .arg(selected));
    const char *titles[] = {"基本信息", "终端设置", "跳板机", nullptr, "分组管理", "证书管理"};
    int tab = 0;
    for (const char *t : titles) {
        auto *item = new QListWidgetItem(_menu);
        if (!t) {
            item->setFlags(Qt::NoItemFlags);
            item->setSizeHint(QSize(150, 9));
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            _menu->setItemWidget(item, line);
            continue;
        }
        item->setText(QString::fromUtf8(t));
        item->setData(Qt::UserRole, tab++);
    }
    connect(_menu, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item->flags() != Qt::NoItemFlags) {
            _logic->changeTab(item->data(Qt::UserRole).toInt());
        }
    });
    layout->addWidget(_menu);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(16, 16, 16, 16);
    _tabArea = new QVBoxLayout;
    rightLayout->addLayout(_tabArea, 1);
    _buttons = new QWidget(right);
    auto *buttons = new QHBoxLayout(_buttons);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(16);
    buttons->addStretch();
    _save = new QPushButton(QStringLiteral("保存"), _buttons);
    _save->setObjectName(QStringLiteral("save"));
    _saveConnect = new QPushButton(QStringLiteral("保存并连接"), _buttons);
    _saveConnect->setObjectName(QStringLiteral("saveConnect"));
    _saveConnect->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border-radius:6px;padding:6px 14px;}")
            .arg(CustomAppTheme::css(c.primary), CustomAppTheme::css(c.onPrimary)));
    buttons->addWidget(_save);
    buttons->addWidget(_saveConnect);
    rightLayout->addWidget(_buttons);
    layout->addWidget(right, 1);

    AddLogic *logic = _logic;
    connect(_save, &QPushButton::clicked, this, [logic] { startDetached(logic->saveHost(false)); });
    connect(_saveConnect, &QPushButton::clicked, this, [logic] { startDetached(logic->saveHost(true)); });

    _logic->tabIndex.watch(this, [this] { _showTab(); });
    _showTab();
}

void AddPage::_showTab() {
    const int index = _logic->tabIndex();
    for (int i = 0; i < _menu->count(); ++i) {
        auto *item = _menu->item(i);
        if (item->flags() != Qt::NoItemFlags && item->data(Qt::UserRole).toInt() == index) {
            _menu->setCurrentItem(item);
        }
    }
    if (_tab) {
        _tab->deleteLater();
        _tab->hide();
    }
    switch (index) {
    case 1: _tab = new TermContent(this); break;
    case 2: _tab = new HostJumpPage(this); break;
    case 3: _tab = new GroupsContent(_logic->groupServiceLogic, this); break;
    case 4: _tab = new CertificateContent(_logic->certificateServiceLogic, this); break;
    default: _tab = new BasicInfoContent(this); break;
    }
    _tabArea->addWidget(_tab);
    _buttons->setVisible(index < 3);
}

} // namespace tolvex
