/*
 * Binds a combo box of terminal encodings to AddLogic's shared state. The stored value picks the
 * first selection, and each choice by the user is written straight back, so the tab has no save
 * step of its own.
 */
#include "view/desktop/hosts/add/TermContent.h"

#include "core/common/registry/Registry.h"
#include "core/logic/pages/hosts/AddLogic.h"
#include "core/common/const/TerminalEncodings.h"
#include "view/desktop/hosts/add/FormField.h"

#include <QComboBox>

namespace tolvex {

TermContent::TermContent(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermContent"));
    auto *logic = Registry::put<AddLogic>();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(tabTitle(QStringLiteral("终端设置"), this));
    auto *box = new QComboBox(this);
    box->setObjectName(QStringLiteral("encoding"));
    box->setPlaceholderText(QStringLiteral("请选择终端编码分组"));
    for (const auto &label : encodings()) {
        box->addItem(label, label);
    }
    // findData gives -1 for a value not in the list, which leaves nothing selected and shows the
    // placeholder.
    box->setCurrentIndex(box->findData(logic->state.encoding()));
    // activated fires on a user's choice only, so setting the index above writes nothing back.
    connect(box, &QComboBox::activated, this,
            [logic, box](int i) { logic->state.encoding.set(box->itemData(i).toString()); });
    layout->addWidget(labelled(QStringLiteral("终端编码"), box, this));
    layout->addStretch();
}

} // namespace tolvex
