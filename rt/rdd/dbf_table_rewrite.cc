// Whole-table rewrites: pack, zap and loads into an empty table write the table anew under
// temporary names, the orders build their files anew from the new records, and every new
// file replaces its old one together with the others (rt/os/file_rewrite.h). Until then the
// old files are untouched; a kill leaves them, or the new ones, or a journal naming the
// renames still to make.
#include <utility>

#include "rt/os/clock.h"
#include "rt/rdd/dbf_table.h"

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

std::string RewriteJournalName(std::string_view table_file_name) {
  return std::string(table_file_name) + ".tvxjnl";
}

Status DbfTable::BeginRewrite() { return BeginRewriteOf(/*memo_file=*/true); }

Status DbfTable::BeginRewrite(std::span<const FieldSpec> specs) {
  TAVIX_ASSIGN_OR_RETURN(std::vector<DbfField> fields, MakeFields(specs, name_));
  const os::CivilDate today = os::Today();
  const DbfHeader h = NewHeader(std::move(fields), today.year, today.month, today.day);
  return BeginRewriteOf(/*memo_file=*/true, &h);
}

Status DbfTable::BeginRewriteOf(bool memo_file, const DbfHeader* restructure) {
  if (rewrite_) {
    return Status::Error(ErrorKind::kInvalidArgument, "a rewrite of the table is under way", name_);
  }
  TAVIX_RETURN_IF_ERROR(CheckMaintenance("rewriting the table"));
  auto r = std::make_unique<Rewrite>();
  // The new table starts as the old one's header bytes (descriptors and all) with no records,
  // or as the header of the new structure.
  std::vector<uint8_t> head(header_.header_length);
  if (restructure != nullptr) {
    const std::string bytes = EncodeHeader(*restructure);
    head.assign(bytes.begin(), bytes.end());
  } else {
    TAVIX_ASSIGN_OR_RETURN(size_t n, file_->ReadAt(0, std::as_writable_bytes(std::span(head))));
    if (n != head.size()) {
      return Status::Corrupt(name_, "the header is cut short", n);
    }
  }
  TAVIX_ASSIGN_OR_RETURN(std::unique_ptr<os::FileRewrite> table,
                         os::FileRewrite::Begin(*fs_, file_->path(), file_.get()));
  r->table = std::move(table);
  TAVIX_RETURN_IF_ERROR(r->table->file().WriteAt(0, std::as_bytes(std::span(head))));
  const bool new_memo = restructure != nullptr ? restructure->HasMemoFields() : memo_ != nullptr;
  if (new_memo && memo_file) {
    TAVIX_ASSIGN_OR_RETURN(
        std::unique_ptr<os::FileRewrite> memo,
        memo_ ? os::FileRewrite::Begin(*fs_, memo_->path(), &memo_->file())
              : os::FileRewrite::Begin(*fs_, MemoFileName(file_->path()), nullptr));
    r->memo = std::move(memo);
    TAVIX_RETURN_IF_ERROR(DbtFile::WriteEmptyHeader(r->memo->file()));
  }
  // From here on the table works on the new files.
  r->old_prefix = header_.prefix;
  r->old_count = count_;
  r->old_header_count = header_count_;
  r->old_header_due = header_due_;
  r->orders = std::exchange(orders_, {});
  r->controlling = std::exchange(controlling_, nullptr);
  r->old_file = std::exchange(file_, r->table->TakeFile());
  if (r->memo) {
    r->old_memo = std::exchange(memo_, DbtFile::Adopt(r->memo->TakeFile(), /*shared=*/false));
  } else if (restructure != nullptr) {
    r->old_memo = std::move(memo_);  // left as it is: the new structure has no memo field
  }
  if (restructure != nullptr) {
    r->old_header = std::exchange(header_, *restructure);
    LayOutRecord();
  }
  rewrite_ = std::move(r);
  count_ = 0;
  header_count_ = 0;
  header_due_ = true;
  NewCache();
  ToPhantom();
  bof_ = true;
  return Status::Ok();
}

void DbfTable::EndRewrite(bool committed) {
  std::unique_ptr<Rewrite> r = std::move(rewrite_);
  if (committed) {
    r->old_file.reset();  // nameless now: closing them lets them go
    r->old_memo.reset();
  } else {
    // The new files are closed here and deleted when `r` goes.
    file_ = std::move(r->old_file);
    if (r->old_header) {
      memo_ = std::move(r->old_memo);
      header_ = std::move(*r->old_header);
      LayOutRecord();
    } else if (r->old_memo) {
      memo_ = std::move(r->old_memo);
    }
    header_.prefix = r->old_prefix;
    count_ = r->old_count;
    header_count_ = r->old_header_count;
    header_due_ = r->old_header_due;
    hot_ = appended_ = flag_only_ = false;
    ToPhantom();
  }
  NewCache();
  orders_ = std::move(r->orders);
  controlling_ = r->controlling;
}

void DbfTable::AbandonRewrite() {
  if (rewrite_) {
    EndRewrite(/*committed=*/false);
    (void)GoTop();
  }
}

Status DbfTable::CommitRewrite() {
  if (!rewrite_) {
    return Status::Error(ErrorKind::kInvalidArgument, "no rewrite of the table is under way",
                         name_);
  }
  Status s = Commit();
  if (s.ok()) {
    s = cache_->Flush();
  }
  if (s.ok()) {
    s = WriteHeader(/*with_eof_mark=*/true);
  }
  std::vector<os::FileRewrite*> files;
  if (rewrite_->memo) {
    files.push_back(rewrite_->memo.get());
  }
  files.push_back(rewrite_->table.get());
  const std::vector<Order*> orders = rewrite_->orders;
  // An order that raises an error while it rebuilds leaves through here: everything goes back.
  struct Undo {
    DbfTable* table;
    const std::vector<Order*>& orders;
    bool armed = true;
    ~Undo() {
      if (armed) {
        for (Order* o : orders) {
          (void)o->EndRebuild(false);
        }
        table->EndRewrite(/*committed=*/false);
      }
    }
  } undo{this, orders};
  for (size_t i = 0; i < orders.size() && s.ok(); ++i) {
    Result<os::FileRewrite*> staged = orders[i]->StageRebuild();
    if (!staged.ok()) {
      s = staged.status();
    } else if (*staged != nullptr) {
      files.push_back(*staged);
    }
  }
  if (s.ok()) {
    s = os::FileRewrite::CommitTogether(*fs_, RewriteJournalName(rewrite_->table->target_path()),
                                        files);
  }
  undo.armed = false;
  size_t committed = 0;
  for (const os::FileRewrite* f : files) {
    committed += f->committed() ? 1 : 0;
  }
  if (committed != 0 && committed != files.size()) {
    // Some renames were made, others not: the journal stays for repair, and the table
    // closes rather than go on with a mix of files.
    std::string journal = RewriteJournalName(rewrite_->table->target_path());
    for (Order* o : orders) {
      (void)o->EndRebuild(false);
    }
    rewrite_->orders.clear();
    rewrite_.reset();
    (void)Close();
    return Status::Error(s.kind(),
                         s.message() + "; the files were only partly replaced: " + journal +
                             " names the renames still to make",
                         name_, s.os_code());
  }
  EndRewrite(committed == files.size());
  for (Order* o : orders) {
    Status e = o->EndRebuild(committed == files.size());
    s = s.ok() ? e : s;
  }
  Status top = GoTop();
  return s.ok() ? top : s;
}

}  // namespace tavix::rt::rdd
