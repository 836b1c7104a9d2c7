#pragma once

#include "core/model/SynV2.h"
#include "core/storage/CredentialStore.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QDialog;

namespace tolvex {

class HostsLogic;
class ConfigServiceLogic;

// The cloud restore dialog's content: the user's backups as cards (time, host,
// command and note counts, size) with restore and delete, and the reset of
// the locally kept sync password. Rebuilds whenever the list changes.
class CloudDownload : public QWidget {
    Q_OBJECT
public:
    // secrets keeps the sync password that "重置同步密码" clears.
    CloudDownload(HostsLogic *hosts, ConfigServiceLogic *config, CredentialStore secrets, QWidget *parent = nullptr);

    // Opens it in a translucent 500 × 650 panel.
    static QDialog *open();

    QPushButton *resetButton() const { return _reset; }
    // The card of each backup, in list order.
    QList<QWidget *> cards() const;
    QLabel *emptyText() const { return _empty; }

    // The text under a card's time, or "" when the summary does not read.
    static QString summaryLine(const SynV2 &record);

private:
    void _rebuild();
    QWidget *_card(const SynV2 &record);
    void _confirmDelete(const QString &id);
    void _confirmReset();

    HostsLogic *_hosts;
    ConfigServiceLogic *_config;
    CredentialStore _secrets;
    QPushButton *_reset;
    QLabel *_empty;
    QScrollArea *_scroll;
    QWidget *_list;
    QVBoxLayout *_listLayout;
};

} // namespace tolvex
