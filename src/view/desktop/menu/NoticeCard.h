#pragma once

#include <QVariantMap>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tolvex {

// The newest notice of the service, with a link button and a close mark.
class NoticeCard : public QWidget {
    Q_OBJECT
public:
    explicit NoticeCard(QWidget *parent = nullptr);

    void setNotice(const QVariantMap &notice);
    QVariantMap notice() const { return _notice; }

    QPushButton *viewButton() const { return _view; }
    QToolButton *closeButton() const { return _close; }

signals:
    void openRequested(const QUrl &url);
    void dismissed(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    QVariantMap _notice;
    QLabel *_title = nullptr;
    QLabel *_content = nullptr;
    QPushButton *_view = nullptr;
    QToolButton *_close = nullptr;
};

} // namespace tolvex
