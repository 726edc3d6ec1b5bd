/*
 * Builds the text of an xBase source file from a list of table shapes. Lines collects the output,
 * putting a CR LF before each line followed by the requested tabs and blanks. Head writes the
 * banner, the timestamp functions, the list of tables, the fixed helper functions and the opening
 * `do case`. SourceText then calls Block once per table, in the order given, to add one case with
 * its field list and mask, and closes the statement. Finish appends the 0x1A. Finish moves the
 * buffer out, so it is called once, after everything else.
 */
#include "rt/dict/source_text.h"

#include <cstdio>
#include <string>

#include "rt/base/text.h"
#include "rt/dict/columns.h"

namespace tavix::rt::dict {

namespace {

// The rule is 71 characters wide, and the banner lines are padded or cut to that width.
const std::string kRule = "* " + std::string(69, '-');

// Collects the lines: a CR LF, then tabs, blanks and the text.
class Lines {
 public:
  void Add(int tabs, int blanks, std::string_view text) {
    // The line break comes before the text, so the output starts with CR LF and the last line has
    // none.
    out_ += "\r\n";
    out_.append(static_cast<size_t>(tabs), '\t');
    out_.append(static_cast<size_t>(blanks), ' ');
    out_ += text;
  }
  void Add(std::string_view text) { Add(0, 0, text); }
  void Empty(int n = 1) {
    for (int i = 0; i < n; ++i) {
      Add("");
    }
  }
  // The buffer is moved out, so this is the last call on a Lines.
  std::string Finish() { return std::move(out_) + '\x1a'; }

 private:
  std::string out_;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string ENCLOSE(std::string_view text) { return Quoted(base::ALLTRIM(text)); }

namespace {

std::string Digits(int n, int width) {
  char buf[16];
  // The value is zero-padded to `width` digits: month 3 with width 2 gives "03".
  std::snprintf(buf, sizeof buf, "%0*d", width, n);
  return buf;
}

void Head(Lines& l, std::span<const TableShape> tables, const os::LocalDateTime& t) {
  // The date is written as yyyymmdd and the time as hh:mm:ss. The first function returns both as
  // one quoted string ("2026030709:05:01"), the second as a bare number without colons
  // (20260307090501).
  const std::string date = Digits(t.date.year, 4) + Digits(t.date.month, 2) + Digits(t.date.day, 2);
  const std::string time =
      Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);
  const size_t width = kRule.size();
  l.Add(kRule);
  for (const char* text : {"*  crea i file in base alla loro struttura definita mediante vettore",
                           "*  bidimensionale stru[4,fcount()] di CLIPPER 5",
                           "*  Rende .t. se file creato correttamente",
                           "*        .f. se non esiste la struttura di definizione del file",
                           "*  Crea  FILE.DBF che in unione con TAVIX v.2.2 o successiva esegue un",
                           "*        confronto tra la sturuttura salvata da STRU5 e l'attuale",
                           "*        analizzata da TAVIX."}) {
    l.Add(Pad(text, width));
  }
  l.Add(kRule);
  l.Add("* generato da TAVIX in base alla struttura attuale dei DBF della directory");
  l.Add(kRule);
  l.Empty();
  l.Add("function marcatemporale()");
  l.Add("return \"" + date + time + "\"// istante di creazione di file.prg dtos() + time() ");
  l.Empty(2);
  l.Add("function nMarcatemporale()");
  l.Add("return " + date + Digits(t.hour, 2) + Digits(t.minute, 2) + Digits(t.second, 2));
  l.Empty(2);
  l.Add("function dbflist()");
  l.Add("local ar:={}");
  for (const TableShape& table : tables) {
    // File names are quoted as given, keeping their case.
    l.Add(1, 0, "aadd(ar," + ENCLOSE(table.file_name) + ")");
  }
  l.Add("return ar");
  l.Empty();
  l.Add("function dbflistupd(ar)");
  l.Add("local i, maxi:=len(ar),;");
  l.Add(1, 5, "testfile,;");
  l.Add(1, 5, "ardbt:={}");
  l.Add(1, 5, "for i:=1 to maxi");
  l.Add(0, 13, "ar[i]:=lower(ar[i])");
  l.Add(2, 8, "testfile:=strtran(ar[i],'.dbf','.dbt')");
  l.Add(2, 8, "if file(testfile)");
  l.Add(3, 11, "aadd(ardbt,testfile)");
  l.Add(1, 12, "endif");
  l.Add(1, 5, "next");
  l.Add(1, 5, "maxi:=len(ardbt)");
  l.Add(1, 5, "for i:=1 to maxi");
  l.Add(2, 8, "aadd(ar, ardbt[i])");
  l.Add(1, 5, "next i");
  l.Add(2, 1, "if file('main.ini')");
  l.Add(2, 8, "aadd(ar,'main.ini')");
  l.Add(2, 1, "endif");
  l.Add("return ar");
  l.Empty();
  l.Add("function dbfallmake(flgalert)");
  l.Add("local i, maxi, ar");
  l.Add(1, 0, "flgalert:=if(flgalert==NIL,.f.,flgalert)");
  l.Add(1, 0, "ar:=dbflist()");
  l.Add(1, 0, "maxi:=len(ar)");
  l.Add(1, 0, "for i:=1 to maxi");
  l.Add(2, 0, "testcrea(ar[i],flgalert)");
  l.Add(1, 0, "next i");
  l.Add("return NIL");
  l.Empty();
  for (const char* text : {"******", "*", "* testcrea()- test creazione DBF", "*",
                           "static function testcrea ( dbfname )", "local flgcrea:=.t."}) {
    l.Add(text);
  }
  l.Add(1, 0, "if !file(dbfname)");
  l.Add(2, 0, "dbfmake(dbfname, flgcrea)");
  l.Add(1, 0, "endif");
  l.Add("return NIL");
  l.Empty();
  for (const char* text : {"******", "*", "* dbfmake()- crea i singoli DBF", "*",
                           "function dbfmake ( newdbf, flgcrea )"}) {
    l.Add(text);
  }
  l.Empty();
  l.Add("local astruct:={}");
  l.Empty();
  l.Add(1, 0, "newdbf:=alltrim(upper(newdbf))");
  l.Add(1, 0, "flgcrea:=if(flgcrea==NIL,.f.,flgcrea)");
  l.Empty();
  l.Add(1, 0, "do case");
}

void Block(Lines& l, const TableShape& table) {
  const std::string& name = table.file_name;
  // The label is upper-cased because the generated dbfmake upper-cases and trims its argument
  // before the comparison. A lower-case file name would otherwise never match.
  l.Add(2, 0, "case newdbf==" + ENCLOSE(base::UPPER(name)));
  l.Empty();
  l.Add(3, 0, "* struttura del file " + name);
  l.Add(3, 0, "*");
  // The record size is the sum of the field lengths, for example 30+8+8+1+10 = 57, right-aligned
  // in ten positions.
  long long size = 0;
  for (const rdd::DbfField& f : table.fields) {
    size += f.length;
  }
  l.Add(3, 0, "* record size =" + Right(size, 10));
  l.Add(3, 0, "*");
  l.Add(3, 0, "* index on: " + base::LOWER(BaseName(name)) + "?.ntx");
  l.Add(3, 0, "*");
  for (const IndexKey& index : table.indexes) {
    l.Add(3, 0, "*           " + Pad(index.file_name, 13) + " index on:  " + index.key);
  }
  l.Empty();
  int position = 0;
  for (const rdd::DbfField& f : table.fields) {
    ++position;
    // The quoted name is padded to 13 characters, and length, decimals and 1-based position take
    // three columns each. A length over 999 shows as "***".
    l.Add(3, 0,
          "aadd (astruct, {" + Pad(ENCLOSE(f.name), 13) + "," + ENCLOSE(std::string(1, f.type)) +
              "," + Right(f.length, 3) + "," + Right(f.decimals, 3) + "} )    //" +
              Right(position, 3));
  }
  l.Empty();
  l.Add(3, 0, "if flgcrea");
  // dbcreate gets the name in lower case, while the comment lines keep it as given.
  l.Add(3, 5, "dbcreate(" + ENCLOSE(base::LOWER(name)) + ", astruct)");
  l.Add(3, 0, "endif");
  l.Empty(2);
  l.Add(3, 0, "* Maschera del file " + name);
  for (const rdd::DbfField& f : table.fields) {
    l.Add(3, 0,
          f.length >= 128 ? std::string("* #....")
                          : "* " + Pad(f.name, 13) + ":" + std::string(f.length, '#'));
  }
  l.Empty(2);
}

}  // namespace

std::string SourceText(std::span<const TableShape> tables, const os::LocalDateTime& made) {
  Lines l;
  Head(l, tables, made);
  for (const TableShape& table : tables) {
    Block(l, table);
  }
  // The closing part shuts the `do case` that Head opened, with a fallback branch for an unknown
  // table.
  l.Add(2, 0, "otherwise");
  l.Add(3, 0, "flash (" + Quoted("STRUTTURA INDEFINITA per DBF:") + "+newdbf)");
  l.Add(1, 0, "endcase");
  l.Add("return astruct");
  l.Empty();
  l.Add("* eof autocode by stru5");
  return l.Finish();
}

}  // namespace tavix::rt::dict
