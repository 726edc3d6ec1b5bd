// Walking and seeking in an NTX order: each step runs in one read scope, and the position
// of the last step is kept so that the next one starts from it while nobody changed the file.
#include "rt/rdd/ntx_index.h"

#include <utility>

namespace tavix::rt::rdd {

using base::ErrorKind;
using base::Result;
using base::Status;

Result<uint32_t> NtxIndex::Settle(NtxPath path) {
  if (path.empty()) {
    pos_ = {};
    return uint32_t{0};
  }
  NtxTree tree(*file_);
  Result<uint32_t> r = tree.RecnoAt(path);
  if (!r.ok()) {
    return r.status();
  }
  TAVIX_RETURN_IF_ERROR(tree.KeyAt(path, &pos_.key));
  pos_.recno = *r;
  pos_.path = std::move(path);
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
        path = pos_.path;
      } else {
        TAVIX_RETURN_IF_ERROR(tree.Find(pos_.key, recno, &path));
      }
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
  Result<uint32_t> recno = Settle(std::move(path));
  if (!recno.ok()) {
    return recno.status();
  }
  return SeekHit{*recno, found};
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
