/*
 * Drives READMODAL with scripted keys on a fresh headless terminal and checks the stored values,
 * the text left on screen, LASTKEY and the result. The cases cover editing inside one field,
 * movement between fields through their WHEN blocks, VALID, Esc, key handlers (nested forms,
 * stuffed keys, ReadKill), the insert toggle and invalid dates. Each test resets settings and key
 * handlers in TearDown.
 */
#include "rt/ui/read.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/base/date.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"
#include "rt/term/setkey.h"
#include "rt/term/terminal.h"
#include "rt/ui/ui_testutil.h"

namespace tavix::rt::ui {
namespace {

using base::Number;
using base::settings;
using base::Value;
namespace key = term::key;

// Typed characters become their own key codes, followed by the extra codes in `then`.
std::vector<int> Keys(std::string_view typed, std::initializer_list<int> then = {}) {
  std::vector<int> k(typed.begin(), typed.end());
  k.insert(k.end(), then.begin(), then.end());
  return k;
}

class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    term_ = &FreshTerminal();
    settings().SetDateFormat("dd-mm-yyyy");
    // The dd-mm-yyyy format and epoch 1930 fix how the date cases read and show their digits.
    settings().epoch = 1930;
    // Off by default here, so invalid dates only beep and no scoreboard text is drawn.
    settings().scoreboard = false;
  }
  void TearDown() override {
    term::ClearKeyHandlers();
    base::ResetSettings();
  }
  void Feed(const std::vector<int>& keys) {
    for (int k : keys) {
      term_->FeedKey(k);
    }
  }
  // The field is displayed at once so the screen holds its initial text before the form runs;
  // every field sits at column 10.
  GetRef Field(TestVar& var, std::string name, int row, std::string picture = {}) {
    GetRef g = MakeGet(row, 10, var.Block(), std::move(name), std::move(picture));
    g->Display();
    return g;
  }
  term::HeadlessDriver* term_ = nullptr;
  std::vector<std::string> log_;
};

// One field: initial value, picture, settings, keys -> stored value, text shown afterwards,
// the ending key and READMODAL's result.
TEST_F(ReadTest, KeyScripts) {
  struct Case {
    const char* what;
    Value value;
    const char* picture;
    bool confirm;
    bool insert;
    std::vector<int> keys;
    const char* stored;  // ValueToText
    const char* shown;
    int last_key;
    bool updated;
  };
  const Value dec(Number::Sized(123.45, 10, 2));
  // Traces: "ab" is two wide, so with SET CONFIRM off the third typed key leaves the field and
  // stays unread ('y' is last); with it on, 'z' overwrites the last position. In "1a 2" the
  // picture refuses 'a' and the blank. Moving first keeps @K from clearing the field, and likewise
  // keeps a number from being replaced by its first digit. "123456" fills 1234.56 and leaves. 'x'
  // in a logical field is refused, so nothing is assigned and the result is false. Ctrl-U and Esc
  // undo the edit before the field is left, so no update is reported either.
  const std::vector<Case> cases = {
      {"overwrite", Value("abc   "), "", false, false, Keys("xy", {13}), "xyc   ", "xyc   ", 13,
       true},
      {"insert", Value("abc   "), "", false, true, Keys("xy", {13}), "xyabc ", "xyabc ", 13, true},
      {"past the end leaves", Value("ab"), "", false, false, Keys("xyz"), "xy", "xy", 'y', true},
      {"confirm keeps the last position", Value("ab"), "", true, false, Keys("xyz", {13}), "xz",
       "xz", 13, true},
      {"upper", Value("abc"), "@!", false, false, Keys("q", {13}), "QBC", "QBC", 13, true},
      {"nines refuse letters", Value("    "), "9999", false, false, Keys("1a 2", {13}), "12  ",
       "12  ", 13, true},
      {"K clears", Value("hello"), "@K", false, false, Keys("x", {13}), "x    ", "x    ", 13, true},
      {"K kept after a move", Value("hello"), "@K", false, false, Keys("", {key::kRight, 'x', 13}),
       "hxllo", "hxllo", 13, true},
      {"number first digit clears", dec, "9999.99", false, false, Keys("5", {13}), "         5.00",
       "   5.00", 13, true},
      {"number moved first", dec, "9999.99", false, false, Keys("", {key::kRight, '5', 13}),
       "       523.45", " 523.45", 13, true},
      {"number point", dec, "9999.99", false, false, Keys("56.7", {13}), "        56.70", "  56.70",
       13, true},
      {"number minus", dec, "9999.99", false, false, Keys("-5", {13}), "        -5.00", "  -5.00",
       13, true},
      {"number fills and leaves", dec, "9999.99", false, false, Keys("123456"), "      1234.56",
       "1234.56", '6', true},
      {"number with a comma", Value(Number::Sized(1234.5, 10, 2)), "9,999.99", false, false,
       Keys("1234.5", {13}), "      1234.50", "1,234.50", 13, true},
      {"integer default template", Value(Number::SizedInt(42, 5)), "", false, false,
       Keys("7", {13}), "    7", "    7", 13, true},
      {"date", Value(base::Date{}), "", false, false, Keys("05032024"), "05-03-2024", "05-03-2024",
       '4', true},
      {"date Ctrl-Y empties",
       Value(base::MakeDate(2024, 3, 5)),
       "",
       false,
       false,
       {25, 13},
       "  -  -    ",
       "  -  -    ",
       13,
       true},
      {"logical", Value(false), "", false, false, Keys("y"), ".T.", "T", 'y', true},
      {"logical refuses", Value(false), "", false, false, Keys("x", {13}), ".F.", "F", 13, false},
      {"Esc undoes", Value("abc"), "", false, false, Keys("xy", {27}), "abc", "abc", 27, false},
      {"Ctrl-U undoes", Value("abc"), "", false, false, Keys("xy", {21, 13}), "abc", "abc", 13,
       false},
      {"Ctrl-W keeps", Value("abc"), "", false, false, Keys("x", {23}), "xbc", "xbc", 23, true},
      {"PgDn keeps", Value("abc"), "", false, false, Keys("x", {3}), "xbc", "xbc", 3, true},
      {"NIL cell", Value(), "", false, false, Keys("ab", {13}), "ab", "ab        ", 13, true},
  };
  // Each case gets its own terminal, so the text and LASTKEY checks see only that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    term_ = &FreshTerminal();
    settings().SetDateFormat("dd-mm-yyyy");
    settings().confirm = c.confirm;
    settings().insert = c.insert;
    TestVar var(c.value);
    GetList gets = {Field(var, "v", 5, c.picture)};
    Feed(c.keys);
    EXPECT_EQ(READMODAL(gets), c.updated);
    EXPECT_EQ(base::ValueToText(var.value()), c.stored);
    EXPECT_EQ(term_->TextAt(5, 10, static_cast<int>(std::string_view(c.shown).size())), c.shown);
    EXPECT_EQ(term::LASTKEY(), c.last_key);
  }
}

// The digit that does not fit goes on to the next field.
TEST_F(ReadTest, OverflowingDigitGoesToTheNextField) {
  // Trace: 123456 fills 9999.99 and leaves the field; the 7 is then typed into b.
  TestVar a(Value(Number::Sized(123.45, 10, 2)));
  TestVar b(Value("    "));
  GetList gets = {Field(a, "a", 1, "9999.99"), Field(b, "b", 2)};
  Feed(Keys("1234567", {13}));
  READMODAL(gets);
  EXPECT_EQ(base::ValueToText(a.value()), "      1234.56");
  EXPECT_EQ(b.value().text(), "7   ");
}

// Movement between fields, seen through the WHEN evaluators that run on every entry.
TEST_F(ReadTest, MovementBetweenFields) {
  struct Case {
    bool exit;
    std::vector<int> keys;
    const char* entered;
    int last_key;
  };
  // Traces: Down past c without SET EXIT enters c again, and Up then goes to b, giving "abccb"; Up
  // on a enters a again; Ctrl-Home after c goes to a and PgDn ends the form. With SET EXIT on,
  // Down past the last field and Up before the first end the form, and LASTKEY reports 24 and 5
  // for them.
  const std::vector<Case> cases = {
      {false, {13, 13, 13}, "abc", 13},
      {false, {key::kDown, key::kDown, key::kDown, key::kUp, 23}, "abccb", 23},
      {false, {key::kUp, key::kTab, key::kShiftTab, 23}, "aaba", 23},
      {false, {13, 13, key::kCtrlHome, key::kPgDn}, "abca", 3},
      {true, {key::kDown, key::kDown, key::kDown}, "abc", 24},
      {true, {key::kUp}, "a", 5},
      {false, {key::kPgUp}, "a", 18},
  };
  for (const Case& c : cases) {
    term_ = &FreshTerminal();
    settings().exit = c.exit;
    std::string entered;
    // Each case builds fresh variables, fields and an empty log.
    std::vector<TestVar> vars(3, TestVar(Value("x")));
    GetList gets;
    for (int i = 0; i < 3; ++i) {
      gets.push_back(Field(vars[i], std::string(1, static_cast<char>('a' + i)), i));
      // The WHEN block records every attempt to enter its field and always allows it.
      gets.back()->set_pre_block(base::MakeBlock([&entered, i](auto) {
        entered += static_cast<char>('a' + i);
        return Value(true);
      }));
    }
    Feed(c.keys);
    READMODAL(gets);
    EXPECT_EQ(entered, c.entered) << "exit " << c.exit;
    EXPECT_EQ(term::LASTKEY(), c.last_key);
  }
}

// A field whose WHEN is false is passed in the direction of travel; a form that refuses
// every field ends.
TEST_F(ReadTest, WhenSkipsInTheDirectionOfTravel) {
  std::vector<TestVar> vars(3, TestVar(Value("x")));
  GetList gets;
  std::string entered;
  for (int i = 0; i < 3; ++i) {
    gets.push_back(Field(vars[i], std::string(1, static_cast<char>('a' + i)), i));
    gets.back()->set_pre_block(base::MakeBlock([&entered, i](auto) {
      entered += static_cast<char>('a' + i);
      return Value(i != 1);
    }));
  }
  // Trace: a is entered; Enter tries b, which refuses, so travel passes on to c; Up tries b again,
  // which refuses, so travel goes on up to a; Ctrl-W ends the form: "abcba".
  Feed({13, key::kUp, 23});
  READMODAL(gets);
  EXPECT_EQ(entered, "abcba");
  for (GetRef& g : gets) {
    g->set_pre_block(base::MakeBlock([](auto) { return Value(false); }));
  }
  // Every field refuses: travel goes down to the end, turns, goes up past the top, and with both
  // ends met the form ends without reading a key or assigning a value.
  EXPECT_FALSE(READMODAL(gets));  // ends without reading a key
}

// VALID keeps the focus while false; the value was assigned before it ran, so READ reports an
// update even when Esc then puts the old value back.
TEST_F(ReadTest, ValidKeepsFocusAndEscRestores) {
  TestVar var(Value("abc"));
  GetRef g = Field(var, "v", 1);
  std::vector<std::string> seen;
  g->set_post_block(base::MakeBlock([&seen, &var](std::span<const Value> args) {
    seen.push_back(var.value().text());
    EXPECT_TRUE(args[0].IsObject());
    return Value(var.value().text() == "ok ");
  }));
  // Enter assigns "xyc" and VALID rejects it, so the focus stays; Esc then restores "abc" without
  // running VALID, yet READMODAL still reports the assignment.
  Feed(Keys("xy", {13, 27}));
  EXPECT_TRUE(READMODAL({g}));
  EXPECT_EQ(seen, std::vector<std::string>({"xyc"}));
  EXPECT_EQ(var.value().text(), "abc");
  EXPECT_EQ(term::LASTKEY(), 27);

  // Enter assigns "noc" and VALID rejects it; Home and "ok " overwrite the field so the second
  // Enter passes.
  Feed(Keys("no", {13, key::kHome}));
  Feed(Keys("ok ", {13}));
  EXPECT_TRUE(READMODAL({g}));
  EXPECT_EQ(var.value().text(), "ok ");
}

TEST_F(ReadTest, EscapeOffIgnoresEsc) {
  settings().escape = false;
  TestVar var(Value("abc"));
  // With SET ESCAPE off the Esc key does nothing, so the edit survives and Enter ends the form.
  Feed(Keys("x", {27, 13}));
  READMODAL({Field(var, "v", 1)});
  EXPECT_EQ(var.value().text(), "xbc");
  EXPECT_EQ(term::LASTKEY(), 13);
}

// F10 as the window library binds it: the handler stuffs Ctrl-W, which ends the form keeping
// the edits; the handler sees the typed value already assigned and READVAR in upper case.
TEST_F(ReadTest, HandlerStuffingCtrlWEndsTheForm) {
  TestVar name(Value("abc"));
  TestVar other(Value("def"));
  term::SETKEY(key::kF10, base::MakeBlock([&](std::span<const Value> args) {
                 log_.push_back(args[0].text() + "/" + std::to_string(args[1].number().i) + "/" +
                                args[2].text() + "/" + name.value().text());
                 // The stuffed Ctrl-W is the next key the form reads, so it ends the form keeping
                 // the edits; the second field is never entered.
                 const int ctrl_w[] = {key::kCtrlW};
                 term::KeyboardCodes(ctrl_w);
                 return Value(true);
               }));
  Feed(Keys("x", {key::kF10}));
  ReadOptions options;
  options.procedure = "WINREAD";
  options.line = 42;
  // The handler logs the procedure, the line, READVAR and the value, which is already assigned as
  // "xbc" before it runs.
  EXPECT_TRUE(READMODAL({Field(name, "cName", 1), Field(other, "other", 2)}, options));
  EXPECT_EQ(log_, std::vector<std::string>({"WINREAD/42/CNAME/xbc"}));
  EXPECT_EQ(name.value().text(), "xbc");
  EXPECT_EQ(other.value().text(), "def");
  EXPECT_EQ(term::LASTKEY(), key::kCtrlW);
}

// A handler that runs an input loop honouring handlers (as the menu bar does over a pending
// form) and a form of its own: the outer form's field is refreshed from its variable and
// the outer form carries on.
TEST_F(ReadTest, HandlerRunsANestedForm) {
  TestVar outer(Value("aaaa"));
  TestVar inner(Value("    "));
  term::SETKEY(key::kF2, base::MakeBlock([&](auto) {
                 log_.push_back("outer active " + READVAR());
                 GetList nested = {Field(inner, "inner", 10)};
                 EXPECT_TRUE(READMODAL(nested));
                 log_.push_back("after nested " + READVAR() + " " + std::to_string(ReadUpdated()));
                 outer.value() = Value("bbbb");  // the handler changes the outer variable
                 return Value(true);
               }));
  // Right puts the cursor on position 2 before F2 runs the nested form.
  Feed(Keys("", {key::kRight, key::kF2}));
  Feed(Keys("zz", {13}));  // the nested form
  Feed(Keys("c", {13}));   // back in the outer form: the cursor stayed on position 2
  EXPECT_TRUE(READMODAL({Field(outer, "outer", 1)}));
  EXPECT_EQ(inner.value().text(), "zz  ");
  // After the handler the outer field is refreshed to "bbbb", and 'c' typed at position 2 gives
  // "bcbb".
  EXPECT_EQ(outer.value().text(), "bcbb");
  // After the nested form READVAR again names the outer field, and the outer form has assigned
  // nothing yet, so ReadUpdated is 0.
  EXPECT_EQ(log_, std::vector<std::string>({"outer active OUTER", "after nested OUTER 0"}));
  EXPECT_EQ(GetActive(), nullptr);
}

TEST_F(ReadTest, HandlerResultFalseLetsTheKeyThroughAndReadKillEnds) {
  TestVar var(Value("abc"));
  term::SETKEY('q', base::MakeBlock([](auto) { return Value(false); }));
  term::SETKEY(key::kF3, base::MakeBlock([](auto) {
                 ReadKill(true);
                 return Value(true);
               }));
  // The handler for 'q' returns false, so 'q' is typed as well; F3 assigns "qbc" and then kills
  // the form, and 'z' is never read.
  Feed(Keys("q", {key::kF3, 'z'}));
  READMODAL({Field(var, "v", 1)});
  EXPECT_EQ(var.value().text(), "qbc");  // assigned before the F3 handler ran
  EXPECT_EQ(term::NEXTKEY(), 'z');       // the key after the kill stays typed
  // Outside a form ReadKill reports the idle state, which is not killed.
  EXPECT_FALSE(ReadKill());
}

TEST_F(ReadTest, InsKeyTogglesModeCursorAndScoreboard) {
  settings().scoreboard = true;
  term::SETCURSOR(0);
  TestVar var(Value("abc"));
  std::vector<int> shapes;
  term::SETKEY(key::kF4, base::MakeBlock([&shapes](auto) {
                 shapes.push_back(term::SETCURSOR());
                 return Value(true);
               }));
  // The form turns shape 0 into 1 for the run; Ins switches insert on (shape 2) and then off
  // (shape 1), and the inserted 'x' pushes "abc" out to "xab" in the three-wide field.
  Feed({key::kF4, key::kIns, key::kF4, 'x', key::kIns, key::kF4, 13});
  READMODAL({Field(var, "v", 1)});
  EXPECT_EQ(shapes, std::vector<int>({1, 2, 1}));
  EXPECT_EQ(var.value().text(), "xab");
  EXPECT_FALSE(settings().insert);
  // With insert off the scoreboard indicator is three blanks.
  EXPECT_EQ(term_->TextAt(0, 60, 3), "   ");
  EXPECT_EQ(term::SETCURSOR(), 0);  // the shape the form started with
  EXPECT_EQ(term::ROW(), term::MAXROW() - 1);
  EXPECT_EQ(term::COL(), 0);
}

// An invalid date keeps the focus: with the scoreboard a message waits for a key that is then
// handled; without it a beep.
TEST_F(ReadTest, InvalidDateKeepsFocus) {
  TestVar var(Value(base::Date{}));
  settings().confirm = true;
  // With SET CONFIRM on the eight digits do not leave the field; 31-02-2024 fails on Enter with
  // one beep, Ctrl-Y empties it, and 01-03-2024 is accepted.
  Feed(Keys("31022024", {13, 25}));
  Feed(Keys("01032024", {13}));
  const int tones = term_->tones();
  READMODAL({Field(var, "d", 1)});
  EXPECT_EQ(base::DTOC(var.value().date()), "01-03-2024");
  EXPECT_EQ(term_->tones(), tones + 1);

  settings().scoreboard = true;
  // This text marks the cells the message covers, so the check can show they were restored.
  term::DISPOUTAT(0, 60, "xxxxxxxxxxxx");
  Feed(Keys("99992024", {13}));
  // The key that dismisses the message is put back and then handled, so it also empties the field;
  // an empty date is accepted.
  term_->FeedKey(25);  // erases the message, then empties the field
  Feed({13});
  READMODAL({Field(var, "d", 1)});
  EXPECT_TRUE(var.value().date().empty());
  // The first three cells hold the blank insert indicator, drawn before the area was saved.
  EXPECT_EQ(term_->TextAt(0, 60, 12), "   xxxxxxxxx");  // "Ins" indicator, message gone
}

TEST_F(ReadTest, EmptyListAndHelpers) {
  EXPECT_FALSE(READMODAL({}));
  EXPECT_FALSE(Updated());
  EXPECT_EQ(READVAR(), "");
  // ReadInsert and ReadExit return the old setting and store the new one.
  EXPECT_FALSE(ReadInsert(true));
  EXPECT_TRUE(ReadInsert());
  EXPECT_TRUE(settings().insert);
  EXPECT_FALSE(ReadExit(true));
  EXPECT_TRUE(settings().exit);
  TestVar var(Value("a"));
  Feed(Keys("b", {13}));
  EXPECT_TRUE(READMODAL({Field(var, "v", 1)}));
  EXPECT_TRUE(Updated());
  // ReadUpdated(false) returns the previous true and clears it for Updated.
  EXPECT_TRUE(ReadUpdated(false));
  EXPECT_FALSE(Updated());
}

}  // namespace
}  // namespace tavix::rt::ui
