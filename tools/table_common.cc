// Helpers of the table subcommands: options, code pages, opening.
#include "rt/os/file.h"
#include "tools/table_commands.h"
#include "tools/table_commands_internal.h"

namespace tavix::tools {

using rt::base::ErrorKind;
using rt::base::Status;

// Prefixes the number with "cp" and matches it against each listed page's table_id, skipping UTF-8
// pages; "850" looks for "cp850". 437 returns the built-in page without a search. Null when
// nothing matches.
const rt::base::CodePage* CodePageByNumber(std::string_view n) {
  std::string table = "cp" + std::string(n);
  if (table == "cp437") {
    return &rt::base::Cp437();
  }
  for (const std::string& id : rt::base::CodePageList()) {
    const rt::base::CodePage* page = rt::base::FindCodePage(id);
    if (page != nullptr && page->table_id == table && !page->utf8) {
      return page;
    }
  }
  return nullptr;
}

int OpenFailureCode(const Status& s) {
  // Corrupt or I/O failures mean damaged files (kExitDamage); every other kind, such as a missing
  // table, is a usage error.
  return s.kind() == ErrorKind::kCorrupt || s.kind() == ErrorKind::kIo ? kExitDamage : kExitUsage;
}

void AddCodePageOption(CLI::App& app, const rt::base::CodePage** page) {
  *page = &rt::base::Cp437();
  app.add_option("--codepage", "the code page of the table's texts (default 437)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& n) {
            // The check runs at parse time, so a number that names no page is a usage error before
            // the `each` callback stores the lookup.
            return CodePageByNumber(n) != nullptr ? "" : "no code page " + n + " on this system";
          },
          ""))
      ->each([page](const std::string& n) { *page = CodePageByNumber(n); });
}

int OpenForTool(const char* cmd, const std::string& name, bool read_only,
                std::unique_ptr<rt::rdd::DbfTable>* out, std::ostream& err, bool shared) {
  // A read-only open is always shared, whatever `shared` says.
  auto t = rt::rdd::DbfTable::Open(rt::os::DefaultFileSystem(), name,
                                   {.shared = shared || read_only, .read_only = read_only});
  if (!t.ok()) {
    err << "tavix-db " << cmd << ": " << t.status().ToString() << "\n";
    // On failure *out is left as it was and the status is printed with the command's name.
    return OpenFailureCode(t.status());
  }
  *out = std::move(*t);
  return kExitOk;
}

}  // namespace tavix::tools
