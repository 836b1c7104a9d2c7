#pragma once

#include "core/common/util/OneShot.h"

#include <QCoroTask>
#include <QDialog>

namespace tolvex {

// Opens a dialog without blocking the loop and resumes when it finishes; the
// result is read then, before the dialog goes away.
template <class T, class Read>
QCoro::Task<T> awaitDialog(QDialog *dialog, Read read) {
    OneShot<T> done;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done, dialog, read](int result) mutable { done.complete(read(dialog, result)); });
    dialog->open();
    T result = co_await done;
    co_return result;
}

} // namespace tolvex
