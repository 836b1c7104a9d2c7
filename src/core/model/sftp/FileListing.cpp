/*
 * Sorts a remote listing into display order and derives each row's category and date text.
 * Ordering builds a group number and a key for each item and compares the pairs, so the group
 * decides first and the name's bytes only inside it. Names stay raw bytes throughout, so their
 * encoding does not matter.
 */
#include "core/model/sftp/FileListing.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <utility>

namespace tolvex {

namespace {

struct Category {
    const char *type;
    std::initializer_list<const char *> extensions;
};

// Extensions are written in lower case with their dot, because fileType compares them with the
// lowered text from the dot on.
const std::array<Category, 11> kCategories{{
    {"word", {".doc", ".docx", ".odt"}},
    {"excel", {".xls", ".xlsx", ".ods"}},
    {"powerpoint", {".ppt", ".pptx", ".odp"}},
    {"pdf", {".pdf"}},
    {"text", {".txt", ".log", ".md"}},
    {"zip", {".zip", ".rar", ".7z", ".tar", ".gz", ".bz2", ".xz"}},
    {"image", {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".svg", ".webp"}},
    {"video", {".mp4", ".mkv", ".avi", ".mov", ".flv", ".wmv", ".webm"}},
    {"audio", {".mp3", ".wav", ".flac", ".aac", ".ogg", ".m4a"}},
    {"code",
     {".js", ".cpp", ".c", ".h", ".java", ".jar", ".py", ".sh", ".rb", ".php", ".html", ".css", ".xml", ".json",
      ".yaml", ".yml", ".sql"}},
    {"system", {".exe", ".bin", ".iso", ".dll", ".deb", ".rpm", ".apk"}},
}};

bool isDotEntry(const QByteArray &n) { return n == "." || n == ".."; }
bool isDotName(const QByteArray &n) { return n.startsWith('.') && !isDotEntry(n); }

// The group a row sorts in and the key it sorts by inside the group.
std::pair<int, QByteArray> sortKey(const FileItem &f) {
    // Both entries share group 0, where "." sorts before ".." as the shorter prefix.
    if (isDotEntry(f.name)) {
        return {0, f.name};
    }
    // Folders ".ssh" and "src" get groups 1 and 2, files "a.txt" and ".bashrc" groups 3 and 4.
    // Inside its group ".bashrc" sorts as "bashrc".
    const bool dot = isDotName(f.name);
    const QByteArray key = dot ? f.name.mid(1) : f.name;
    if (f.isFolder()) {
        return {dot ? 1 : 2, key};
    }
    return {dot ? 4 : 3, key};
}

} // namespace

QString FileListing::fileType(const QByteArray &name) {
    const qsizetype dot = name.lastIndexOf('.');
    // -1 means no dot and 0 a leading one, so "Makefile" and ".bashrc" are both unknown. Only the
    // last extension counts: "a.tar.gz" is looked up as ".gz" and gives "zip".
    if (dot <= 0) {
        return QStringLiteral("unknown");
    }
    const QByteArray ext = name.mid(dot).toLower();
    for (const Category &c : kCategories) {
        for (const char *e : c.extensions) {
            if (ext == e) {
                return QString::fromLatin1(c.type);
            }
        }
    }
    return QStringLiteral("unknown");
}

bool FileListing::before(const FileItem &a, const FileItem &b) { return sortKey(a) < sortKey(b); }

// Keys tie only for equal names of the same kind; such rows keep the order they came in.
void FileListing::sort(std::vector<FileItem> &items) { std::stable_sort(items.begin(), items.end(), before); }

QString FileListing::formatDate(std::int64_t secs) {
    // 0 gets no special treatment and gives the local date of the epoch.
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tolvex
