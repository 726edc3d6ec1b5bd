// Fuzz target: arbitrary bytes as a .MEM file. Decoding must keep to the input; what it
// decodes, written back and decoded again, must give the same file (the codec reaches a fixed
// point after one round), and restoring it must set the variables without trouble.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rt/expr/mem_file.h"
#include "rt/expr/memvar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavix::rt::expr;
  const DecodedMem first = DecodeMem(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first.complete && first.stop_offset > size) {
    std::abort();
  }
  const std::string once = EncodeMem(first.entries);
  const DecodedMem second = DecodeMem(once);
  if (!second.complete || EncodeMem(second.entries) != once) {
    std::abort();
  }
  RestoreMemvars(first.entries);
  MemvarClearAll();
  return 0;
}
