// Fuzz target: arbitrary bytes as the start of a table file. The header decoder must accept or
// refuse them without reading outside the input, and every field of every whole record after
// an accepted header must decode.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rt/base/value.h"
#include "rt/rdd/dbf_header.h"
#include "rt/rdd/dbf_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavix::rt;
  std::span<const uint8_t> bytes(data, size);
  auto h = rdd::DecodeDbfHeader(bytes, "F.DBF", 1930);
  if (!h.ok()) {
    return 0;
  }
  base::Value v;
  for (size_t at = h->header_length; at + h->record_length <= size; at += h->record_length) {
    for (const rdd::DbfField& f : h->fields) {
      std::span<const uint8_t> field = bytes.subspan(at + f.offset, f.length);
      if (f.type == 'M') {
        (void)rdd::DecodeMemoPointer(field, "F.DBF", at + f.offset);
      } else {
        rdd::DecodeField(f, field, v);
      }
    }
  }
  return 0;
}
