/*
 * Builds a titled list tab whose rows are thrown away and rebuilt whole on each setRows call. The
 * widget keeps no records of its own: a row holds only its record's id, and its buttons send that
 * id out as a signal for the owner to act on.
 */
#include "view/desktop/hosts/add/ListSection.h"

#include "view/desktop/hosts/add/FormField.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvex {

ListSection::ListSection(const QString &title, Names names, QWidget *parent)
    : QWidget(parent), _names(std::move(names)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    head->addWidget(tabTitle(title, this));
    head->addStretch();
    auto *add = new QPushButton(QStringLiteral("＋"), this);
    add->setObjectName(_names.addButton);
    add->setFixedSize(32, 32);
    connect(add, &QPushButton::clicked, this, &ListSection::addClicked);
    head->addWidget(add);
    layout->addLayout(head);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    _list = new QVBoxLayout(body);
    _list->setContentsMargins(0, 8, 0, 0);
    // The scroll area takes ownership of the parentless body here, and _list lives on as body's
    // layout.
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
}

void ListSection::setRows(const std::vector<Row> &rows) {
    // takeAt gives up the layout item but not its widget, so both are deleted. The trailing
    // stretch has no widget, and deleting null does nothing.
    while (auto *item = _list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const Row &r : rows) {
        auto *row = new QWidget;
        row->setObjectName(_names.row);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        r.fill(row, h);
        auto *edit = new QPushButton(QStringLiteral("✎"), row);
        edit->setObjectName(_names.editButton);
        auto *del = new QPushButton(QStringLiteral("✕"), row);
        del->setObjectName(_names.deleteButton);
        for (auto *b : {edit, del}) {
            b->setFixedSize(32, 32);
            h->addWidget(b);
        }
        // Copied because the lambdas run long after the caller's rows may be gone.
        const QString id = r.id;
        connect(edit, &QPushButton::clicked, this, [this, id] { emit editClicked(id); });
        connect(del, &QPushButton::clicked, this, [this, id] { emit deleteClicked(id); });
        _list->addWidget(row);
    }
    // Keeps a short list at the top. The next call removes it together with the rows.
    _list->addStretch();
}

} // namespace tolvex
