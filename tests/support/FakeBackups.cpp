/*
 * Keeps backups in a list in memory and serves listing, upload, download and removal from it.
 * Uploads over HTTP and backups added by a test go through the same method, so both get their ids
 * and times from one counter. An upload can be left without an answer, which lets a test look at
 * the client while it is still waiting.
 */
#include "support/FakeBackups.h"

namespace tolvex::test {

FakeBackups::FakeBackups(FakeService &service) : _service(service) {
    _service.setRoute([this](const RecordedRequest &r) { return _answer(r); });
}

// Clears the route, whose lambda holds `this`; the service must still exist here.
FakeBackups::~FakeBackups() { _service.setRoute({}); }

void FakeBackups::releaseUploads() {
    // Cleared before the waiting uploads are answered, so an upload that follows gets its answer
    // at once.
    holdUploads = false;
    _service.releaseStalled(FakeAnswer::envelope(nullptr));
}

QString FakeBackups::put(const QString &content, const QString &numberContent) {
    const int n = _next++;
    // The seventh backup becomes "b-7" at 10:07:00. Minutes wrap after 59, so the order of backups
    // is that of the list, not of these times.
    const QString at = QStringLiteral("2024-05-01T10:%1:00").arg(n % 60, 2, 10, QLatin1Char('0'));
    stored.append({QStringLiteral("b-%1").arg(n), content, numberContent, at});
    return stored.back().id;
}

std::optional<FakeAnswer> FakeBackups::_answer(const RecordedRequest &request) {
    const QString path = QString::fromUtf8(request.path);
    // Both the list and the single backup use this; only the latter asks for the text.
    const auto asJson = [](const Stored &s, bool withContent) {
        Json j{{"id", s.id.toStdString()},
               {"userId", 7},
               {"createAt", s.createAt.toStdString()},
               {"numberContent", s.numberContent.toStdString()}};
        if (withContent) {
            j["content"] = s.content.toStdString();
        }
        return j;
    };
    if (path == QLatin1String("/synV2") && request.method == "GET") {
        Json list = Json::array();
        for (auto it = stored.crbegin(); it != stored.crend(); ++it) {
            list.push_back(asJson(*it, false)); // newest first
        }
        return FakeAnswer::envelope(list);
    }
    if (path == QLatin1String("/synV2") && request.method == "POST") {
        // Counted before the body is checked, so a malformed upload counts too.
        ++uploadsReceived;
        const Json body = request.json();
        // The types are checked first because get<std::string>() throws on a value that is not a
        // string.
        if (!body.is_object() || !body.contains("content") || !body["content"].is_string() ||
            !body.contains("numberContent") || !body["numberContent"].is_string()) {
            return FakeAnswer::envelope(nullptr, false, QStringLiteral("bad upload"), "400");
        }
        // Stored before the answer is chosen, so a held upload already shows in `stored` while the
        // client waits.
        put(QString::fromStdString(body["content"].get<std::string>()),
            QString::fromStdString(body["numberContent"].get<std::string>()));
        return holdUploads ? FakeAnswer::stalled() : FakeAnswer::envelope(nullptr);
    }
    const QString one = QStringLiteral("/synV2/one/");
    if (path.startsWith(one) && request.method == "GET") {
        const QString id = path.mid(one.size());
        for (const auto &s : stored) {
            if (s.id == id) {
                return FakeAnswer::envelope(asJson(s, true));
            }
        }
        return FakeAnswer::envelope(nullptr, false, QStringLiteral("no such backup"), "404");
    }
    const QString remove = QStringLiteral("/synV2/remove/");
    if (path.startsWith(remove) && request.method == "POST") {
        if (refuseRemove) {
            return FakeAnswer::envelope(nullptr, false, QStringLiteral("删除失败"), "500");
        }
        const QString id = path.mid(remove.size());
        const auto before = stored.size();
        stored.removeIf([&id](const Stored &s) { return s.id == id; });
        // The list shrinks only if the id was found, so removing an unknown id reports false.
        return FakeAnswer::envelope(nullptr, stored.size() < before);
    }
    return std::nullopt;
}

} // namespace tolvex::test
