#pragma once
// The entry point of a screenshot program: the pictures go to the folder given
// as the first argument, or to the default folder without one.
#include "GuardedApplication.h"

#include <QDir>
#include <QString>

namespace tolvex::screenshots {

template <class Shots>
int runShots(int argc, char **argv, const char *defaultFolder = "docs") {
    GuardedApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromLatin1(defaultFolder);
    QDir().mkpath(outDir);
    Shots shots;
    shots.run(outDir);
    return 0;
}

} // namespace tolvex::screenshots
