#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>
#include <vector>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace tolvex {

// The content of a simple dialog: an optional title over a column of
// options. Choosing one closes the dialog first, then runs the option.
class StatusChoiceList : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QIcon icon; // none: text only
        QString text;
        std::function<void()> chosen;
    };
    static constexpr int kWidth = 260;

    StatusChoiceList(const QString &title, std::vector<Option> options, QWidget *parent = nullptr);

    // The options' buttons, in order.
    const std::vector<QPushButton *> &buttons() const { return _buttons; }

    // Opens the list in an opaque in-window dialog.
    static QDialog *show(const QString &title, std::vector<Option> options);

private:
    std::vector<Option> _options;
    std::vector<QPushButton *> _buttons;
};

} // namespace tolvex
