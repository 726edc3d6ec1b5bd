/*
 * Builds the fixed-width lines that report how a table's fields differ from the dictionary's
 * record of them, plus the dated head of the log. Each line starts as one of the 43-byte templates
 * and has text laid over it at 1-based columns by Over, so no line ever changes length. Half lays
 * one field into 19 columns: the recorded field on the left from column 1, the current field on
 * the right from column 25. DifferenceLines matches fields by trimmed name through FindByName. It
 * first walks the current fields for changed or new ones, then the recorded fields for ones that
 * are gone.
 */
#include "rt/dict/structure_compare.h"

#include <algorithm>
#include <cstdio>

#include "rt/base/text.h"
#include "rt/dict/columns.h"

namespace tavix::rt::dict {

namespace {

const std::string kRule(kLineWidth, '\xF0');
const std::string kHeading = "da file.dbf      --->   da struttura dbf   ";
const std::string kNote =
    std::string(8, '\xB0') + "." + std::string(3, '\xB0') + " \xB1...." + std::string(25, ' ');
const std::string kEnd(kLineWidth, '-');
const std::string kDetail(kLineWidth, ' ');

// `text` written over `line` from column `column` (1 = first), the length kept.
std::string Over(std::string line, size_t column, std::string_view text) {
  // Text that runs past the end is cut, so a long name never widens the line.
  for (size_t i = 0; i < text.size() && column - 1 + i < line.size(); ++i) {
    line[column - 1 + i] = text[i];
  }
  return line;
}

// Lays one field into 19 columns from `column`: the name in 10, the type letter at +11, the length
// right-aligned in 3 at +13 and the decimals in 2 at +17. From column 1 this gives "NAME       C
// 30  0".
std::string Half(std::string line, size_t column, const StructureEntry& e) {
  line = Over(std::move(line), column, Pad(e.name, 10));
  line = Over(std::move(line), column + 11, e.type.substr(0, 1));
  line = Over(std::move(line), column + 13, Right(e.length, 3));
  return Over(std::move(line), column + 17, Right(e.decimals, 2));
}

bool SameName(const StructureEntry& a, const StructureEntry& b) {
  return base::TRIM(a.name) == base::TRIM(b.name);
}

// Returns the first match, so when names are duplicated the later entries are never paired.
const StructureEntry* FindByName(const std::vector<StructureEntry>& in, const StructureEntry& e) {
  auto it =
      std::find_if(in.begin(), in.end(), [&e](const StructureEntry& x) { return SameName(x, e); });
  return it == in.end() ? nullptr : &*it;
}

}  // namespace

std::vector<std::string> LogHead(const os::CivilDate& today) {
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.day, today.month, today.year);
  return {"", "******", "*", std::string("* Aggiornamento del: ") + date, "*", "******"};
}

std::vector<std::string> DifferenceLines(std::string_view name, std::vector<StructureEntry> current,
                                         std::vector<StructureEntry> recorded) {
  std::vector<std::string> out;
  const std::string trimmed = base::ALLTRIM(name);
  const std::string note = Over(kNote, 1, Pad(name, 13));
  // A missing table puts its name at column 15 rather than 25 and reports nothing field by field.
  if (current.empty()) {
    out = {Over(kRule, 15, trimmed), kHeading, kRule, Over(note, 14, "Non esiste")};
    return out;
  }
  bool heading = false;
  bool difference = false;
  auto show_heading = [&] {
    if (!heading) {
      out.push_back(Over(kRule, 25, trimmed));
      out.push_back(kHeading);
      out.push_back(kRule);
      heading = true;
    }
    difference = true;
  };
  // A count mismatch marks the heading as already shown, so the heading text and its rule are
  // never added. The shorter list is padded with empty entries, which print nothing of their own.
  // With 2 current fields against 3 recorded, the padded current entry finds no match, so its
  // detail line stays all blanks.
  if (current.size() != recorded.size()) {
    out.push_back(Over(kRule, 25, trimmed));
    heading = true;
    out.push_back(Over(note, 14, "Nr\xF8 campi diverso"));
    out.push_back(kEnd);
    const size_t n = std::max(current.size(), recorded.size());
    current.resize(n);
    recorded.resize(n);
  }
  for (const StructureEntry& c : current) {
    const StructureEntry* d = FindByName(recorded, c);
    // The type is compared as a whole string, though only its first letter is shown.
    if (d != nullptr && d->type == c.type && d->length == c.length && d->decimals == c.decimals) {
      continue;
    }
    show_heading();
    std::string line = kDetail;
    if (d != nullptr && !base::TRIM(d->name).empty()) {
      line = Half(std::move(line), 1, *d);
    }
    if (!base::TRIM(c.name).empty()) {
      line = Half(std::move(line), 25, c);
    }
    out.push_back(line);
  }
  for (const StructureEntry& d : recorded) {
    if (FindByName(current, d) != nullptr) {
      continue;
    }
    show_heading();
    if (!base::TRIM(d.name).empty()) {
      // A recorded field missing from current shows on the left with .del. on the right. An empty
      // padding entry only causes the closing line.
      out.push_back(Over(Half(kDetail, 1, d), 25, Pad(".del.", 10)));
    }
  }
  if (difference) {
    out.push_back(kEnd);
  }
  return out;
}

}  // namespace tavix::rt::dict
