// Test helpers for the table engine: the reference files under testdata/, and small tables
// built in an in-memory file system.
#ifndef TAVIX_RT_RDD_RDD_TESTUTIL_H_
#define TAVIX_RT_RDD_RDD_TESTUTIL_H_

#include <string>
#include <string_view>
#include <vector>

#include "rt/os/memory_fs.h"
#include "rt/rdd/dbf_header.h"

namespace tavix::rt::rdd::testing {

// The path of a reference file (testdata/reference/<name>) and its whole content ("" when
// it cannot be read).
std::string ReferencePath(std::string_view name);
std::string ReadReference(std::string_view name);

// Hex text of bytes ("03 7C 0F"), for readable failure messages.
std::string Hex(std::string_view bytes);

// Puts a reference file into `fs` under `as` (default: the same name).
void PutReference(os::MemoryFileSystem& fs, std::string_view name, std::string_view as = {});

// The field list NAME C(10), AMOUNT N(8,2) used by several tests.
std::vector<FieldSpec> NameAmountFields();

}  // namespace tavix::rt::rdd::testing

#endif  // TAVIX_RT_RDD_RDD_TESTUTIL_H_
