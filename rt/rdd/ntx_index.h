// An NTX index attached to a table as one of its orders: it walks and seeks in key order
// for the table, and keeps its file right on every append, key change, pack and zap (see
// order.h for when the table calls it). Keys are the key expression's value on each record,
// evaluated in the table's work area (so field names reach its fields); a key expression
// that is a plain field of the table is read straight from the record bytes by the same
// decoding the field access uses, and a character key of the common shapes is written from
// the record bytes by its plan (ntx_key_plan.h).
// Shared tables share their index files: every walk or seek runs under the index read lock
// and every update under the write lock (see ntx_file.h), so other stations' changes are
// seen at once and ours are seen by them. Nothing is locked on an exclusive table.
// Single-threaded. The table and the work area must outlive the index.
#ifndef TAVIX_RT_RDD_NTX_INDEX_H_
#define TAVIX_RT_RDD_NTX_INDEX_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rt/base/status.h"
#include "rt/base/value.h"
#include "rt/expr/compiler.h"
#include "rt/os/file.h"
#include "rt/os/file_rewrite.h"
#include "rt/rdd/dbf_table.h"
#include "rt/rdd/ntx_file.h"
#include "rt/rdd/ntx_key.h"
#include "rt/rdd/ntx_key_plan.h"
#include "rt/rdd/ntx_tree.h"
#include "rt/rdd/order.h"

namespace tavix::rt::rdd {

// `name` with ".ntx" added when its last name has no extension.
std::string NtxFileName(std::string_view name);
// The order name of an index file without a tag: its base name upper-cased, at most 10.
std::string NtxOrderName(std::string_view file_name);

// The index-file rule: a table's index files are the files beside it whose name is its alias
// followed by at most two characters, with the extension .ntx in any letter case. The mask
// for an alias ("CLIENTI??.ntx"), and the files the rule finds for the table file
// `table_file_name` (its default alias), each with the table's directory, in name order.
std::string IndexFileMask(std::string_view alias);
base::Result<std::vector<std::string>> FindTableIndexes(os::FileSystem& fs,
                                                        std::string_view table_file_name);

struct NtxCreateOptions {
  std::string key_text;      // the key expression as the header keeps it (at most 255)
  base::BlockRef key_block;  // evaluated once per record instead of the text when given
  bool unique = false;
  std::string tag;  // written as the tag name when given ("" = none)
};

class NtxIndex final : public Order {
 public:
  // Opens the index file `file` (".ntx" added) for `table`, open in work area `area`, in the
  // table's share mode. The header is checked, the key expression compiled and evaluated once
  // on the current record to learn the key type; a signature asking for the extended lock
  // scheme switches the table to it. Errors: the file's open failures, kCorrupt for a damaged
  // header, kInvalidArgument for a key expression that does not compile or gives a value no
  // key can hold (errors raised by the evaluation go to the error block).
  static base::Result<std::unique_ptr<NtxIndex>> Open(os::FileSystem& fs, DbfTable& table, int area,
                                                      std::string_view file);
  // Creates (or replaces) `file` with an index over every record of `table`, deleted ones
  // included, and opens it. The key expression is compiled and evaluated on the blank
  // phantom record to fix the key type and size; then every record's key is evaluated
  // exactly once (through the block when one is given). The new index is written under a
  // temporary name and replaces an existing file only when complete (os::FileRewrite), which
  // needs the file to itself: kSharingViolation while anyone has it open. The table is left
  // on its phantom record.
  static base::Result<std::unique_ptr<NtxIndex>> Create(os::FileSystem& fs, DbfTable& table,
                                                        int area, std::string_view file,
                                                        const NtxCreateOptions& options);
  ~NtxIndex() override;

  // Order.
  base::Result<uint32_t> First() override;
  base::Result<uint32_t> Last() override;
  base::Result<uint32_t> Next(uint32_t recno) override;
  base::Result<uint32_t> Prev(uint32_t recno) override;
  base::Status BeforeChange(uint32_t recno) override;
  base::Status AfterWrite(const RecordWrite& write) override;
  base::Result<os::FileRewrite*> StageRebuild() override;
  base::Status EndRebuild(bool committed) override;
  base::Status Sync() override;
  std::string Name() const override { return order_name_; }
  std::string KeyText() const override { return file_->header().key_expr; }
  std::string BagName() const override { return file_->name(); }
  base::Result<SeekHit> Seek(const base::Value& key, bool last) override;
  base::Result<bool> MatchesSeek(uint32_t recno) override;
  // Builds the file again from every record (REINDEX), under a temporary name that replaces
  // the old file when complete. The table must be open exclusively. An error raised by the
  // key expression meanwhile leaves the old file and the order as they were.
  base::Status Rebuild() override;

  const NtxHeader& header() const { return file_->header(); }
  base::Result<uint32_t> RecordCount() { return table_.RecCount(); }
  const NtxKeySpec& key_spec() const { return spec_; }
  NtxFile& file() { return *file_; }
  // The stored key bytes of the entry the last walk or seek settled on, when that entry
  // belongs to `recno` (empty otherwise).
  std::span<const uint8_t> PositionKey(uint32_t recno) const {
    return pos_.recno != 0 && pos_.recno == recno ? std::span<const uint8_t>(pos_.key)
                                                  : std::span<const uint8_t>();
  }

  // Every record's key in record order, deleted records included, as the index should hold
  // it (records a FOR condition leaves out are not given). Leaves the table on its phantom.
  base::Status ExpectedKeys(
      const std::function<base::Status(uint32_t recno, std::span<const uint8_t> key)>& visit);

 private:
  struct Position {
    uint32_t recno = 0;  // 0: none
    std::vector<uint8_t> key;
    NtxPath path;
    uint64_t generation = 0;  // the file's generation the path belongs to
    NtxWalkGuard walk;        // the pages the steps from this position entered
  };
  struct Pending {
    uint32_t recno = 0;  // 0: none
    std::vector<uint8_t> key;
    bool included = false;  // the FOR condition held
  };

  struct KeyState;

  NtxIndex(os::FileSystem& fs, DbfTable& table, int area, std::string name,
           std::unique_ptr<NtxFile> file);
  base::Status Prepare();
  base::Status CompileKey(const std::string& text, const std::string& for_text);
  base::Status LearnKeyOnPhantom();
  // Writes the whole index (header and pages) into `out`.
  base::Status Build(const NtxCreateOptions& options, uint16_t signature,
                     const std::string& for_text, os::File& out);
  // The key of `record` (through `eval`, the key expression when null, or straight from
  // the bytes of a plain-field key) into `out`. REQUIRES: the work area selected and, unless
  // a plain field is read, the record current.
  base::Status KeyOf(std::span<const uint8_t> record, base::Block* eval, uint32_t recno,
                     std::span<uint8_t> out);
  base::Result<bool> Included();
  // The key (and FOR result) of the table's current record.
  base::Status CurrentKey(std::vector<uint8_t>* key, bool* included);
  base::Status Collect(const std::function<base::Status(uint32_t, std::span<const uint8_t>)>& visit,
                       base::Block* eval);
  base::Result<uint32_t> Step(uint32_t recno, bool forward);
  base::Result<uint32_t> Settle(NtxPath path);
  base::Result<uint32_t> SettleKept();
  std::optional<uint32_t> StepInLeaf(bool forward);
  base::Status RemoveByRecno(uint32_t recno);

  os::FileSystem& fs_;
  DbfTable& table_;
  int area_;
  std::string name_;  // the index file's name, as given (".ntx" added)
  std::unique_ptr<NtxFile> file_;
  std::unique_ptr<os::FileRewrite> staged_;  // the rebuilt file of a table rewrite
  NtxKeySpec spec_;
  std::string order_name_;
  expr::ExpressionRef key_expr_;
  expr::ExpressionRef for_expr_;
  int field_ = -1;                    // the field a plain-field key reads, -1 otherwise
  std::shared_ptr<NtxKeyPlan> plan_;  // a character key written from the record bytes
  base::Value scratch_;               // the last key value (its text buffer is reused)
  Position pos_;
  Pending pending_;
  std::string last_search_;
};

}  // namespace tavix::rt::rdd

#endif  // TAVIX_RT_RDD_NTX_INDEX_H_
