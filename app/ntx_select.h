// The index list of the current table and the index pickers: every NTX file of the table
// attached in name order (NTX_ALL, NTX_OPEN), or one file picked by hand (NTX_SEL). The list
// (IndexList) says which index is order i and with which key; the table information window,
// the order picker of the record browser and the main menu read it. Single-threaded.
#ifndef TAVIX_APP_NTX_SELECT_H_
#define TAVIX_APP_NTX_SELECT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::app {

// One entry of the index list.
struct IndexEntry {
  // The order name the engine gives the attached file (its base name, upper case, at most 10
  // characters), or after a manual pick the file name as listed (with extension).
  std::string name;
  // The key expression; none after a manual pick made while no table is open.
  std::optional<std::string> key;
};

// The index list, in order-number order after NTX_OPEN.
const std::vector<IndexEntry>& IndexList();

// NTXSEL(): empties the list. NTXSEL(entry): appends `entry`.
void NTXSEL();
void NTXSEL(IndexEntry entry);
// Removes entry `pos` (1-based; nothing for a position the list lacks): the order it
// described was detached.
void DropIndexEntry(int pos);
// The number of entries.
int NTXNUM();
// Slot 1 / slot 2 of entry `pos` (1-based; 0 means the last entry). "" / none when the list has
// no such entry.
std::string NTXFILENAME(int pos = 0);
std::optional<std::string> NTXEXPRESSION(int pos = 0);

// Attaches every index file of the current table: the files named alias + up to two more
// characters + ".ntx" (CLIENTI finds CLIENTI.NTX, CLIENTI1.NTX, CLIENTI12.NTX, not
// CLIENTI123.NTX; letter case ignored, hidden files included), in name order, through
// NTX_OPEN. With none, shows "NO index" and leaves the attached indexes as they are.
void NTX_ALL();

// Detaches every index of the current table and empties the list; then, when the table's
// driver is DBFNTX, attaches `files` in order, file i as order i, each in turn made the
// controlling order, and lists {order name, key} for each. The last one controls afterwards.
void NTX_OPEN(const std::vector<std::string>& files);

// The order chooser (rows 6-16, columns 4-75, headings "N°", "File name", "Index Expr"): a
// first row for record order (0, "", "Recno()"), then one per attached order i that has a
// key (i, NTXFILENAME(i), NTXEXPRESSION(i)), the number in 2 characters. With `focus_each`
// each order is made the controlling one in turn while the rows are built. Returns the
// order number chosen with Enter, nullopt for Esc.
std::optional<int> PickOrder(bool focus_each);

// The manual pick: lists the index files of the current table (alias + "*.ntx"; every
// "*.ntx" of the directory when there is none, or no table), "NO NTX" when there is none at
// all. A file chosen replaces the list with one entry: attached alone to the open table with
// its key, or, with no table open, dumped at once (NTX_DUMP) and listed without a key. Esc
// detaches the table's indexes and empties the list.
void NTX_SEL();

}  // namespace tavix::app

#endif  // TAVIX_APP_NTX_SELECT_H_
