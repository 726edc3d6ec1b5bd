// The NTX header reader: one read of the first page through the file seam, decoded by a pure
// function.
#include "app/ntx_header.h"

#include <array>
#include <memory>

#include "lib/win/alert.h"
#include "rt/os/file.h"
#include "rt/rdd/ntx_format.h"

namespace tavix::app {

namespace base = rt::base;
namespace os = rt::os;
using base::Value;
namespace L = rt::rdd::ntx;

namespace {

uint16_t U16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

int32_t S32(std::span<const uint8_t> b, size_t at) {
  const uint32_t u = static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
                     (static_cast<uint32_t>(b[at + 2]) << 16) |
                     (static_cast<uint32_t>(b[at + 3]) << 24);
  return static_cast<int32_t>(u);
}

Value Num(const std::optional<int64_t>& n) { return n ? Value::Int(*n) : Value(); }

}  // namespace

NtxHeaderInfo ParseNtxHeader(std::span<const uint8_t> page) {
  NtxHeaderInfo h;
  if (page.size() != L::kPageSize) {
    return h;
  }
  h.signature = U16(page, L::kSignatureOffset);
  h.version = U16(page, L::kVersionOffset);
  h.root = S32(page, L::kRootOffset);
  h.next_free = S32(page, L::kNextFreeOffset);
  h.item_size = U16(page, L::kItemSizeOffset);
  h.key_size = U16(page, L::kKeySizeOffset);
  h.decimals = U16(page, L::kDecimalsOffset);
  h.max_items = U16(page, L::kMaxItemsOffset);
  h.key_expr =
      std::string(reinterpret_cast<const char*>(page.data()) + L::kKeyExprOffset, L::kExprSize);
  h.unique = U16(page, L::kUniqueOffset) != 0;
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
