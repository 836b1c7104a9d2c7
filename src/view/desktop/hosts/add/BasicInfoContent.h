#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace tolvex {

class AddLogic;

// The tab "基本信息": host kind, group, name, order, address or serial port,
// authentication and remark. Hidden fields keep their text.
class BasicInfoContent : public QWidget {
    Q_OBJECT
public:
    explicit BasicInfoContent(QWidget *parent = nullptr);

private:
    void _sync();
    void _fillGroups();
    void _fillCertificates();

    AddLogic *_logic;
    QComboBox *_kind = nullptr;
    QComboBox *_group = nullptr;
    QComboBox *_certificate = nullptr;
    QWidget *_ssh = nullptr;
    QWidget *_serial = nullptr;
    QWidget *_passwordBox = nullptr;
    QWidget *_certificateBox = nullptr;
    QPushButton *_chips[3] = {};
};

} // namespace tolvex
