// Helpers of the table subcommands: options, code pages, opening.
#include "rt/os/file.h"
#include "tools/table_commands.h"
#include "tools/table_commands_internal.h"

namespace tavix::tools {

using rt::base::ErrorKind;
using rt::base::Status;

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
  return s.kind() == ErrorKind::kCorrupt || s.kind() == ErrorKind::kIo ? kExitDamage : kExitUsage;
}

bool ParseToolArgs(const Args& args, size_t n, bool allow_shared, ToolArgs* out, bool more) {
  out->page = &rt::base::Cp437();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--codepage" && i + 1 < args.size()) {
      out->page = CodePageByNumber(args[++i]);
      if (out->page == nullptr) {
        out->error = "\nno code page " + args[i] + " on this system";
        return false;
      }
    } else if (args[i] == "--shared" && allow_shared) {
      out->shared = true;
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      out->error = "\nunknown option " + args[i];
      return false;
    } else {
      out->positional.push_back(args[i]);
    }
  }
  return more ? out->positional.size() >= n : out->positional.size() == n;
}

int OpenForTool(const char* cmd, const std::string& name, bool read_only,
                std::unique_ptr<rt::rdd::DbfTable>* out, std::ostream& err, bool shared) {
  auto t = rt::rdd::DbfTable::Open(rt::os::DefaultFileSystem(), name,
                                   {.shared = shared || read_only, .read_only = read_only});
  if (!t.ok()) {
    err << "tavix-db " << cmd << ": " << t.status().ToString() << "\n";
    return OpenFailureCode(t.status());
  }
  *out = std::move(*t);
  return kExitOk;
}

}  // namespace tavix::tools
