// The xBase table functions on the current work area. This is the one place where the table
// engine's failures become runtime errors: each failed Status is turned into an error object
// (general code, DBFNTX/DBCMD subcode, OS code, file) and raised through the error block;
// the handler's answer decides between retrying and the operation's default.
//
//   open refused or missing    21 DBFNTX/1001 (memo 1002)  retry, default: area stays empty
//   short header / damage      23 DBFNTX/1010 / 32 1012    retry, default
//   bad / duplicate alias      17 DBCMD/1010 / 18 1011     default
//   create failed              20 DBFNTX/1004              retry, default
//   append lock refused        40 DBFNTX/1024              default (nothing appended)
//   wrong type / too wide      33 1020 / 34 1021           default (field unchanged / ****)
//   no lock / read-only        38 1022 / 39 1025           neither
//   pack or zap not exclusive  37 DBFNTX/1023              neither
//   index missing or refused   21 DBFNTX/1003              retry, default: not attached
//   index damaged              32 DBFNTX/1012              retry, default
//   index not built            20 DBFNTX/1004              retry (I/O), default
//   seek value of another type 33 DBFNTX/1020              default (FOUND .F.)
//   seek with no order         36 DBFNTX/1201              default
//   reindex not exclusive      37 DBFNTX/1023              neither
//   no table in the area       35 DBCMD/2001               neither (operation: the function)
// The engine never sets the network-error flag: the handler does (the built-in one for a
// refused open and an append-lock failure). DBUSEAREA and DBAPPEND clear it first.
// Queries on an empty area give neutral values: RECNO 0, EOF .T., BOF .T., DELETED .F. ...
#ifndef TAVIX_RT_RDD_DB_FUNCTIONS_H_
#define TAVIX_RT_RDD_DB_FUNCTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/value.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::rdd {

// --- Areas ---
// Opens `file` (".dbf" added when it has no extension; SET DEFAULT applies to a name without
// directory) in the lowest free area when `new_area`, else in the current area after closing
// what is there. `shared` defaults to !SET EXCLUSIVE. The alias defaults to the file's name.
// Returns true when the table is open; false when the handler took the default. Each failed
// attempt leaves its OS code as the last OS error (DOSERROR).
bool DBUSEAREA(bool new_area, std::string_view driver, std::string_view file,
               std::string_view alias = {}, std::optional<bool> shared = {},
               bool read_only = false);
void DBCLOSEAREA();
void DBCLOSEALL();
// Selects area n (0: the lowest free one).
void DBSELECTAREA(int area);
// Selects the area of `alias`; an unknown alias raises 15 BASE/1002 (retry).
void DBSELECTAREA(std::string_view alias);
// SELECT(): the current area; SELECT(alias): its area, 0 when no area has it.
int SELECT(std::optional<std::string_view> alias = {});
// ALIAS([area]): the alias of the current (or given) area, "" when empty.
std::string ALIAS(int area = 0);
bool USED();
// RDDNAME(): "DBFNTX" for an area in use, "" otherwise.
std::string RDDNAME();

// --- Movement and position ---
void DBGOTO(int64_t recno);
void DBGOTOP();
void DBGOBOTTOM();
void DBSKIP(int64_t n = 1);
int64_t RECNO();
int64_t RECCOUNT();
int64_t LASTREC();
bool EOF_();  // EOF()
bool BOF_();  // BOF()
bool DELETED();
bool FOUND();

// --- Fields ---
int FCOUNT();
std::string FIELDNAME(int pos);
int FIELDPOS(std::string_view name);
// The value of field `pos` (1-based); NIL when there is no such field.
base::Value FIELDGET(int pos);
// Stores `v` into field `pos`; returns v (NIL when there is no such field).
base::Value FIELDPUT(int pos, const base::Value& v);
// DBSTRUCT(): {{name, type, length, decimals}, ...}; an empty list without a table.
base::Value DBSTRUCT();

// --- Changes ---
// Appends a blank record (shared: releasing the area's record locks when `release_locks`).
void DBAPPEND(bool release_locks = true);
void DBCOMMIT();
void DBCOMMITALL();
void DBDELETE();
void DBRECALL();

// --- Locks ---
// DBRLOCK([recno]): locks a record (default the current one) keeping the other locks.
bool DBRLOCK(int64_t recno = 0);
// RLOCK(): commits, releases every lock of the area, locks the current record.
bool RLOCK();
// FLOCK(): commits, releases the record locks, locks the whole table.
bool FLOCK();
// DBUNLOCK(): commits and releases every lock of the area.
void DBUNLOCK();
// DBRUNLOCK([recno]): one record lock (none given: all).
void DBRUNLOCK(int64_t recno = 0);
void DBUNLOCKALL();
// DBRLOCKLIST(): the record numbers this area holds locked.
std::vector<int64_t> DBRLOCKLIST();
// Whether another program holds record `recno` locked: a trial lock released at once
// (false on an exclusive table, for our own locks, and with no table).
bool RecordLockedElsewhere(int64_t recno);

// --- Tables as a whole ---
// DBCREATE(file, fields): creates the table (and its memo file) replacing existing files;
// does not open it.
void DBCREATE(std::string_view file, const std::vector<FieldSpec>& fields);
// DBCREATE with the field list as a runtime list {{name, type, len, dec}, ...}.
void DBCREATE(std::string_view file, const base::Value& structure);
void DBPACK_();  // __DBPACK (PACK)
void DBZAP_();   // __DBZAP (ZAP)
// __DBCOPY (COPY TO): every record, deleted ones with their mark, with memo texts.
void DBCOPY_(std::string_view target);

// --- Orders (NTX index files) ---
// Index file names get ".ntx" when they have no extension and SET DEFAULT when they have no
// directory; letter case does not matter.
// DBCREATEINDEX(file, key, [block], [unique]): builds the index over every record (the key
// evaluator, `block` or else the key text, runs once per record; unique defaults to SET
// UNIQUE), detaches the area's other orders and makes the new one order 1, controlling, at
// the top.
void DBCREATEINDEX(std::string_view file, std::string_view key, base::BlockRef block = nullptr,
                   std::optional<bool> unique = {});
// ORDCREATE(bag, [tag], key, [block], [unique]): DBCREATEINDEX into `bag` (or a file named
// after the tag when there is no bag), writing the tag name into the header when given.
void ORDCREATE(std::string_view bag, std::string_view tag, std::string_view key,
               base::BlockRef block = nullptr, std::optional<bool> unique = {});
// DBSETINDEX / ORDLISTADD: attaches an index file as the next order; when no order
// controlled, the new one does and the table goes to its top.
void DBSETINDEX(std::string_view file);
void ORDLISTADD(std::string_view bag);
// ORDLISTCLEAR / DBCLEARINDEX: detaches every order (natural order afterwards).
void ORDLISTCLEAR();
// DBREINDEX / ORDLISTREBUILD: rebuilds every attached index (exclusive use), then the top.
void DBREINDEX();
// ORDSETFOCUS([order]): makes order n (0: natural order) or the order named so (any case)
// control; returns the name of the order that controlled before ("" when none). No
// argument, an unknown name or a number past the list changes nothing.
std::string ORDSETFOCUS(const base::Value& order = {});
// DBSETORDER(n) and INDEXORD(): set / get the controlling order's number (0 = none).
void DBSETORDER(int n);
int INDEXORD();
// ORDCOUNT(): the number of attached orders.
int ORDCOUNT();
// ORDNAME / ORDKEY / ORDBAGNAME of order n (0: the controlling one) or of the order with
// that name: "" when there is no such order.
std::string ORDNAME(const base::Value& order = {});
std::string ORDKEY(const base::Value& order = {});
std::string ORDBAGNAME(const base::Value& order = {});
// INDEXKEY(n): ORDKEY of order n (0: the controlling one).
std::string INDEXKEY(int n = 0);
// INDEXEXT() / ORDBAGEXT(): ".ntx".
std::string INDEXEXT();
// DBSEEK(key, [soft], [last]): positions on the first record whose key starts with `key`
// (character keys compare only the length sought; the LAST form takes the last such record),
// passing over records SET DELETED hides. Not found: end of file, or with soft seek (the
// argument, else SET SOFTSEEK) the first key above. Sets FOUND and returns it.
bool DBSEEK(const base::Value& key, std::optional<bool> soft = {}, bool last = false);

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_DB_FUNCTIONS_H_
