#pragma once

#include "core/model/supervisory_models/TopProcesses.h"
#include "view/desktop/term/widget/monitor/ProcessDetailsSheet.h"

#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace tolvex {

class ProcessDetailsSheet;
class ProcessRow;
class TermModel;

// The busiest processes of the session's host as last reported; pressing a
// row opens the details sheet of the process it shows at that moment.
class ProcessMonitorTable : public QWidget {
    Q_OBJECT
public:
    // killer: how the details sheet ends a process.
    explicit ProcessMonitorTable(ProcessDetailsSheet::Killer killer, QWidget *parent = nullptr);
    // Shows the session's report and follows its replacements.
    void setTermModel(std::shared_ptr<TermModel> session);

    // The row widgets, in report order.
    QList<QWidget *> rows() const;
    ProcessDetailsSheet *openDetails(int row);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void _rebuild();
    ProcessDetailsSheet *_open(const TopProcess &process);

    std::shared_ptr<TermModel> termModel;
    ProcessDetailsSheet::Killer _killer;
    QMetaObject::Connection _watch;
    QVBoxLayout *_layout;
    QLabel *_empty;
    std::vector<ProcessRow *> _rows;
};

} // namespace tolvex
