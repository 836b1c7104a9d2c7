// Placeholders in a snippet's text: the records the form stores and the send
// dialog reads, and the substitution of typed values.
#include "core/logic/pages/command/CommandParams.h"

#include <gtest/gtest.h>

#include <QString>

namespace tolvex {
namespace {

// Offsets count UTF-16 units, as QString does, and end is one past the closing brace, so end -
// start is the placeholder's length.
struct Found {
    qsizetype start;
    qsizetype end;
    QString name;
};

// Used for the failure message only, where it lists what was found when the number of records is
// wrong.
QString describe(const nlohmann::ordered_json &records) {
    QString out;
    for (const auto &r : records) {
        out += QStringLiteral("[%1,%2) %3 | ")
                   .arg(r["index"]["start"].get<qsizetype>())
                   .arg(r["index"]["end"].get<qsizetype>())
                   .arg(QString::fromStdString(r["paramName"].get<std::string>()));
    }
    return out;
}

TEST(CommandParams, PlaceholdersAreFoundAsWritten) {
    const QChar ls(0x2028);
    const QChar ps(0x2029);
    // One character outside the basic plane moves later offsets by two. With a space after it, the
    // placeholder in the row below starts at 3.
    const QString clef = QString::fromUcs4(U"\U0001D11E"); // two UTF-16 units
    struct Case {
        const char *what;
        QString text;
        std::vector<Found> found;
    };
    // A placeholder runs from its opening to the first "]}" on the same line, whatever lies
    // between. In "{[$a{[$b]}c]}" the first opening is at 0 and the first close ends at 10, so the
    // name is "a{[$b" and "c]}" stays plain text. After a line break the search starts anew, so
    // "{[$a\r{[$b]}" yields only the one at 5.
    const Case cases[] = {
        {"new command", QStringLiteral("ps -rf | grep {[$进程名称]}"), {{14, 23, QStringLiteral("进程名称")}}},
        {"help example", QStringLiteral("mkdir {[$文件夹名称]}"), {{6, 16, QStringLiteral("文件夹名称")}}},
        {"empty name", QStringLiteral("{[$]}"), {{0, 5, QString()}}},
        {"repeated", QStringLiteral("{[$a]}{[$a]}"), {{0, 6, "a"}, {6, 12, "a"}}},
        {"name ends at the first ]}", QStringLiteral("{[$a]b]}"), {{0, 8, "a]b"}}},
        {"brace inside the name", QStringLiteral("{[${[$x]}"), {{0, 9, "{[$x"}}},
        {"nested placeholder closes at the inner ]}", QStringLiteral("{[$a{[$b]}c]}"), {{0, 10, "a{[$b"}}},
        {"unclosed", QStringLiteral("{[$x"), {}},
        {"unclosed, then a whole one", QStringLiteral("{[$x {[$y]}"), {{0, 11, "x {[$y"}}},
        {"two on one line", QStringLiteral("cp {[$from]} {[$to]}"), {{3, 12, "from"}, {13, 20, "to"}}},
        {"plain braces are text", QStringLiteral("echo ${HOME} {[x]} [$y]}"), {}},
        {"LF breaks a placeholder", QStringLiteral("{[$a\nb]}"), {}},
        {"CR breaks a placeholder", QStringLiteral("{[$a\rb]}"), {}},
        {"CR LF breaks a placeholder", QStringLiteral("{[$a\r\nb]}"), {}},
        {"U+2028 breaks a placeholder", QStringLiteral("{[$a") + ls + QStringLiteral("b]}"), {}},
        {"U+2029 breaks a placeholder", QStringLiteral("{[$a") + ps + QStringLiteral("b]}"), {}},
        {"a broken one does not hide the next line's", QStringLiteral("{[$a\r{[$b]}"), {{5, 11, "b"}}},
        {"other separators are part of the name",
         QStringLiteral("{[$a\tb\x0b\x0c") + QChar(0x85) + "c]}",
         {{0, 12, QStringLiteral("a\tb\x0b\x0c") + QChar(0x85) + "c"}}},
        {"non-BMP before a placeholder counts two units", clef + QStringLiteral(" {[$n]}"), {{3, 9, "n"}}},
        {"non-BMP inside a name", QStringLiteral("{[$") + clef + QStringLiteral("]}"), {{0, 7, clef}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const nlohmann::ordered_json records = extractSpecialParams(c.text);
        // Text without placeholders must still give an array, an empty one, not null.
        ASSERT_TRUE(records.is_array());
        // The count is checked before the loop, which would otherwise index records that do not
        // exist.
        if (records.size() != c.found.size()) {
            ADD_FAILURE() << "found " << describe(records).toStdString();
            continue; // the other rows still report
        }
        for (std::size_t i = 0; i < c.found.size(); ++i) {
            const Found &f = c.found[i];
            const auto &r = records[i];
            EXPECT_EQ(r["index"]["start"].get<qsizetype>(), f.start);
            EXPECT_EQ(r["index"]["end"].get<qsizetype>(), f.end);
            EXPECT_EQ(QString::fromStdString(r["paramName"].get<std::string>()), f.name);
            // The content is the exact slice of the text, delimiters included. Substitution
            // searches for this string.
            EXPECT_EQ(QString::fromStdString(r["content"].get<std::string>()), c.text.mid(f.start, f.end - f.start));
        }
    }
}

// Backups and the market read the records by their JSON text.
TEST(CommandParams, RecordLayoutKeepsItsKeyOrder) {
    // The ordered JSON type keeps the order of insertion. A sorted one would put "content" before
    // "index" and "end" before "start".
    EXPECT_EQ(extractSpecialParams(QStringLiteral("ls {[$dir]}")).dump(),
              R"([{"index":{"start":3,"end":11},"content":"{[$dir]}","paramName":"dir"}])");
    EXPECT_EQ(extractSpecialParams(QString()).dump(), "[]");
}

TEST(CommandParams, SubstitutionReplacesEachRecordsContentInOrder) {
    struct Case {
        const char *what;
        QString code;
        QStringList values;
        QString sent;
    };
    // The first record's content is replaced wherever it occurs, then the second's in the result.
    // With "{[$b]}" and "B" for "{[$a]} {[$b]}", step one gives "{[$b]} {[$b]}" and step two "B
    // B". For a repeated name the first value takes both places and the second finds nothing left.
    // An empty value removes the placeholder, so "kill" keeps just its two spaces.
    const Case cases[] = {
        {"untouched fields leave the placeholders", "kill {[$pid]} {[$sig]}", {"", ""}, "kill  "},
        {"both filled", "kill -{[$sig]} {[$pid]}", {"9", "42"}, "kill -9 42"},
        {"the first field of a repeated name replaces every occurrence", "{[$a]}-{[$a]}", {"x", "y"}, "x-x"},
        {"a value holding a later placeholder is replaced in turn", "{[$a]} {[$b]}", {"{[$b]}", "B"}, "B B"},
        {"values are plain text, not patterns", "grep {[$p]}", {"\\1 $0 .*"}, "grep \\1 $0 .*"},
        {"a missing value counts as empty", "echo {[$a]}{[$b]}", {"1"}, "echo 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(substituteParams(c.code, extractSpecialParams(c.code), c.values), c.sent);
    }
    // Unsubstituted, the text goes as stored.
    EXPECT_EQ(substituteParams("ls {[$d]}", nlohmann::ordered_json::array(), {}), "ls {[$d]}");
}

} // namespace
} // namespace tolvex
