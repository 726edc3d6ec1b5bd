// Table printing (File menu entry 14, and F8 in the record browser): the operator picks the
// printer, the table (from the catalogue anaarc.dbf when there is one, else from the
// directory), the order (an index of the table, record order, or a temporary print index
// "$$ntx" built on chosen fields), the fields to print with their widths and order, and
// simple filters; the listing is the ruled grid of rt/report/listing.h in compressed print,
// through the print device layer (lib/prt/device.h). The command closes every table when it
// ends.
#ifndef TAVIX_APP_DBF_PRT_H_
#define TAVIX_APP_DBF_PRT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"
#include "rt/ui/browse.h"

namespace tavix::app {

// One field of the table in the field dialog.
struct PrintFieldRow {
  std::string fieldName;
  char fieldType = 'C';
  int width = 0;
  int decimals = 0;
  int printOrder = 0;  // 0: not printed; otherwise columns print in ascending order
  // Filters; an empty one (0, blanks, empty date, .F., NIL) is not applied.
  rt::base::Value equalTo;
  rt::base::Value differentFrom;
  rt::base::Value atMost;
  rt::base::Value atLeast;
  int fieldNumber = 0;  // the field's position in the table; its value is FIELDGET of it
};

// The command: the printer menu ("SCELTA STAMPANTE": OUT##.PRN, LPT1, LPT2, LPT3, exit),
// then DBF_PRT1 for a printer.
void DBF_PRT();
// Closes the current table and forgets the index list, picks the table and its order, runs
// the field dialog ("Definisce Filtri di Stampa": F10 prints, Esc gives up) and prints; then
// closes every table and deletes the temporary print index.
void DBF_PRT1();

// The catalogue anaarc.dbf browsed under the alias GUIDA (in the order of codarc.ntx when it
// exists): F10 picks the highlighted table, Esc leaves (false). `table` gets FILE + ".DBF",
// `index` INDICE + ".ntx"; a table that does not exist is told ("Il file selezionato non
// esiste") and leaves `table` empty; an index that does not exist is told ("L'indice
// selezionato non esiste") and leaves `index` empty.
bool ARCHITETTURE(std::string& table, std::string& index);
// The directory's tables in a list ("Seleziona DataBase"): the name of the row chosen with
// F10, "" for Esc or when there is none ("No file" is shown then).
std::string DBF();
// The order of the open table `table`: its indexes (table name + up to two characters +
// ".ntx") offered with record order first (Enter chooses, Esc gives record order); with none,
// the sort dialog (BLDNTX) and its temporary index, or record order.
void NTX(std::string_view table);
// The sort dialog ("Seleziona Campi per Indice di Stampa"): the fields given a position form
// the key xtontx(F1)+xtontx(F2)... in ascending position; the index "$$ntx" is built on it
// (the table reopened exclusively meanwhile, shared afterwards). Returns "$$ntx", or "" when
// no field was chosen, the dialog was left with Esc or the build failed.
std::string BLDNTX(std::string_view table);

// The rows of the field dialog for the open table, with their initial values: width and
// decimals of the field, print order 0, filters numeric 0, date empty, character three
// blanks, logical .F., otherwise NIL.
std::vector<PrintFieldRow> FieldRows();

// The listing of the open table in its controlling order on the chosen device (SETDEV), with
// a window showing each record printed or skipped, the records done of the records to
// check, and "Esc=Interrompe". Returns true when the operator stopped it.
bool STAMPA(std::vector<PrintFieldRow>& rows, std::string_view table);

// The cell text of row `row`'s field in the current record.
std::string CONVERTI(const std::vector<PrintFieldRow>& rows, size_t row);

// Filter comparisons: texts trimmed and upper-cased, ordered by the active code page's
// collation; numbers, dates and logicals by value. Values of different types are never
// equal, greater or smaller.
bool UGUALE(const rt::base::Value& value, const rt::base::Value& filter);
bool MAGGIORE(const rt::base::Value& value, const rt::base::Value& filter);
bool MINORE(const rt::base::Value& value, const rt::base::Value& filter);
// Whether the current record passes every filter of `rows`.
bool Accepted(const std::vector<PrintFieldRow>& rows);

// F8 of the record browser: DBF_PRT, then the browsed table opened again in its work area
// with the same indexes, index list, controlling order and record. Returns true (repaint
// every row), or NIL when the table could not be opened again (the browser ends).
rt::base::Value PrintFromBrowser(rt::ui::TBrowse& browse);

}  // namespace tavix::app

#endif  // TAVIX_APP_DBF_PRT_H_
