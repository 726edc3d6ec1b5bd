// The generated source: the whole text of a small directory, byte for byte, and the field
// lines' columns for the widths and decimals that change them.
#include "rt/dict/source_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tavix::rt::dict {
namespace {

// The helper defaults decimals to 0 for the fields that have none.
rdd::DbfField Field(std::string name, char type, uint32_t length, uint8_t decimals = 0) {
  return {.name = std::move(name), .type = type, .length = length, .decimals = decimals};
}

// Lines joined as the file writes them: CR LF before each, 0x1A at the end.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) {
    out += "\r\n" + l;
  }
  return out + '\x1a';
}

// The fixed instant produces "2026030709:05:01" in the string function and 20260307090501 in the
// number function.
const os::LocalDateTime kMade{.date = {2026, 3, 7}, .hour = 9, .minute = 5, .second = 1};

TEST(SourceText, WholeFileForTwoTables) {
  // CLIENTI.DBF has two indexes and all five types. ordini.dbf is lower case, has no indexes and
  // has a 1000-character field. That field gives a record size of 1005, "***" in the length column
  // and the mask placeholder, and the case label for that table is upper-cased.
  const std::vector<TableShape> tables = {
      {.file_name = "CLIENTI.DBF",
       .fields = {Field("NAME", 'C', 30), Field("SALDO", 'N', 8, 2), Field("NATO", 'D', 8),
                  Field("ATTIVO", 'L', 1), Field("NOTE", 'M', 10)},
       .indexes = {{"CLIENTI1.NTX", "UPPER(NAME)"}, {"CLIENTIX.NTX", "SALDO"}}},
      {.file_name = "ordini.dbf", .fields = {Field("RIGA", 'N', 5), Field("TESTO", 'C', 1000)}},
  };
  // The rule is rebuilt here to the same 71-character width as the one in the generated text.
  const std::string rule = "* " + std::string(69, '-');
  const std::vector<std::string> expected = {
      rule,
      "*  crea i file in base alla loro struttura definita mediante vettore   ",
      "*  bidimensionale stru[4,fcount()] di CLIPPER 5                        ",
      "*  Rende .t. se file creato correttamente                              ",
      "*        .f. se non esiste la struttura di definizione del file        ",
      "*  Crea  FILE.DBF che in unione con TAVIX v.2.2 o successiva esegue un ",
      "*        confronto tra la sturuttura salvata da STRU5 e l'attuale      ",
      "*        analizzata da TAVIX.                                          ",
      rule,
      "* generato da TAVIX in base alla struttura attuale dei DBF della directory",
      rule,
      "",
      "function marcatemporale()",
      "return \"2026030709:05:01\"// istante di creazione di file.prg dtos() + time() ",
      "",
      "",
      "function nMarcatemporale()",
      "return 20260307090501",
      "",
      "",
      "function dbflist()",
      "local ar:={}",
      "\taadd(ar,\"CLIENTI.DBF\")",
      "\taadd(ar,\"ordini.dbf\")",
      "return ar",
      "",
      "function dbflistupd(ar)",
      "local i, maxi:=len(ar),;",
      "\t     testfile,;",
      "\t     ardbt:={}",
      "\t     for i:=1 to maxi",
      "             ar[i]:=lower(ar[i])",
      "\t\t        testfile:=strtran(ar[i],'.dbf','.dbt')",
      "\t\t        if file(testfile)",
      "\t\t\t           aadd(ardbt,testfile)",
      "\t            endif",
      "\t     next",
      "\t     maxi:=len(ardbt)",
      "\t     for i:=1 to maxi",
      "\t\t        aadd(ar, ardbt[i])",
      "\t     next i",
      "\t\t if file('main.ini')",
      "\t\t        aadd(ar,'main.ini')",
      "\t\t endif",
      "return ar",
      "",
      "function dbfallmake(flgalert)",
      "local i, maxi, ar",
      "\tflgalert:=if(flgalert==NIL,.f.,flgalert)",
      "\tar:=dbflist()",
      "\tmaxi:=len(ar)",
      "\tfor i:=1 to maxi",
      "\t\ttestcrea(ar[i],flgalert)",
      "\tnext i",
      "return NIL",
      "",
      "******",
      "*",
      "* testcrea()- test creazione DBF",
      "*",
      "static function testcrea ( dbfname )",
      "local flgcrea:=.t.",
      "\tif !file(dbfname)",
      "\t\tdbfmake(dbfname, flgcrea)",
      "\tendif",
      "return NIL",
      "",
      "******",
      "*",
      "* dbfmake()- crea i singoli DBF",
      "*",
      "function dbfmake ( newdbf, flgcrea )",
      "",
      "local astruct:={}",
      "",
      "\tnewdbf:=alltrim(upper(newdbf))",
      "\tflgcrea:=if(flgcrea==NIL,.f.,flgcrea)",
      "",
      "\tdo case",
      // CLIENTI.DBF
      "\t\tcase newdbf==\"CLIENTI.DBF\"",
      "",
      "\t\t\t* struttura del file CLIENTI.DBF",
      "\t\t\t*",
      "\t\t\t* record size =        57",
      "\t\t\t*",
      "\t\t\t* index on: clienti?.ntx",
      "\t\t\t*",
      "\t\t\t*           CLIENTI1.NTX  index on:  UPPER(NAME)",
      "\t\t\t*           CLIENTIX.NTX  index on:  SALDO",
      "",
      "\t\t\taadd (astruct, {\"NAME\"       ,\"C\", 30,  0} )    //  1",
      "\t\t\taadd (astruct, {\"SALDO\"      ,\"N\",  8,  2} )    //  2",
      "\t\t\taadd (astruct, {\"NATO\"       ,\"D\",  8,  0} )    //  3",
      "\t\t\taadd (astruct, {\"ATTIVO\"     ,\"L\",  1,  0} )    //  4",
      "\t\t\taadd (astruct, {\"NOTE\"       ,\"M\", 10,  0} )    //  5",
      "",
      "\t\t\tif flgcrea",
      "\t\t\t     dbcreate(\"clienti.dbf\", astruct)",
      "\t\t\tendif",
      "",
      "",
      "\t\t\t* Maschera del file CLIENTI.DBF",
      "\t\t\t* NAME         :" + std::string(30, '#'),
      "\t\t\t* SALDO        :########",
      "\t\t\t* NATO         :########",
      "\t\t\t* ATTIVO       :#",
      "\t\t\t* NOTE         :##########",
      "",
      "",
      // ordini.dbf: no index file, a field too long for the mask and the length column
      "\t\tcase newdbf==\"ORDINI.DBF\"",
      "",
      "\t\t\t* struttura del file ordini.dbf",
      "\t\t\t*",
      "\t\t\t* record size =      1005",
      "\t\t\t*",
      "\t\t\t* index on: ordini?.ntx",
      "\t\t\t*",
      "",
      "\t\t\taadd (astruct, {\"RIGA\"       ,\"N\",  5,  0} )    //  1",
      "\t\t\taadd (astruct, {\"TESTO\"      ,\"C\",***,  0} )    //  2",
      "",
      "\t\t\tif flgcrea",
      "\t\t\t     dbcreate(\"ordini.dbf\", astruct)",
      "\t\t\tendif",
      "",
      "",
      "\t\t\t* Maschera del file ordini.dbf",
      "\t\t\t* RIGA         :#####",
      "\t\t\t* #....",
      "",
      "",
      "\t\totherwise",
      "\t\t\tflash (\"STRUTTURA INDEFINITA per DBF:\"+newdbf)",
      "\tendcase",
      "return astruct",
      "",
      "* eof autocode by stru5",
  };
  const std::string text = SourceText(tables, kMade);
  EXPECT_EQ(text, Joined(expected));
  // The text starts with the CR LF of its first line and ends with 0x1A straight after the last
  // line, with no final line break.
  EXPECT_TRUE(text.starts_with("\r\n* ---"));
  EXPECT_TRUE(text.ends_with("* eof autocode by stru5\x1a"));
}

TEST(SourceText, MaskLineAtTheWidthLimits) {
  struct Case {
    uint32_t length;
    std::string mask;
  };
  const Case cases[] = {
      {127, "\t\t\t* F            :" + std::string(127, '#')},
      {128, "\t\t\t* #...."},
      {200, "\t\t\t* #...."},
  };
  for (const Case& c : cases) {
    const TableShape t{.file_name = "A.DBF", .fields = {Field("F", 'C', c.length)}};
    // The single shape is passed as a one-element span.
    const std::string text = SourceText({&t, 1}, kMade);
    // The mask is searched with a CR LF on both sides, so only a whole line matches.
    EXPECT_NE(text.find("\r\n" + c.mask + "\r\n"), std::string::npos) << c.length;
  }
}

TEST(SourceText, EncloseTrimsAndQuotes) {
  // Only outer blanks are removed. The inner blank stays, and an empty text gives two quote
  // characters.
  EXPECT_EQ(ENCLOSE("  ab c  "), "\"ab c\"");
  EXPECT_EQ(ENCLOSE(""), "\"\"");
}

}  // namespace
}  // namespace tavix::rt::dict
