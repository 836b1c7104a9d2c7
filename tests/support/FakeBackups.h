#pragma once

#include "support/FakeService.h"

#include <QList>
#include <QString>

namespace tolvex::test {

// The backup endpoints of the fake service, keeping what they receive:
// GET /synV2 (the list, without the texts), POST /synV2 (an upload),
// GET /synV2/one/<id> (one with its text), POST /synV2/remove/<id>.
class FakeBackups {
public:
    struct Stored {
        QString id;
        QString content;
        QString numberContent;
        QString createAt; // ISO text, one minute apart
    };

    // Installs itself as the service's route.
    explicit FakeBackups(FakeService &service);
    ~FakeBackups();

    QList<Stored> stored; // oldest first
    // While set, uploads are kept but not answered until releaseUploads.
    bool holdUploads = false;
    // While set, the service answers a removal with a failure and keeps the backup.
    bool refuseRemove = false;
    int uploadsReceived = 0;

    void releaseUploads();
    // Adds a backup as if uploaded; returns its id.
    QString put(const QString &content, const QString &numberContent);

private:
    std::optional<FakeAnswer> _answer(const RecordedRequest &request);

    FakeService &_service;
    int _next = 1;
};

} // namespace tolvex::test
