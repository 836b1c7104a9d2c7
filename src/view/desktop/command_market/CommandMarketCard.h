#pragma once

#include "core/model/command_market/CommandMarketModel.h"

#include <QFrame>

class QLabel;
class QPushButton;

namespace tolvex {

// One record of the market list: title and, on an own record, "删除"; the
// remark; download count, author, update time and the download button.
// Pressing the card elsewhere asks for the preview.
class CommandMarketCard : public QFrame {
    Q_OBJECT
public:
    CommandMarketCard(CommandMarketModel record, QWidget *parent = nullptr);

    const CommandMarketModel &record() const { return _record; }
    void setHovered(bool hovered);
    bool hovered() const { return _hovered; }

    QPushButton *removeButton() const { return _remove; } // nullptr unless myself
    QPushButton *downloadButton() const { return _download; }
    QLabel *titleLabel() const { return _title; }
    QLabel *statsLabel() const { return _stats; }

signals:
    void previewRequested(const CommandMarketModel &record);
    void downloadRequested(const CommandMarketModel &record);
    void removeRequested(const CommandMarketModel &record);
    void hoverChanged(const CommandMarketModel &record, bool inside);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CommandMarketModel _record;
    bool _hovered = false;
    QLabel *_title = nullptr;
    QLabel *_stats = nullptr;
    QPushButton *_remove = nullptr;
    QPushButton *_download = nullptr;
};

} // namespace tolvex
