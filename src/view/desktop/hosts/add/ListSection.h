#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tolvex {

// A tab of the host dialog that lists stored records: a title with an add
// button over a scrolled list, one row per record ending in edit and delete
// buttons. The owner fills the front of each row and acts on the buttons.
class ListSection : public QWidget {
    Q_OBJECT
public:
    // Object names the dialog's tests and style find the parts by.
    struct Names {
        QString addButton;
        QString row;
        QString editButton;
        QString deleteButton;
    };
    struct Row {
        QString id;
        // Adds what is shown before the buttons to the row's layout.
        std::function<void(QWidget *row, QHBoxLayout *layout)> fill;
    };

    ListSection(const QString &title, Names names, QWidget *parent = nullptr);

    // Replaces every row.
    void setRows(const std::vector<Row> &rows);

signals:
    void addClicked();
    void editClicked(const QString &id);
    void deleteClicked(const QString &id);

private:
    Names _names;
    QVBoxLayout *_list = nullptr;
};

} // namespace tolvex
