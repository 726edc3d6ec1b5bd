// Opening and building NTX indexes, the keys of records, and keeping the file right on
// every change of the table.
#include "rt/rdd/ntx_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rt/base/settings.h"
#include "rt/expr/field_access.h"
#include "rt/os/dir.h"
#include "rt/os/path.h"
#include "rt/os/scratch.h"
#include "rt/rdd/dbf_record.h"
#include "rt/rdd/ntx_build.h"
#include "rt/rdd/ntx_key_sorter.h"
#include "rt/rdd/work_area.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;
using base::Value;

namespace {

// PageWriter gathers up to 2 MiB, that is 2048 pages of 1024 bytes, into one buffer before it
// issues a single WriteAt.
constexpr size_t kWriteBytes = size_t{2} << 20;  // a large page

// Only ASCII a-z are raised (32 is the distance from 'a' to 'A'); every other byte, including
// bytes above 127, is copied as it is.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return out;
}

// Pages of a build on their way to the file, gathered into large writes.
class PageWriter {
 public:
  // The buffer is allocated once at kWriteBytes; used_ counts its filled bytes, and start_ is the
  // file offset of the first of them.
  explicit PageWriter(os::File& file) : file_(file), buf_(kWriteBytes) {}
  // A page joins the buffered run only when it follows on directly. Pages at 1024 and 2048 form
  // one run starting at 1024. A page at 4096 then flushes those 2048 bytes and starts a new run at
  // 4096, as does any page that would push the run past kWriteBytes.
  Status Put(uint32_t offset, std::span<const uint8_t> page) {
    if (used_ > 0 && (offset != start_ + used_ || used_ + page.size() > kWriteBytes)) {
      TAVIX_RETURN_IF_ERROR(Flush());
    }
    if (used_ == 0) {
      start_ = offset;
    }
    std::memcpy(buf_.data() + used_, page.data(), page.size());
    used_ += page.size();
    return Status::Ok();
  }
  // used_ is reset even when WriteAt fails, so a failed flush loses the buffered run, and the
  // error is returned to the caller.
  Status Flush() {
    Status s = used_ == 0 ? Status::Ok()
                          : file_.WriteAt(start_, std::as_bytes(std::span(buf_.data(), used_)));
    used_ = 0;
    return s;
  }

 private:
  os::File& file_;
  os::ScratchBlock buf_;
  size_t used_ = 0;
  uint64_t start_ = 0;
};

// Attaches `name` to an error that names no file yet. Ok statuses, and errors already naming a
// file, pass through unchanged.
Status Named(const Status& s, const std::string& name) {
  if (s.ok() || !s.file().empty()) {
    return s;
  }
  return Status::Error(s.kind(), s.message(), name, s.os_code(), s.offset());
}

Status KeyTypeError(const std::string& file, const Value& v, const NtxKeySpec& spec,
                    uint32_t recno) {
  // recno 0 stands for the phantom record or for no record at all, so such messages get no "record
  // N: " prefix.
  std::string where = recno ? "record " + std::to_string(recno) + ": " : "";
  return Status::Error(ErrorKind::kInvalidArgument,
                       where + "the key expression gives a value of type " +
                           std::string(1, v.TypeLetter()) + ", the index holds " +
                           std::string(1, static_cast<char>(spec.type)) + " keys",
                       file);
}

}  // namespace

// The extension is added only when the last path part, after the final '/', '\' or ':', has no
// dot. "data\cust" becomes "data\cust.ntx" and "c:idx.v1" stays as it is. A dot in a directory
// does not count, so "my.dir/cust" becomes "my.dir/cust.ntx".
std::string NtxFileName(std::string_view name) {
  size_t slash = name.find_last_of("/\\:");
  size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  if (name.find('.', base) != std::string_view::npos) {
    return std::string(name);
  }
  return std::string(name) + ntx::kExtension;
}

// The order name is the base name up to its first dot, cut to 10 characters and uppercased.
// "d:\data\accountsreceivable.ntx" gives "ACCOUNTSRE".
std::string NtxOrderName(std::string_view file_name) {
  size_t slash = file_name.find_last_of("/\\:");
  std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  return Upper(base.substr(0, ntx::kMaxTagLength));
}

// The mask is the alias followed by exactly two more characters, then ".ntx".
std::string IndexFileMask(std::string_view alias) { return std::string(alias) + "??.ntx"; }

// Looks only in the table's own directory, hidden files included, and returns each match with that
// directory in front.
Result<std::vector<std::string>> FindTableIndexes(os::FileSystem& fs,
                                                  std::string_view table_file_name) {
  std::string dir = os::SplitDirAndName(table_file_name).dir;
  TAVIX_ASSIGN_OR_RETURN(std::vector<os::DirectoryEntry> entries,
                         os::ListDirectory(dir + IndexFileMask(AliasFromFileName(table_file_name)),
                                           {.hidden = true}, fs));
  std::vector<std::string> names;
  for (const os::DirectoryEntry& e : entries) {
    names.push_back(dir + e.name);
  }
  return names;
}

// `file` may be null here: Create builds the file first and sets file_ afterwards.
NtxIndex::NtxIndex(os::FileSystem& fs, DbfTable& table, int area, std::string name,
                   std::unique_ptr<NtxFile> file)
    : fs_(fs), table_(table), area_(area), name_(std::move(name)), file_(std::move(file)) {}

NtxIndex::~NtxIndex() = default;

// Key and condition are kept in the file, where anyone may have put them: they are compiled
// read-only, also when the operator types them, since they are written to the file.
Status NtxIndex::CompileKey(const std::string& text, const std::string& for_text) {
  Result<expr::ExpressionRef> key = expr::Compile(text, expr::Calls::kReadOnly);
  if (!key.ok()) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         "key expression \"" + text + "\": " + key.status().message(), name_);
  }
  key_expr_ = *key;
  // field_ is set only when the key is the bare name of a non-memo field of this table. That lets
  // KeyOf read the key straight from the record bytes, without evaluating anything.
  field_ = -1;
  std::string bare = key_expr_->BareName();
  if (!bare.empty()) {
    int i = table_.FieldIndex(bare);
    if (i >= 0 && table_.fields()[i].type != 'M') {
      field_ = i;
    }
  }
  // A key plan is only tried for keys that are not a plain field. KeyOf uses it only when it
  // exists and the keys are character keys.
  plan_ =
      field_ < 0 ? std::shared_ptr<NtxKeyPlan>(NtxKeyPlan::Make(text, table_.fields())) : nullptr;
  // Cleared first, so a key compiled without a condition never keeps the condition of an earlier
  // compile.
  for_expr_.reset();
  if (!for_text.empty()) {
    Result<expr::ExpressionRef> cond = expr::Compile(for_text, expr::Calls::kReadOnly);
    if (!cond.ok()) {
      return Status::Error(ErrorKind::kInvalidArgument,
                           "FOR condition \"" + for_text + "\": " + cond.status().message(), name_);
    }
    for_expr_ = *cond;
  }
  return Status::Ok();
}

// The value of the key (through `eval`, or straight from the record for a plain field).
Status NtxIndex::KeyOf(std::span<const uint8_t> record, base::Block* eval, uint32_t recno,
                       std::span<uint8_t> out) {
  // The direct path is skipped whenever an eval block is given, because the block, not the stored
  // key, then decides the value.
  if (eval == nullptr && field_ >= 0) {
    const DbfField& f = table_.fields()[field_];
    std::span<const uint8_t> bytes = record.subspan(f.offset, f.length);
    // A character field is copied into a character key, then truncated or padded with spaces to
    // the key size. For example, "SMITH   " in an 8-byte field becomes "SMITH     " in a 10-byte
    // key.
    if (f.type == 'C' && spec_.type == NtxKeyType::kChar) {
      size_t n = std::min<size_t>(bytes.size(), out.size());
      std::memcpy(out.data(), bytes.data(), n);
      std::fill(out.begin() + static_cast<ptrdiff_t>(n), out.end(), ' ');
      return Status::Ok();
    }
    // The digits are used as they stand only when width and decimals match the key exactly and
    // NumericKeyFromText accepts them. Otherwise the field is decoded and encoded below like any
    // other value.
    if (f.type == 'N' && spec_.type == NtxKeyType::kNumeric && spec_.size == f.length &&
        spec_.decimals == f.decimals && NumericKeyFromText(bytes, f.decimals, out)) {
      return Status::Ok();
    }
    DecodeField(f, bytes, scratch_);
  } else if (eval == nullptr && plan_ && spec_.type == NtxKeyType::kChar) {
    plan_->Write(record, out);
    return Status::Ok();
  } else {
    // Evaluated against the current record, which the caller has loaded and put in scope for this
    // work area.
    scratch_ = eval != nullptr ? eval->Eval({}) : key_expr_->Evaluate();
  }
  // EncodeKey refuses a value whose type does not fit the key spec; that refusal is reported as a
  // key type error naming the record.
  if (!EncodeKey(spec_, scratch_, out)) {
    return KeyTypeError(name_, scratch_, spec_, recno);
  }
  return Status::Ok();
}

// Only a logical true includes the record. Any other result, including a non-logical value, leaves
// the record out rather than raising an error.
Result<bool> NtxIndex::Included() {
  if (!for_expr_) {
    return true;
  }
  Value v = for_expr_->Evaluate();
  return v.IsLogical() && v.logical();
}

// The area scope makes field references in the key and condition resolve to this index's work
// area, not the currently selected one. The key buffer is sized to the key spec before it is
// filled.
Status NtxIndex::CurrentKey(std::vector<uint8_t>* key, bool* included) {
  std::unique_ptr<expr::AreaScope> scope;
  if (expr::FieldAccess* fa = expr::GetFieldAccess()) {
    scope = std::make_unique<expr::AreaScope>(fa, area_);
  }
  TAVIX_RETURN_IF_ERROR(table_.LoadRecord());
  key->resize(spec_.size);
  TAVIX_RETURN_IF_ERROR(KeyOf(table_.record(), nullptr, table_.recno(), *key));
  TAVIX_ASSIGN_OR_RETURN(bool in, Included());
  *included = in;
  return Status::Ok();
}

Status NtxIndex::Collect(const std::function<Status(uint32_t, std::span<const uint8_t>)>& visit,
                         base::Block* eval) {
  std::unique_ptr<expr::AreaScope> scope;
  if (expr::FieldAccess* fa = expr::GetFieldAccess()) {
    scope = std::make_unique<expr::AreaScope>(fa, area_);
  }
  std::vector<uint8_t> key(spec_.size);
  const bool planned = plan_ && spec_.type == NtxKeyType::kChar;
  // Records must be loaded as the current record only when something evaluates expressions: an
  // eval block, a key that is neither a plain field nor planned, or a FOR condition. Otherwise
  // KeyOf reads the scanned bytes directly.
  bool load = eval != nullptr || (field_ < 0 && !planned) || for_expr_;
  return table_.ScanRecords(load, [&](uint32_t recno, std::span<const uint8_t> rec) -> Status {
    TAVIX_RETURN_IF_ERROR(KeyOf(rec, eval, recno, key));
    TAVIX_ASSIGN_OR_RETURN(bool in, Included());
    return in ? visit(recno, key) : Status::Ok();
  });
}

Status NtxIndex::ExpectedKeys(
    const std::function<Status(uint32_t recno, std::span<const uint8_t> key)>& visit) {
  return Collect(visit, nullptr);
}

// The key's type and size from its value on the blank phantom record.
Status NtxIndex::LearnKeyOnPhantom() {
  // Record 0 is the blank phantom record, so the key's type and size come from empty fields rather
  // than any real data.
  TAVIX_RETURN_IF_ERROR(table_.GoTo(0));
  std::unique_ptr<expr::AreaScope> scope;
  if (expr::FieldAccess* fa = expr::GetFieldAccess()) {
    scope = std::make_unique<expr::AreaScope>(fa, area_);
  }
  Value v = key_expr_->Evaluate();
  Result<NtxKeySpec> spec = KeySpecOf(v);
  if (!spec.ok()) {
    return Status::Error(spec.status().kind(), spec.status().message(), name_);
  }
  spec_ = *spec;
  return Status::Ok();
}

// Sorts every included key, streams them in order into the tree builder, which emits pages through
// PageWriter, and flushes. Only then does it write the header at offset 0, since the root is known
// only after Finish.
Status NtxIndex::Build(const NtxCreateOptions& options, uint16_t signature,
                       const std::string& for_text, os::File& out) {
  TAVIX_RETURN_IF_ERROR(CompileKey(options.key_text, for_text));
  TAVIX_RETURN_IF_ERROR(LearnKeyOnPhantom());
  Result<uint32_t> count = table_.RecCount();
  // The record count only sizes the sorter; when it cannot be read, 0 is passed.
  NtxKeySorter sorter(fs_, NtxRunFileName(name_), spec_.size, base::settings().memory_budget,
                      count.ok() ? *count : 0);
  TAVIX_RETURN_IF_ERROR(
      Collect([&](uint32_t recno, std::span<const uint8_t> key) { return sorter.Add(key, recno); },
              options.key_block.get()));
  NtxHeader h;
  h.signature = signature;
  h.version = 1;
  h.key_size = spec_.size;
  h.item_size = static_cast<uint16_t>(spec_.size + ntx::kItemOverhead);
  h.decimals = spec_.decimals;
  h.max_items = ntx::MaxItemsFor(spec_.size);
  // With a key size of 10, max is 50 and half page is 25.
  h.half_page = h.max_items / 2;
  h.key_expr = options.key_text.substr(0, ntx::kMaxExprLength);
  h.unique = options.unique;
  h.for_expr = for_text;
  h.tag_name = Upper(options.tag.substr(0, ntx::kMaxTagLength));
  PageWriter writer(out);
  NtxTreeBuilder builder(LayoutOf(h), [&](uint32_t offset, std::span<const uint8_t> page) {
    return writer.Put(offset, page);
  });
  // A unique index keeps the first record (the lowest number) of each key.
  std::vector<uint8_t> last_key;
  bool any = false;
  // Comparing with the last kept key is enough, because the sorter hands out equal keys next to
  // one another.
  TAVIX_RETURN_IF_ERROR(
      Named(sorter.Drain([&](std::span<const uint8_t> key, uint32_t recno) -> Status {
        if (options.unique) {
          if (any && std::equal(key.begin(), key.end(), last_key.begin(), last_key.end())) {
            return Status::Ok();
          }
          last_key.assign(key.begin(), key.end());
          any = true;
        }
        return builder.Add(key, recno);
      }),
            name_));
  TAVIX_ASSIGN_OR_RETURN(uint32_t root, builder.Finish());
  // The last run must reach the file before the header is written.
  TAVIX_RETURN_IF_ERROR(Named(writer.Flush(), name_));
  h.root = root;
  NtxPageBytes header = EncodeNtxHeader(h);
  return Named(out.WriteAt(0, std::as_bytes(std::span(header))), name_);
}

// The order name comes from the stored tag, else from the file name. The key's type comes from
// evaluating it on the current record, while its size and decimals come from the header, so the
// file's layout is what decides.
Status NtxIndex::Prepare() {
  const NtxHeader& h = file_->header();
  order_name_ = h.tag_name.empty() ? NtxOrderName(file_->name()) : Upper(h.tag_name);
  TAVIX_RETURN_IF_ERROR(CompileKey(h.key_expr, h.for_expr));
  // A file built with extended locking switches the table to the matching lock scheme, unless it
  // already uses kClipper2.
  if (h.signature & ntx::kSigExtLock && table_.lock_scheme() != LockScheme::kClipper2) {
    TAVIX_RETURN_IF_ERROR(table_.SetLockScheme(SchemeForNtxSignature(h.signature)));
  }
  std::unique_ptr<expr::AreaScope> scope;
  if (expr::FieldAccess* fa = expr::GetFieldAccess()) {
    scope = std::make_unique<expr::AreaScope>(fa, area_);
  }
  Value v = key_expr_->Evaluate();
  NtxKeyType type;
  if (!KeyTypeOf(v, &type)) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         std::string("the key expression gives a value of type ") + v.TypeLetter() +
                             ", which no key can hold",
                         file_->name());
  }
  spec_ = {type, h.key_size, h.decimals};
  return Status::Ok();
}

Result<std::unique_ptr<NtxIndex>> NtxIndex::Open(os::FileSystem& fs, DbfTable& table, int area,
                                                 std::string_view file) {
  std::string name = NtxFileName(file);
  // Shared and read-only modes follow the table's own open modes.
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<NtxFile> f,
                         NtxFile::Open(fs, name, table.shared(), table.read_only()));
  std::unique_ptr<NtxIndex> index(new NtxIndex(fs, table, area, name, std::move(f)));
  TAVIX_RETURN_IF_ERROR(index->Prepare());
  return index;
}

Result<std::unique_ptr<NtxIndex>> NtxIndex::Create(os::FileSystem& fs, DbfTable& table, int area,
                                                   std::string_view file,
                                                   const NtxCreateOptions& options) {
  if (table.read_only()) {
    return Status::Error(ErrorKind::kAccessDenied, "table is open read-only", table.name());
  }
  // Checked here because the header holds at most 255 characters of key expression.
  if (options.key_text.empty() || options.key_text.size() > ntx::kMaxExprLength) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         "the key expression must have 1 to 255 characters", table.name());
  }
  std::string name = NtxFileName(file);
  Result<std::unique_ptr<os::FileRewrite>> rw = os::FileRewrite::Begin(fs, name, nullptr);
  if (!rw.ok()) {
    return Named(rw.status(), name);
  }
  std::unique_ptr<NtxIndex> index(new NtxIndex(fs, table, area, name, nullptr));
  // The extended-locking bit is set only when the table uses kClipper2 locking.
  uint16_t signature = ntx::kSigClipper;
  if (table.lock_scheme() == LockScheme::kClipper2) {
    signature |= ntx::kSigExtLock;
  }
  // Create always passes an empty FOR condition, so new indexes have none.
  TAVIX_RETURN_IF_ERROR(index->Build(options, signature, "", (*rw)->file()));
  TAVIX_RETURN_IF_ERROR(Named((*rw)->Commit(), name));
  Result<std::unique_ptr<NtxFile>> opened = Status::Ok();
  // A shared table reopens the file by name in shared mode. An exclusive one keeps the rewrite's
  // handle, so the file is never left unopened in between.
  if (table.shared()) {
    rw->reset();  // the rewrite's exclusive hold goes before the table's shared mode is taken
    opened = NtxFile::Open(fs, name, /*shared=*/true, /*read_only=*/false);
  } else {
    opened = NtxFile::Adopt(name, (*rw)->TakeFile(), /*shared=*/false, /*read_only=*/false);
  }
  if (!opened.ok()) {
    return opened.status();
  }
  index->file_ = std::move(*opened);
  TAVIX_RETURN_IF_ERROR(index->Prepare());
  return index;
}

// The key as the order uses it, kept while a rebuild compiles and learns it again (the file
// that stays decides afterwards) and put back on every way out, an error raised included.
struct NtxIndex::KeyState {
  explicit KeyState(NtxIndex& index)
      : index_(index),
        spec_(index.spec_),
        key_expr_(index.key_expr_),
        for_expr_(index.for_expr_),
        field_(index.field_),
        plan_(index.plan_) {}
  // Restores the saved key on every exit, so the order keeps evaluating its old key until
  // EndRebuild adopts a new file.
  ~KeyState() {
    index_.spec_ = spec_;
    index_.key_expr_ = key_expr_;
    index_.for_expr_ = for_expr_;
    index_.field_ = field_;
    index_.plan_ = plan_;
  }
  KeyState(const KeyState&) = delete;
  KeyState& operator=(const KeyState&) = delete;

 private:
  NtxIndex& index_;
  NtxKeySpec spec_;
  expr::ExpressionRef key_expr_;
  expr::ExpressionRef for_expr_;
  int field_;
  std::shared_ptr<NtxKeyPlan> plan_;
};

// Builds a replacement file next to the current one and hands back the uncommitted rewrite; the
// current file stays in use until EndRebuild.
Result<os::FileRewrite*> NtxIndex::StageRebuild() {
  staged_.reset();
  if (file_->shared() || file_->read_only()) {
    return Status::Error(ErrorKind::kInvalidArgument, "REINDEX needs the table open exclusively",
                         name_);
  }
  const NtxHeader old = file_->header();
  // Only the FOR, extended-lock and record-order bits carry over onto a plain Clipper signature.
  // An old 0x0017 keeps 0x0011 and becomes 0x0017 again, while the partial, large-file and
  // compound bits are dropped.
  uint16_t keep = old.signature & (ntx::kSigFor | ntx::kSigExtLock | ntx::kSigSortRecno);
  NtxCreateOptions options{
      .key_text = old.key_expr, .key_block = nullptr, .unique = old.unique, .tag = old.tag_name};
  Result<std::unique_ptr<os::FileRewrite>> rw =
      os::FileRewrite::Begin(fs_, file_->file().path(), &file_->file());
  if (!rw.ok()) {
    return Named(rw.status(), name_);
  }
  {
    KeyState keep_key(*this);
    TAVIX_RETURN_IF_ERROR(Build(options, ntx::kSigClipper | keep, old.for_expr, (*rw)->file()));
  }
  staged_ = std::move(*rw);
  return staged_.get();
}

// The new file is adopted only when the caller reports a commit and the rewrite agrees. Position
// and pending key are then cleared, since they refer to the old file's pages. Otherwise the staged
// rewrite is released here and the current file stays.
Status NtxIndex::EndRebuild(bool committed) {
  std::unique_ptr<os::FileRewrite> rw = std::move(staged_);
  if (committed && rw != nullptr && rw->committed()) {
    TAVIX_ASSIGN_OR_RETURN(
        std::unique_ptr<NtxFile> f,
        NtxFile::Adopt(file_->name(), rw->TakeFile(), file_->shared(), file_->read_only()));
    file_ = std::move(f);
    pos_ = {};
    pending_ = {};
    return Prepare();  // the key as the new file says
  }
  return Status::Ok();
}

Status NtxIndex::Rebuild() {
  Result<os::FileRewrite*> rw = StageRebuild();
  // The first error wins: a failed stage or commit is returned ahead of anything EndRebuild
  // reports.
  Status s = rw.ok() ? Named((*rw)->Commit(), name_) : rw.status();
  Status end = EndRebuild(rw.ok() && (*rw)->committed());
  return s.ok() ? end : s;
}

Status NtxIndex::Sync() { return Named(file_->file().Sync(), name_); }

// --- Upkeep ---------------------------------------------------------------------------------

Status NtxIndex::BeforeChange(uint32_t recno) {
  // recno is cleared before the key is computed, so a failure leaves pending_ matching no record.
  // AfterWrite then treats the old key as unknown.
  pending_.recno = 0;
  TAVIX_RETURN_IF_ERROR(CurrentKey(&pending_.key, &pending_.included));
  pending_.recno = recno;
  return Status::Ok();
}

Status NtxIndex::AfterWrite(const RecordWrite& w) {
  Pending old = std::move(pending_);
  pending_ = {};
  if (w.flag_only) {
    return Status::Ok();
  }
  std::vector<uint8_t> key;
  bool included = false;
  TAVIX_RETURN_IF_ERROR(CurrentKey(&key, &included));
  // An appended record has no old entry. For any other write, the old key is known only when
  // BeforeChange ran for this same record.
  bool known_old = !w.appended && old.recno == w.recno;
  // Nothing is written when both the key and its inclusion are unchanged.
  if (known_old && old.included == included && old.key == key) {
    return Status::Ok();
  }
  NtxScope scope(*file_, NtxScope::Kind::kWrite);
  TAVIX_RETURN_IF_ERROR(scope.Begin());
  NtxTree tree(*file_);
  bool done = false;
  if (known_old && old.included) {
    TAVIX_RETURN_IF_ERROR(tree.Remove(old.key, w.recno, &done));
  } else if (!w.appended && !known_old) {
    TAVIX_RETURN_IF_ERROR(RemoveByRecno(w.recno));
  }
  if (included) {
    TAVIX_RETURN_IF_ERROR(tree.Insert(key, w.recno, file_->header().unique, &done));
  }
  TAVIX_RETURN_IF_ERROR(scope.Commit());
  // Generation 0 matches no file generation, so the remembered path is searched again on the next
  // use.
  pos_ = {.recno = w.recno, .key = std::move(key), .path = {}, .generation = 0, .walk = {}};
  return Status::Ok();
}

// Without the old key the entry of `recno` can only be found by walking the whole index.
Status NtxIndex::RemoveByRecno(uint32_t recno) {
  // Walks from the first key in order until it meets `recno`, then removes that entry by its key.
  // When no entry has that record number, nothing changes and Ok is returned.
  NtxTree tree(*file_);
  NtxWalkGuard walk;
  walk.Start({}, /*forward=*/true, 0);
  tree.set_guard(&walk);
  NtxPath path;
  TAVIX_RETURN_IF_ERROR(tree.First(&path));
  while (!path.empty()) {
    TAVIX_ASSIGN_OR_RETURN(uint32_t r, tree.RecnoAt(path));
    if (r == recno) {
      std::vector<uint8_t> key;
      TAVIX_RETURN_IF_ERROR(tree.KeyAt(path, &key));
      bool removed = false;
      // The walk guard is taken off before the removal, which changes pages.
      tree.set_guard(nullptr);
      return tree.Remove(key, recno, &removed);
    }
    TAVIX_RETURN_IF_ERROR(tree.Next(&path));
  }
  return Status::Ok();
}

}  // namespace tavix::rt::rdd
