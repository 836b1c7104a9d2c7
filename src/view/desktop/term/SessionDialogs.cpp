#include "view/desktop/term/SessionDialogs.h"

#include "session/term/TermModel.h"
#include "view/common/widget/AwaitDialog.h"
#include "view/common/widget/TopWindow.h"

#include <QDebug>
#include <QFileDialog>
#include <QLineEdit>

namespace tolvex {

SessionPrompts sessionDialogs() {
    SessionPrompts prompts;
    prompts.askPrompt = [](KbdIntPrompt prompt) -> QCoro::Task<std::optional<QString>> {
        qDebug() << "prompt:" << prompt.text << "echo:" << prompt.echo;
        auto *dialog = new PromptDialog(prompt, topWindow());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto wait = awaitDialog<std::optional<QString>>(dialog, [](QDialog *d, int result) -> std::optional<QString> {
            if (result != QDialog::Accepted) {
                return std::nullopt;
            }
            return static_cast<PromptDialog *>(d)->field()->text();
        });
        std::optional<QString> answer = co_await std::move(wait);
        co_return answer;
    };
    prompts.verifyHostKey = [](HostKeyQuestion question) -> QCoro::Task<HostKeyDecision> {
        auto *dialog = new HostKeyDialog(question, topWindow());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto wait = awaitDialog<HostKeyDecision>(dialog, [](QDialog *d, int result) {
            return result == QDialog::Accepted ? static_cast<HostKeyDialog *>(d)->decision() : HostKeyDecision::Refuse;
        });
        const HostKeyDecision decision = co_await std::move(wait);
        co_return decision;
    };
    // ZMODEM: where a received file goes, which file is sent.
    auto pick = [](QFileDialog::FileMode mode) -> QCoro::Task<std::optional<QString>> {
        auto *dialog = new QFileDialog(topWindow());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(mode);
        if (mode == QFileDialog::Directory) {
            dialog->setOption(QFileDialog::ShowDirsOnly);
        }
        auto wait = awaitDialog<std::optional<QString>>(dialog, [](QDialog *d, int result) -> std::optional<QString> {
            const QStringList chosen = static_cast<QFileDialog *>(d)->selectedFiles();
            if (result != QDialog::Accepted || chosen.isEmpty()) {
                return std::nullopt;
            }
            return chosen.front();
        });
        std::optional<QString> path = co_await std::move(wait);
        co_return path;
    };
    prompts.pickFolder = [pick]() { return pick(QFileDialog::Directory); };
    prompts.pickFile = [pick]() { return pick(QFileDialog::ExistingFile); };
    return prompts;
}

} // namespace tolvex
