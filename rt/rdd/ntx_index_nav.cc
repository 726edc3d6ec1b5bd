// Walking and seeking in an NTX order: each step runs in one read scope, and the position
// of the last step is kept so that the next one starts from it while nobody changed the file.
#include "rt/rdd/ntx_index.h"

#include <optional>
#include <utility>

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

Result<uint32_t> NtxIndex::Settle(NtxPath path) {
  pos_.path = std::move(path);
  pos_.walk.Reset();
  return SettleKept();
}

// The kept path is where the walk stands now: its record number and key are taken from it.
Result<uint32_t> NtxIndex::SettleKept() {
  if (pos_.path.empty()) {
    pos_ = {};
    return uint32_t{0};
  }
  NtxTree tree(*file_);
  Result<uint32_t> r = tree.RecnoAt(pos_.path);
  Status s = r.ok() ? tree.KeyAt(pos_.path, &pos_.key) : r.status();
  if (!s.ok()) {
    pos_ = {};
    return s;
  }
  pos_.recno = *r;
  pos_.generation = file_->generation();
  return *r;
}

Result<uint32_t> NtxIndex::First() {
  NtxScope scope(*file_, NtxScope::Kind::kRead);
  TAVIX_RETURN_IF_ERROR(scope.Begin());
  NtxPath path;
  TAVIX_RETURN_IF_ERROR(NtxTree(*file_).First(&path));
  return Settle(std::move(path));
}

Result<uint32_t> NtxIndex::Last() {
  NtxScope scope(*file_, NtxScope::Kind::kRead);
  TAVIX_RETURN_IF_ERROR(scope.Begin());
  NtxPath path;
  TAVIX_RETURN_IF_ERROR(NtxTree(*file_).Last(&path));
  return Settle(std::move(path));
}

Result<uint32_t> NtxIndex::Next(uint32_t recno) { return Step(recno, true); }

Result<uint32_t> NtxIndex::Prev(uint32_t recno) { return Step(recno, false); }

// The usual step: the next or previous key on the leaf page the kept path ends on, when
// that page is the one last looked at (still cached and checked). Nothing when the step
// leaves the page.
std::optional<uint32_t> NtxIndex::StepInLeaf(bool forward) {
  if (pos_.path.empty()) {
    return std::nullopt;
  }
  NtxPathStep& at = pos_.path.back();
  NtxPageBytes* bytes = file_->LastPage(at.page);
  if (bytes == nullptr) {
    return std::nullopt;
  }
  const NtxPage page(std::span<uint8_t, ntx::kPageSize>(*bytes), file_->layout());
  if (!page.leaf()) {
    return std::nullopt;
  }
  if (forward ? at.index + 1 >= page.count() : at.index == 0) {
    return std::nullopt;
  }
  at.index = static_cast<uint16_t>(forward ? at.index + 1 : at.index - 1);
  std::span<const uint8_t> key = page.key(at.index);
  pos_.key.assign(key.begin(), key.end());
  pos_.recno = page.recno(at.index);
  return pos_.recno;
}

// One key forward or back from `recno`, the table's current record: from the kept position
// when it is still good, else from the record's key found again.
Result<uint32_t> NtxIndex::Step(uint32_t recno, bool forward) {
  NtxTree tree(*file_);
  NtxPath path;
  {
    NtxScope scope(*file_, NtxScope::Kind::kRead);
    TAVIX_RETURN_IF_ERROR(scope.Begin());
    if (pos_.recno != 0 && pos_.recno == recno) {
      if (pos_.generation == file_->generation()) {
        if (std::optional<uint32_t> r = StepInLeaf(forward)) {
          return *r;
        }
        // The kept path moves in place (no copy, no allocation); the steps of one walk
        // share a guard against pages reached twice.
        if (!pos_.walk.Active(forward, pos_.generation)) {
          pos_.walk.Start(pos_.path, forward, pos_.generation);
        }
        tree.set_guard(&pos_.walk);
        Status s = forward ? tree.Next(&pos_.path) : tree.Prev(&pos_.path);
        tree.set_guard(nullptr);
        if (!s.ok()) {
          pos_ = {};
          return s;
        }
        return SettleKept();
      }
      TAVIX_RETURN_IF_ERROR(tree.Find(pos_.key, recno, &path));
    }
    if (!path.empty()) {
      TAVIX_RETURN_IF_ERROR(forward ? tree.Next(&path) : tree.Prev(&path));
      return Settle(std::move(path));
    }
  }
  // The record's own key, evaluated outside any lock (the evaluation may raise errors).
  std::vector<uint8_t> key;
  bool included = false;
  TAVIX_RETURN_IF_ERROR(CurrentKey(&key, &included));
  NtxScope scope(*file_, NtxScope::Kind::kRead);
  TAVIX_RETURN_IF_ERROR(scope.Begin());
  TAVIX_RETURN_IF_ERROR(tree.Find(key, recno, &path));
  if (!path.empty()) {
    TAVIX_RETURN_IF_ERROR(forward ? tree.Next(&path) : tree.Prev(&path));
    return Settle(std::move(path));
  }
  // A record the index does not hold: the keys above / below its key.
  if (forward) {
    TAVIX_RETURN_IF_ERROR(tree.Seek(key, /*after=*/true, &path));
  } else {
    TAVIX_RETURN_IF_ERROR(tree.Seek(key, /*after=*/false, &path));
    TAVIX_RETURN_IF_ERROR(path.empty() ? tree.Last(&path) : tree.Prev(&path));
  }
  return Settle(std::move(path));
}

Result<SeekHit> NtxIndex::Seek(const base::Value& key, bool last) {
  std::string search;
  if (!EncodeSeekKey(spec_, key, &search)) {
    return Status::Error(ErrorKind::kInvalidArgument,
                         std::string("a seek value of type ") + key.TypeLetter() +
                             " in an index of " + std::string(1, static_cast<char>(spec_.type)) +
                             " keys",
                         file_->name());
  }
  last_search_ = search;
  std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(search.data()), search.size());
  NtxScope scope(*file_, NtxScope::Kind::kRead);
  TAVIX_RETURN_IF_ERROR(scope.Begin());
  NtxTree tree(*file_);
  NtxPath path;
  std::vector<uint8_t> at;
  bool found = false;
  if (!last) {
    TAVIX_RETURN_IF_ERROR(tree.Seek(s, false, &path));
    if (!path.empty()) {
      TAVIX_RETURN_IF_ERROR(tree.KeyAt(path, &at));
      found = tree.Compare(at, s) == 0;
    }
  } else {
    // The last match is just before the first key above the value.
    TAVIX_RETURN_IF_ERROR(tree.Seek(s, true, &path));
    NtxPath before = path;
    TAVIX_RETURN_IF_ERROR(before.empty() ? tree.Last(&before) : tree.Prev(&before));
    if (!before.empty()) {
      TAVIX_RETURN_IF_ERROR(tree.KeyAt(before, &at));
      if (tree.Compare(at, s) == 0) {
        found = true;
        path = std::move(before);
      }
    }
  }
  TAVIX_ASSIGN_OR_RETURN(uint32_t recno, Settle(std::move(path)));
  return SeekHit{recno, found};
}

Result<bool> NtxIndex::MatchesSeek(uint32_t recno) {
  std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(last_search_.data()),
                             last_search_.size());
  NtxTree tree(*file_);
  if (pos_.recno != 0 && pos_.recno == recno) {
    return tree.Compare(pos_.key, s) == 0;
  }
  std::vector<uint8_t> key;
  bool included = false;
  TAVIX_RETURN_IF_ERROR(CurrentKey(&key, &included));
  return included && tree.Compare(key, s) == 0;
}

}  // namespace tavix::rt::rdd
