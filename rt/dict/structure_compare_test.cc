// The comparison lines of the edge cases an operator meets, written out column by column.
#include "rt/dict/structure_compare.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavix::rt::dict {
namespace {

using Entries = std::vector<StructureEntry>;

// The width is written as 43 here rather than taken from kLineWidth, so the templates are checked
// independently.
const std::string kRule(43, '\xF0');
const std::string kHeading = "da file.dbf      --->   da struttura dbf   ";
const std::string kEnd(43, '-');

// Overwrites the rule from 1-based `column`, keeping its length as long as the text fits.
std::string RuleWith(size_t column, const std::string& text) {
  std::string r = kRule;
  return r.replace(column - 1, text.size(), text);
}

// The dictionary pads names to 10.
StructureEntry Rec(const std::string& name, const char* type, int len, int dec = 0) {
  std::string padded = name;
  padded.resize(10, ' ');
  return {padded, type, len, dec};
}
// Current entries keep the header's unpadded names, so every case also checks that matching trims.
StructureEntry Cur(const std::string& name, const char* type, int len, int dec = 0) {
  return {name, type, len, dec};
}

TEST(StructureCompare, LinesOfEachKindOfDifference) {
  const std::string name = "CLIENTI.DBF  ";
  const std::string note = "CLIENTI.DBF  ";  // the note's first 13 columns
  // The recorded side of every case.
  const Entries base = {Rec("NAME", "C", 30), Rec("SALDO", "N", 8, 2), Rec("NATO", "D", 8)};
  struct Case {
    const char* what;
    Entries current;
    std::vector<std::string> lines;
  };
  // Each case lists the whole expected output. Reordering alone yields no lines. The
  // one-field-fewer case expects a blank detail line for the empty entry that pads the current
  // list.
  const Case cases[] = {
      {"identical, another order",
       {Cur("SALDO", "N", 8, 2), Cur("NAME", "C", 30), Cur("NATO", "D", 8)},
       {}},
      {"missing table",
       {},
       {RuleWith(15, "CLIENTI.DBF"), kHeading, kRule, note + "Non esiste" + std::string(20, ' ')}},
      {"one field more",
       {Cur("NAME", "C", 30), Cur("SALDO", "N", 8, 2), Cur("NATO", "D", 8), Cur("NEW", "L", 1)},
       {RuleWith(25, "CLIENTI.DBF"), note + "Nr\xF8 campi diverso" + std::string(13, ' '), kEnd,
        std::string(24, ' ') + "NEW        L   1  0", kEnd}},
      {"one field fewer",
       {Cur("NAME", "C", 30), Cur("SALDO", "N", 8, 2)},
       {RuleWith(25, "CLIENTI.DBF"), note + "Nr\xF8 campi diverso" + std::string(13, ' '), kEnd,
        std::string(43, ' '), "NATO       D   8  0     .del.              ", kEnd}},
      {"length 30 to 40",
       {Cur("NAME", "C", 40), Cur("SALDO", "N", 8, 2), Cur("NATO", "D", 8)},
       {RuleWith(25, "CLIENTI.DBF"), kHeading, kRule, "NAME       C  30  0     NAME       C  40  0",
        kEnd}},
      {"renamed",
       {Cur("NOME", "C", 30), Cur("SALDO", "N", 8, 2), Cur("NATO", "D", 8)},
       {RuleWith(25, "CLIENTI.DBF"), kHeading, kRule, std::string(24, ' ') + "NOME       C  30  0",
        "NAME       C  30  0     .del.              ", kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = DifferenceLines(name, c.current, base);
    EXPECT_EQ(lines, c.lines);
    // Every line, whatever its kind, must have exactly the shared width.
    for (const std::string& l : lines) {
      EXPECT_EQ(l.size(), kLineWidth) << l;
    }
  }
}

TEST(StructureCompare, LogHeadCarriesTheDate) {
  // Day and month are zero-padded and come before the year.
  EXPECT_EQ(LogHead({2026, 3, 7}),
            (std::vector<std::string>{"", "******", "*", "* Aggiornamento del: 07-03-2026", "*",
                                      "******"}));
}

}  // namespace
}  // namespace tavix::rt::dict
