#pragma once

#include "core/model/supervisory_models/TopProcesses.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tolvex {

class ProcessDetailsSheet;
class TermModel;

// The busiest processes of the session's host as last reported; a tapped row
// opens its details sheet.
class ProcessMonitorTable : public QWidget {
    Q_OBJECT
public:
    explicit ProcessMonitorTable(QWidget *parent = nullptr);
    // Shows the session's report and follows its replacements.
    void setTermModel(std::shared_ptr<TermModel> session);

    // The row widgets, in report order.
    QList<QWidget *> rows() const { return _rowWidgets; }
    ProcessDetailsSheet *openDetails(int row);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void _rebuild();

    std::shared_ptr<TermModel> termModel;
    QMetaObject::Connection _watch;
    QVBoxLayout *_layout;
    QWidget *_body = nullptr;
    QList<QWidget *> _rowWidgets;
    std::vector<TopProcess> _shown;
};

} // namespace tolvex
