#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QListWidget;
class QToolButton;

namespace tolvex {

namespace emu {
class Terminal;
class TerminalView;
} // namespace emu

// The recordings viewer: the recordings of the folder, newest first, and the
// one picked replayed in a read-only terminal. The replay terminal has no
// output sink, so nothing of a recording (its answers to queries included)
// reaches a host.
class TermLog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 10000;
    static constexpr int kListWidth = 300;

    // An empty folder means the recorder's own.
    explicit TermLog(QString folder = {}, QWidget *parent = nullptr);
    ~TermLog() override;

    // Shows a folder in the desktop's file manager.
    std::function<void(const QString &folder)> openFolder;

    const QString &folder() const { return _folder; }
    const QStringList &files() const { return _files; }
    // The file name of the recording shown; empty before one is picked.
    const QString &shownName() const { return _shownName; }
    emu::Terminal &terminal() const { return *_terminal; }
    emu::TerminalView *view() const { return _view; }
    QListWidget *list() const { return _list; }
    QToolButton *folderButton() const { return _folderButton; }

    // Reads the folder again.
    void reload();
    // Replays one listed file from a clean screen.
    void showRecording(const QString &file);

private:
    void _markShown();

    QString _folder;
    QStringList _files;
    QString _shownName;
    std::shared_ptr<emu::Terminal> _terminal;
    emu::TerminalView *_view = nullptr;
    QListWidget *_list = nullptr;
    QToolButton *_folderButton = nullptr;
};

} // namespace tolvex
