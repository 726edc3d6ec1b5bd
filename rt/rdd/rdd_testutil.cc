/*
 * Reads reference files from the source tree into strings and copies them into an in-memory file
 * system, turns bytes into spaced hex for failure messages, and gives tests a shared two-field
 * spec.
 */
#include "rt/rdd/rdd_testutil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tavix::rt::rdd::testing {

std::string ReferencePath(std::string_view name) {
  return std::string(TAVIX_SOURCE_DIR) + "/testdata/reference/" + std::string(name);
}

std::string ReadReference(std::string_view name) {
  std::ifstream in(ReferencePath(name), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) {
      out += ' ';
    }
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

void PutReference(os::MemoryFileSystem& fs, std::string_view name, std::string_view as) {
  std::string bytes = ReadReference(name);
  // An ASSERT in a void helper returns only from this helper, so a caller that must stop has to
  // check for a fatal failure itself.
  ASSERT_FALSE(bytes.empty()) << "missing reference file " << ReferencePath(name);
  ASSERT_TRUE(fs.PutFile(as.empty() ? name : as, bytes).ok());
}

std::vector<FieldSpec> NameAmountFields() { return {{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 8, 2}}; }

}  // namespace tavix::rt::rdd::testing
