// The NTX header reader: one read of the first page through the file seam, decoded by a pure
// function.
#include "app/ntx_header.h"

#include <array>
#include <memory>

#include "lib/win/alert.h"
#include "rt/os/file.h"
#include "rt/rdd/bytes.h"
#include "rt/rdd/ntx_format.h"
#include "rt/rdd/ntx_page.h"

namespace tavix::app {

namespace base = rt::base;
namespace os = rt::os;
using base::Value;
namespace L = rt::rdd::ntx;

using rt::rdd::LoadU16;

namespace {

Value Num(const std::optional<int64_t>& n) { return n ? Value::Int(*n) : Value(); }

}  // namespace

NtxHeaderInfo ParseNtxHeader(std::span<const uint8_t> page) {
  NtxHeaderInfo h;
  if (page.size() != L::kPageSize) {
    return h;
  }
  const rt::rdd::NtxHeader fields = rt::rdd::ReadNtxHeaderFields(page);
  h.signature = fields.signature;
  h.version = fields.version;
  h.root = static_cast<int32_t>(fields.root);  // listed signed, as the listing shows them
  h.next_free = static_cast<int32_t>(fields.next_free);
  h.item_size = fields.item_size;
  h.key_size = fields.key_size;
  h.decimals = fields.decimals;
  h.max_items = fields.max_items;
  h.key_expr =
      std::string(reinterpret_cast<const char*>(page.data()) + L::kKeyExprOffset, L::kExprSize);
  // The unique flag is the byte at 278 and the driver writes 0 after it; this listing reads
  // the two bytes together, so a stray byte at 279 shows as "On" where the engine, which reads
  // the one byte, keeps the index non-unique.
  h.unique = LoadU16(page, L::kUniqueOffset) != 0;
  return h;
}

Value NtxHeaderSlot(const NtxHeaderInfo& info, int slot) {
  switch (slot) {
    case 1:
      return Num(info.signature);
    case 2:
      return Num(info.version);
    case 3:
      return Num(info.root);
    case 4:
      return Num(info.next_free);
    case 5:
      return Num(info.item_size);
    case 6:
      return Num(info.key_size);
    case 7:
      return Num(info.decimals);
    case 8:
      return Num(info.max_items);
    case 9:
      return info.key_expr ? Value(*info.key_expr) : Value();
    case 10:
      return info.unique ? Value(*info.unique) : Value();
    default:
      return Value();
  }
}

NtxHeaderInfo INFONTX(std::string_view file) {
  auto opened = os::DefaultFileSystem().Open(
      file, {.access = os::Access::kReadOnly, .share = os::Share::kShared});
  if (!opened.ok()) {
    lib::win::ALERT("infontx(): no open file");
    return {};
  }
  std::array<uint8_t, L::kPageSize> page{};
  auto got = (*opened)->ReadAt(0, std::as_writable_bytes(std::span(page)));
  if (!got.ok() || *got != page.size()) {
    return {};
  }
  return ParseNtxHeader(page);
}

Value INFONTX(std::string_view file, int slot) { return NtxHeaderSlot(INFONTX(file), slot); }

}  // namespace tavix::app
