// Table printing: the printer menu, the table, order and field dialogs, and F8 of the record
// browser. The listing itself is in stampa.cc.
#include "app/dbf_prt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/file_pick.h"
#include "app/index_orders.h"
#include "app/ntx_select.h"
#include "lib/ab/array_browse.h"
#include "lib/db/index.h"
#include "lib/db/net.h"
#include "lib/omenu/automenu.h"
#include "lib/prt/device.h"
#include "lib/tb/activate.h"
#include "lib/tb/browse.h"
#include "lib/win/alert.h"
#include "lib/win/palette.h"
#include "lib/win/window.h"
#include "rt/base/callstack.h"
#include "rt/base/text.h"
#include "rt/os/fileops.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"
#include "rt/term/colour.h"
#include "rt/term/input.h"
#include "rt/term/keys.h"

namespace tavix::app {

namespace base = rt::base;
namespace rdd = rt::rdd;
namespace win = lib::win;
using base::Value;

namespace {

// When this file exists, the table to print is chosen from it instead of from every .dbf in the
// directory.
constexpr std::string_view kCatalogue = "anaarc.dbf";
constexpr std::string_view kCatalogueAlias = "GUIDA";
// The print index BLDNTX builds; DBF_PRT1 deletes it, with the index extension, after every run.
constexpr std::string_view kTemporaryIndex = "$$ntx";

// Non-numbers give 0, and the cast truncates toward zero, so 2.9 gives 2.
int Int(const Value& v) { return v.IsNumber() ? static_cast<int>(v.number().AsDouble()) : 0; }

std::string Trimmed(const Value& v) { return v.IsText() ? base::ALLTRIM(v.text()) : ""; }

// The trimmed text of the current record's field `name`; "" when the table has no such field.
std::string FieldText(const char* name) {
  const int pos = rdd::FIELDPOS(name);
  // FIELDPOS returns 0 for a field the table lacks.
  return pos > 0 ? Trimmed(rdd::FIELDGET(pos)) : std::string();
}

// `name` without a final ".dbf" in any letter case.
std::string WithoutDbf(std::string_view name) {
  // The match ignores letter case, so "CLIENTI.Dbf" gives "CLIENTI"; names shorter than four
  // characters are kept whole.
  if (name.size() >= 4 && base::UPPER(name.substr(name.size() - 4)) == ".DBF") {
    name.remove_suffix(4);
  }
  return std::string(name);
}

// The field dialog's rows as lists, one element per slot.
base::ListRef DialogRows(const std::vector<PrintFieldRow>& rows) {
  std::vector<Value> lists;
  for (const PrintFieldRow& r : rows) {
    // Slots 0-8 are name, type, width, decimals, print order and the four filter values;
    // FieldDialog reads edits back by these same positions, so both must change together.
    lists.push_back(
        Value::NewList({Value(r.fieldName), Value(std::string(1, r.fieldType)), Value::Int(r.width),
                        Value::Int(r.decimals), Value::Int(r.printOrder), r.equalTo,
                        r.differentFrom, r.atMost, r.atLeast}));
  }
  return Value::NewList(std::move(lists)).list();
}

// Runs the field dialog over `rows`; false when it was left with Esc.
bool FieldDialog(std::vector<PrintFieldRow>& rows) {
  const base::ListRef lists = DialogRows(rows);
  rt::ui::TBrowseRef grid =
      lib::ab::ABMAKE(lists,
                      {"Nome", "Tipo", " Lunghezza", "  Decimali", "Ok;stampa", "Uguale", "Diverso",
                       "MinoreUguale", "MaggioreUguale"},
                      "Definisce Filtri di Stampa");
  grid->set_freeze(2);
  // ABACTIVATE returns 0 on Esc, and the rows then keep their earlier values.
  if (lib::ab::ABACTIVATE(*grid, {}) == 0) {
    return false;
  }
  // Only slots 2-8 are read back; name and type are never taken from the grid.
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& slots = lists->items[i].list()->items;
    rows[i].width = Int(slots[2]);
    rows[i].decimals = Int(slots[3]);
    rows[i].printOrder = Int(slots[4]);
    rows[i].equalTo = slots[5];
    rows[i].differentFrom = slots[6];
    rows[i].atMost = slots[7];
    rows[i].atLeast = slots[8];
  }
  // The stable sort keeps table order among rows with equal print order, for example all rows left
  // at 0.
  std::stable_sort(rows.begin(), rows.end(), [](const PrintFieldRow& a, const PrintFieldRow& b) {
    return a.printOrder < b.printOrder;
  });
  return true;
}

// The catalogue browse over the open GUIDA area; false when left with Esc.
bool BrowseCatalogue(int order) {
  const bool colour = rt::term::ISCOLOR();
  win::WindowRecord w = win::WINOPEN(3, 0, win::MYMAXROW() - 2, win::MYMAXCOL() - 2,
                                     {.title = "SELEZIONA DBF DA STAMPARE",
                                      .frame_colour = win::palette::kYellowFrame.Pick(),
                                      .body_colour = win::palette::kDataBody.Pick(),
                                      .shadow = true,
                                      .shadow_attribute = colour ? 8 : 0});
  std::vector<lib::tb::ColumnSpec> columns;
  // Only the fields the catalogue actually has become columns.
  for (const char* field : {"FILE", "INDICE", "DESC", "NUM", "ARGOMENTO", "FLAG"}) {
    if (rdd::FIELDPOS(field) > 0) {
      columns.push_back({.heading = field,
                         .data = Value(std::string(kCatalogueAlias) + "->" + field),
                         .alias = std::string(kCatalogueAlias),
                         .confirm = false});
    }
  }
  rt::ui::TBrowseRef browse = lib::tb::TBMAKE(columns, w);
  lib::tb::TBORDER(*browse, Value::Int(order));
  lib::tb::TBUDF(*browse,
                 Value(base::MakeBlock([](std::span<const Value>) { return Value(true); })));
  lib::tb::TBTOP(*browse);
  lib::tb::TBACTIVATE(*browse, {});
  browse.reset();
  win::WINCLOSE(w);
  // The result comes from the key that ended the browse: Esc cancels, and any other key leaves
  // GUIDA on the chosen record for FieldText.
  return rt::term::LASTKEY() != rt::term::key::kEsc;
}

}  // namespace

void DBF_PRT() {
  base::CallFrame frame("DBF_PRT", __LINE__);
  const bool colour = rt::term::ISCOLOR();
  const std::vector<std::string> prompts = {"1\x10 STAMPA SU OUT##.PRN", "2\x10 STAMPA SU LPT1",
                                            "3\x10 STAMPA SU LPT2", "4\x10 STAMPA SU LPT3",
                                            "E\x10 USCITA DAL MENU STAMPE"};
  const char* devices[] = {"auto.prn", "LPT1", "LPT2", "LPT3"};
  // Choices 1-4 map by position onto devices; "E" and Esc return other values and print nothing.
  const int choice = lib::omenu::AUTOMENU(1, prompts, 6, 25,
                                          {.title = "SCELTA STAMPANTE",
                                           .footer = "\x18\x19",
                                           .frame_colour = win::palette::kRedFrame.Pick(),
                                           .body_colour = win::palette::kDataBody.Pick(),
                                           .shadow = true,
                                           .shadow_attribute = colour ? 8 : 0});
  if (choice >= 1 && choice <= 4) {
    lib::prt::SETDEV(devices[choice - 1]);
    DBF_PRT1();
  }
}

void DBF_PRT1() {
  base::CallFrame frame("DBF_PRT1", __LINE__);
  // The current area is closed first so that the chosen table opens afresh.
  rdd::DBCLOSEAREA();
  NTXSEL();
  std::string table;
  bool open = false;
  if (rt::os::Exists(kCatalogue)) {
    std::string index;
    // ARCHITETTURE can return true with an empty table (catalogue not opened, or file missing), so
    // the empty check stops the open.
    if (ARCHITETTURE(table, index) && !table.empty()) {
      open = lib::db::USENET(true, table, false) && rdd::USED();
      if (open && !index.empty()) {
        // The catalogue's index replaces whatever orders the open attached.
        DetachIndexes();
        AttachIndex(index);
      }
    }
  } else {
    // Without a catalogue, the operator picks any .dbf of the directory, and NTX then picks or
    // builds an order.
    table = DBF();
    if (!table.empty()) {
      open = lib::db::USENET(true, table, false) && rdd::USED();
      if (open) {
        NTX(table);
      }
    }
  }
  if (open && rdd::USED()) {
    std::vector<PrintFieldRow> rows = FieldRows();
    if (FieldDialog(rows)) {
      STAMPA(rows, table);
    }
  }
  // Every area is closed before the temporary index is deleted; the delete's result is ignored
  // because the file exists only when BLDNTX built it.
  rdd::DBCLOSEALL();
  (void)rt::os::DeleteFile(std::string(kTemporaryIndex) + rdd::INDEXEXT());
}

bool ARCHITETTURE(std::string& table, std::string& index) {
  base::CallFrame frame("ARCHITETTURE", __LINE__);
  table.clear();
  index.clear();
  // In xBase, selecting area 0 picks the first free area for the catalogue.
  rdd::DBSELECTAREA(0);
  if (!lib::db::USENET(true, kCatalogue, false, kCatalogueAlias) || !rdd::USED()) {
    // An unopened catalogue returns true with an empty table, so the caller skips printing without
    // treating it as a cancel.
    return true;
  }
  int order = 0;
  // When present, the codarc index becomes order 1 of the browse; otherwise order 0 keeps record
  // order.
  if (rt::os::Exists(std::string("codarc") + rdd::INDEXEXT())) {
    order = AttachIndex(std::string("codarc") + rdd::INDEXEXT()) ? 1 : 0;
  }
  if (!BrowseCatalogue(order)) {
    return false;
  }
  const std::string file = FieldText("FILE");
  const std::string ntx = FieldText("INDICE");
  // A missing file is alerted, and true is returned with the table still empty, so nothing is
  // printed.
  if (file.empty() || !rt::os::Exists(file + ".DBF")) {
    win::ALERT("Il file selezionato non esiste");
    return true;
  }
  table = file + ".DBF";
  // A missing index is only reported; the table is still printed, without an index.
  if (!ntx.empty()) {
    if (rt::os::Exists(ntx + rdd::INDEXEXT())) {
      index = ntx + rdd::INDEXEXT();
    } else {
      win::ALERT("L'indice selezionato non esiste");
    }
  }
  return true;
}

std::string DBF() {
  base::CallFrame frame("DBF", __LINE__);
  const auto entries = ListFiles("*.dbf");
  if (entries.empty()) {
    win::ALERT("No file");
    return "";
  }
  const base::ListRef rows = FileRows(entries);
  rt::ui::TBrowseRef grid =
      lib::ab::ABMAKE(rows, {"Nome", "Dimensione", "Data", " Ora", "Attr"}, "Seleziona DataBase");
  const int chosen = lib::ab::ABACTIVATE(*grid, {});
  if (chosen == 0) {
    return "";
  }
  // ABACTIVATE's result is a 1-based row, and slot 0 of each FileRows row is the file name.
  return Trimmed(rows->items[static_cast<size_t>(chosen) - 1].list()->items[0]);
}

void NTX(std::string_view table) {
  base::CallFrame frame("NTX", __LINE__);
  const auto entries = ListFiles(WithoutDbf(table) + "??" + rdd::INDEXEXT());
  if (entries.empty()) {
    // With no index on disk, the operator builds a temporary one instead.
    const std::string index = BLDNTX(table);
    if (!index.empty() && rdd::USED()) {
      DetachIndexes();
      AttachIndex(index);
    }
    return;
  }
  NTX_OPEN(FileNames(entries));
  const std::optional<int> chosen = PickOrder(/*focus_each=*/false);
  // Without a choice, order 0 is focused and NTXSEL() is called.
  FocusOrder(chosen.value_or(0));
  if (!chosen) {
    NTXSEL();
  }
}

std::string BLDNTX(std::string_view table) {
  base::CallFrame frame("BLDNTX", __LINE__);
  std::vector<Value> lists;
  const Value structure = rdd::DBSTRUCT();
  for (const Value& field : structure.list()->items) {
    const auto& f = field.list()->items;
    // The fifth slot, starting at 0, is the field's position in the key and is edited in the grid.
    lists.push_back(Value::NewList({f[0], f[1], f[2], f[3], Value::Int(0)}));
  }
  const base::ListRef rows = Value::NewList(std::move(lists)).list();
  rt::ui::TBrowseRef grid =
      lib::ab::ABMAKE(rows, {"Nome", "Tipo", " Lunghezza", "  Decimali", "ntx;pos"},
                      "Seleziona Campi per Indice di Stampa");
  grid->set_freeze(4);
  if (lib::ab::ABACTIVATE(*grid, {}) == 0) {
    return "";
  }
  // Fields join in ascending position, and those left at 0 are skipped: NAME at 2 and COD at 1
  // give "xtontx(COD)+xtontx(NAME)".
  std::vector<Value> sorted = rows->items;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Value& a, const Value& b) {
    return Int(a.list()->items[4]) < Int(b.list()->items[4]);
  });
  std::string key;
  for (const Value& row : sorted) {
    if (Int(row.list()->items[4]) > 0) {
      key += (key.empty() ? "" : "+") + ("xtontx(" + Trimmed(row.list()->items[0]) + ")");
    }
  }
  // When no field was given a position, no index is built and "" is returned.
  if (key.empty()) {
    return "";
  }
  const bool built = lib::db::BCREANTX(true, table, kTemporaryIndex, key, {.force = true});
  return built ? std::string(kTemporaryIndex) : std::string();
}

Value PrintFromBrowser(rt::ui::TBrowse& /*browse*/) {
  base::CallFrame frame("PrintFromBrowser", __LINE__);
  rdd::WorkArea* area = rdd::WorkAreas::Get().Current();
  if (area == nullptr) {
    DBF_PRT();
    return Value(true);
  }
  // The area's number, alias, file, orders, index list, controlling order and record are saved,
  // because DBF_PRT ends with every area closed.
  const int number = area->number();
  const std::string alias = area->alias();
  const std::string file = area->table().name();
  std::vector<std::string> bags;
  for (const auto& order : area->orders()) {
    bags.push_back(order->BagName());
  }
  const std::vector<IndexEntry> list = IndexList();
  const int controlling = ControllingOrder();
  const int64_t recno = rdd::RECNO();

  DBF_PRT();

  // The table is reopened in the same area under the same alias; if that fails, an empty Value is
  // returned and the orders stay unset.
  rdd::DBCLOSEALL();
  rdd::DBSELECTAREA(number);
  if (!lib::db::USENET(true, file, false, alias) || rdd::ALIAS() != alias) {
    NTXSEL();
    return Value();
  }
  for (const std::string& bag : bags) {
    AttachIndex(bag);
  }
  // The index list is rebuilt from the saved entries, in their order, before focus is restored.
  NTXSEL();
  for (const IndexEntry& e : list) {
    NTXSEL(e);
  }
  FocusOrder(controlling);
  // The record is restored last, after the controlling order is focused again.
  rdd::DBGOTO(recno);
  return Value(true);
}

}  // namespace tavix::app
