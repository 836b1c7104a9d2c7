/*
 * Pins down how key table text becomes records, how a key press picks one of them, and how an
 * action's text turns into characters. Most tests enter through Keytab::parse, which covers
 * tokenizing and parsing together, while tokenizeKeytab and KeytabParser are also driven directly.
 * Lookup depends on record order, since the first fitting record wins. Escapes stay undecoded in
 * tokens and are tested apart from parsing.
 */
#include "emulator/core/input/Keytab.h"

#include "emulator/input/InputTestSupport.h"

#include <gtest/gtest.h>

namespace tolvex::emu {
namespace {

using test::show;
using K = TerminalKey;
using S = KeytabConditionState;
using C = KeytabCondition;

// The built-in records, written out again in table order, so a slip in the
// built-in text (a lost condition, a swapped record) shows up here.
constexpr const char *builtInRecords[] = {
    R"(Escape : "\E")",
    R"(Tab -Shift : "\t")",
    R"(Tab +Shift+Ansi : "\E[Z")",
    R"(Tab +Shift-Ansi : "\t")",
    R"(Backtab +Ansi : "\E[Z")",
    R"(Backtab -Ansi : "\t")",
    R"(Return -Shift-NewLine : "\r")",
    R"(Return -Shift+NewLine : "\r\n")",
    R"(Return +Shift : "\EOM")",
    R"(Backspace +Alt-Control : "\E\x7f")",
    R"(Backspace +Alt+Control : "\E\b")",
    R"(Backspace -Control : "\x7f")",
    R"(Backspace +Control : "\b")",
    R"(Up -Shift-Ansi : "\EA")",
    R"(Down -Shift-Ansi : "\EB")",
    R"(Right -Shift-Ansi : "\EC")",
    R"(Left -Shift-Ansi : "\ED")",
    R"(Up -Shift-AnyMod+Ansi+AppCuKeys : "\EOA")",
    R"(Down -Shift-AnyMod+Ansi+AppCuKeys : "\EOB")",
    R"(Right -Shift-AnyMod+Ansi+AppCuKeys : "\EOC")",
    R"(Left -Shift-AnyMod+Ansi+AppCuKeys : "\EOD")",
    R"(Up -Shift-AnyMod+Ansi-AppCuKeys : "\E[A")",
    R"(Down -Shift-AnyMod+Ansi-AppCuKeys : "\E[B")",
    R"(Right -Shift-AnyMod+Ansi-AppCuKeys : "\E[C")",
    R"(Left -Shift-AnyMod+Ansi-AppCuKeys : "\E[D")",
    R"(Up +AnyMod+Ansi : "\E[1;*A")",
    R"(Down +AnyMod+Ansi : "\E[1;*B")",
    R"(Right +AnyMod+Ansi : "\E[1;*C")",
    R"(Left +AnyMod+Ansi : "\E[1;*D")",
    R"(Up -Shift+Ansi+AppCuKeys+KeyPad : "\EOA")",
    R"(Down -Shift+Ansi+AppCuKeys+KeyPad : "\EOB")",
    R"(Right -Shift+Ansi+AppCuKeys+KeyPad : "\EOC")",
    R"(Left -Shift+Ansi+AppCuKeys+KeyPad : "\EOD")",
    R"(Up -Shift+Ansi-AppCuKeys+KeyPad : "\E[A")",
    R"(Down -Shift+Ansi-AppCuKeys+KeyPad : "\E[B")",
    R"(Right -Shift+Ansi-AppCuKeys+KeyPad : "\E[C")",
    R"(Left -Shift+Ansi-AppCuKeys+KeyPad : "\E[D")",
    R"(Home +AppCuKeys+KeyPad : "\EOH")",
    R"(End +AppCuKeys+KeyPad : "\EOF")",
    R"(Home -AppCuKeys+KeyPad : "\E[H")",
    R"(End -AppCuKeys+KeyPad : "\E[F")",
    R"(Insert +KeyPad : "\E[2~")",
    R"(Delete +KeyPad : "\E[3~")",
    R"(PgUp -Shift+KeyPad : "\E[5~")",
    R"(PgDown -Shift+KeyPad : "\E[6~")",
    R"(Clear +KeyPad : "\E[E")",
    R"(Enter +NewLine : "\r\n")",
    R"(Enter -NewLine : "\r")",
    R"(NumEnter +NewLine : "\r\n")",
    R"(NumEnter -NewLine : "\r")",
    R"(Insert +Shift-Alt-Control : pasteSelection)",
    R"(PgUp +Shift-Alt-Control-AppScreen : scrollPageUp)",
    R"(PgDown +Shift-Alt-Control-AppScreen : scrollPageDown)",
    R"(Home -AnyMod-AppCuKeys : "\E[H")",
    R"(End -AnyMod-AppCuKeys : "\E[F")",
    R"(Home -AnyMod+AppCuKeys : "\EOH")",
    R"(End -AnyMod+AppCuKeys : "\EOF")",
    R"(Home +AnyMod : "\E[1;*H")",
    R"(End +AnyMod : "\E[1;*F")",
    R"(Insert -AnyMod : "\E[2~")",
    R"(Delete -AnyMod : "\E[3~")",
    R"(Insert +AnyMod : "\E[2;*~")",
    R"(Delete +AnyMod : "\E[3;*~")",
    R"(PgUp -AnyMod : "\E[5~")",
    R"(PgDown -AnyMod : "\E[6~")",
    R"(PgUp +AnyMod : "\E[5;*~")",
    R"(PgDown +AnyMod : "\E[6;*~")",
    R"(F1 -AnyMod : "\EOP")",
    R"(F2 -AnyMod : "\EOQ")",
    R"(F3 -AnyMod : "\EOR")",
    R"(F4 -AnyMod : "\EOS")",
    R"(F5 -AnyMod : "\E[15~")",
    R"(F6 -AnyMod : "\E[17~")",
    R"(F7 -AnyMod : "\E[18~")",
    R"(F8 -AnyMod : "\E[19~")",
    R"(F9 -AnyMod : "\E[20~")",
    R"(F10 -AnyMod : "\E[21~")",
    R"(F11 -AnyMod : "\E[23~")",
    R"(F12 -AnyMod : "\E[24~")",
    R"(F1 +AnyMod : "\E[1;*P")",
    R"(F2 +AnyMod : "\E[1;*Q")",
    R"(F3 +AnyMod : "\E[1;*R")",
    R"(F4 +AnyMod : "\E[1;*S")",
    R"(F5 +AnyMod : "\E[15;*~")",
    R"(F6 +AnyMod : "\E[17;*~")",
    R"(F7 +AnyMod : "\E[18;*~")",
    R"(F8 +AnyMod : "\E[19;*~")",
    R"(F9 +AnyMod : "\E[20;*~")",
    R"(F10 +AnyMod : "\E[21;*~")",
    R"(F11 +AnyMod : "\E[23;*~")",
    R"(F12 +AnyMod : "\E[24;*~")",
    R"(Space +Control-Alt : "\x00")",
    R"(Space +Control+Alt : "\E\x00")",
};

TEST(Keytab, BuiltInTableHoldsTheRecordsInOrder) {
    const Keytab &table = defaultKeytab();
    // Both lists share one index in the loop, so ASSERT ends the test here instead of reading past
    // the shorter one.
    ASSERT_EQ(table.records().size(), std::size(builtInRecords));
    for (size_t i = 0; i < std::size(builtInRecords); ++i) {
        // The entries leave out the keyword, as a record's toString does, so it is put back before
        // parsing.
        const Keytab one = Keytab::parse(std::string("key ") + builtInRecords[i]);
        ASSERT_EQ(one.records().size(), 1u);
        EXPECT_EQ(table.records()[i], one.records()[0]) << "record " << i + 1 << ": " << table.records()[i].toString();
    }
    EXPECT_TRUE(table.name().has_value());
}

TEST(Keytab, TokenizesAKeyLine) {
    std::string forms;
    // Blanks and the tab between tokens vanish, and each sign becomes its own token. The quoted
    // text loses its quotes but keeps \E as a backslash and a letter. Words after the closing
    // quote yield no token.
    for (const auto &t : tokenizeKeytab("  key Up -Shift+AnyMod\t+Ansi: \"\\E[1;5A\" trailing words"))
        forms += t.toString() + " ";
    EXPECT_EQ(forms, "keyDefine<key> keyName<Up> modeStatus<-> mode<Shift> modeStatus<+> "
                     "mode<AnyMod> modeStatus<+> mode<Ansi> colon<:> input<\\E[1;5A> ");
}

TEST(Keytab, SkipsCommentsBlankAndForeignLines) {
    // The word keymap starts with the letters of key but is a different word, so its line is
    // passed over, not rejected. Key B sits behind a #, which leaves two records. The last line
    // ends in \r\n to show that the carriage return stays out of the action.
    const Keytab t = Keytab::parse("# a comment\n\n   keyboard \"Mine\"  \nkeymap nothing\n"
                                   "key A : \"a\" # after\n  # key B : \"b\"\nkey C : copy\r\n");
    ASSERT_EQ(t.records().size(), 2u);
    EXPECT_EQ(t.name(), "Mine");
    // A record without conditions prints two blanks before its colon, one on each side of the
    // empty condition list.
    EXPECT_EQ(t.toString(), "keyboard \"Mine\"\nA  : \"a\"\nC  : copy");
    EXPECT_EQ(t.records()[1].action.type, KeytabActionType::shortcut);
}

TEST(Keytab, RecordTextFormListsConditionsInCanonicalOrder) {
    const Keytab t = Keytab::parse(R"(key Right -Mac+NewLine-Shift-Alt+Control : "\E[1;5C")");
    // Each sign moves with its condition: -Mac is written first but printed last, and -Alt is
    // written fourth but printed first.
    EXPECT_EQ(t.records()[0].toString(), R"(Right -Alt+Control-Shift+NewLine-Mac : "\E[1;5C")");
}

TEST(Keytab, LaterSettingOfAConditionWins) {
    const Keytab t = Keytab::parse(R"(key Up +Shift-Shift : "x")");
    // The minus sign comes second and replaces the plus; repeating a condition is no error.
    EXPECT_EQ(t.records()[0].condition(C::shift), S::forbidden);
}

TEST(Keytab, MalformedTextFailsWithTheRightError) {
    struct Row {
        const char *text;
        // Tokenizing fails when a line's overall shape is wrong, such as a missing colon or quote.
        // Lines that have the shape but carry an unknown or absent name get as far as the parser
        // and fail there.
        bool tokenizeError; // else ParseError
    };
    // In the "x#y" row the comment is cut off before the quotes are matched, which leaves an
    // opening quote without its partner.
    const Row rows[] = {
        {R"(key Up -Shift "x")", true},      // no colon
        {R"(key Up : "unterminated)", true}, // no closing quote
        {R"(key A : "x#y")", true},          // "#" cuts the quoted text too
        {"keyboard Mine", true},             // name not quoted
        {R"(key Nope : "x")", false},        // unknown key name
        {R"(key Up +Bogus : "x")", false},   // unknown condition
        {R"(key : "x")", false},             // no key name
        {R"(key Up + : "x")", false},        // condition without a name
    };
    for (const Row &row : rows) {
        if (row.tokenizeError)
            EXPECT_THROW(Keytab::parse(row.text), TokenizeError) << row.text;
        else
            EXPECT_THROW(Keytab::parse(row.text), ParseError) << row.text;
    }
    // The first broken line stops the whole parse.
    EXPECT_THROW(Keytab::parse("key A : \"a\"\nkey Nope : \"b\"\nkey C : \"c\""), ParseError);
}

TEST(Keytab, ParserRejectsTokensOutOfOrder) {
    KeytabParser p;
    // Tokens are handed over directly, so the parser's own order checks are tested without the
    // tokenizer in front. A colon cannot open a definition.
    EXPECT_THROW(p.addTokens({{KeytabTokenType::colon, ":"}}), ParseError);
    // A fresh parser keeps anything p still held after throwing out of this case. Here the list
    // stops after the colon, with no action to complete the record.
    KeytabParser q;
    EXPECT_THROW(
        q.addTokens(
            {{KeytabTokenType::keyDefine, "key"}, {KeytabTokenType::keyName, "A"}, {KeytabTokenType::colon, ":"}}),
        ParseError);
}

TEST(Keytab, FindTakesTheFirstFittingRecord) {
    // The last record for B has no conditions and fits any press of B, so it must stay last or it
    // would hide the ones after it.
    const Keytab t = Keytab::parse(R"(
key A +AnyMod-Shift : "any"
key A -AnyMod : "plain"
key B +KeyPad : "keypad"
key B -Ansi : "vt52"
key B +Mac : "mac"
key B +AppScreen+NewLine-AppKeyPad : "screen"
key B : "fallback"
)");
    // The fixed false fills the one parameter of find that no case here varies. A null result
    // becomes "none", a word no record uses, so a missing record cannot pass for a match.
    auto find = [&](K key, bool ctrl, bool alt, bool shift, bool nl, bool akp, bool screen, bool mac) {
        const KeytabRecord *r = t.find(key, ctrl, alt, shift, nl, false, akp, screen, mac);
        return r ? r->action.value : std::string("none");
    };
    // AnyMod overrides what the record says of Shift.
    EXPECT_EQ(find(K::keyA, false, false, true, false, false, false, false), "any");
    EXPECT_EQ(find(K::keyA, false, false, false, false, false, false, false), "plain");
    // KeyPad and non-ANSI records never fit; Mac only on the Mac.
    EXPECT_EQ(find(K::keyB, false, false, false, false, false, false, false), "fallback");
    EXPECT_EQ(find(K::keyB, false, false, false, false, false, false, true), "mac");
    // The three conditions of the "screen" record must hold together. The next check turns on only
    // the application keypad, which breaks -AppKeyPad and lets the search fall through to the last
    // record.
    EXPECT_EQ(find(K::keyB, false, false, false, true, false, true, false), "screen");
    EXPECT_EQ(find(K::keyB, false, false, false, true, true, true, false), "fallback");
    EXPECT_EQ(find(K::keyC, false, false, false, false, false, false, false), "none");
}

TEST(Keytab, UnescapesInTheDocumentedOrder) {
    struct Row {
        const char *text;
        std::u32string expected;
    };
    // Replacement works in passes over the text, not in one scan from left to right. For \\E, the
    // pass for \E takes the second backslash with the E and leaves the first as plain text. The
    // zero character in the hex row is appended separately, because building a string from a
    // literal stops at its first zero.
    const Row rows[] = {
        {R"(\E[A)", U"\x1b[A"},
        {R"(\t\r\n\b)", U"\t\r\n\b"},
        {R"(a\\x)", U"a\\x"},
        {R"(a\\b)", U"a\b"}, // folded to \b first, which then is a backspace
        {R"(say \"hi\")", U"say \"hi\""},
        {R"(\x1b\x7F\x00)", std::u32string(U"\x1b\x7f") + U'\0'},
        {R"(\x4 \xg1)", U"\\x4 \\xg1"}, // exactly two hex digits or nothing
        {R"(\x415)", U"A5"},
        {R"(\\E)", U"\\\x1b"},        // \E goes first, so a doubled backslash does not guard it
        {"\xc3\xa9\\t", U"\u00e9\t"}, // UTF-8 text stays code points
    };
    for (const Row &row : rows)
        EXPECT_EQ(show(keytabUnescape(row.text)), show(row.expected)) << row.text;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(show((KeytabAction{KeytabActionType::shortcut, "scrollLineUp"}).unescapedValue()),
              show(std::u32string(U"scrollLineUp")));
}

TEST(Keytab, KeyNames) {
    EXPECT_EQ(keytabKeyFromName("PgUp"), K::pageUp);
    EXPECT_EQ(keytabKeyFromName("PageUp"), K::pageUp);
    EXPECT_EQ(keytabKeyFromName("Delete"), K::deleteKey);
    EXPECT_EQ(keytabKeyFromName("Clear"), K::numpadClear);
    EXPECT_EQ(keytabKeyFromName("F24"), K::f24);
    EXPECT_EQ(keytabKeyFromName("Z"), K::keyZ);
    EXPECT_EQ(keytabKeyFromName("7"), K::digit7);
    // Names are matched with case, so "up" is unknown although "Up" is a key. The lookup itself
    // reports an unknown name as no value and does not throw.
    EXPECT_EQ(keytabKeyFromName("up"), std::nullopt);
    EXPECT_EQ(keytabKeyFromName("F25"), std::nullopt);
}

} // namespace
} // namespace tolvex::emu
