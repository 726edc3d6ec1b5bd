/*
 * Three directory subcommands. stru writes FILE.DBF and FILE.PRG from the tables of a directory,
 * compare prints how the tables differ from what the dictionary records, and align brings the
 * tables in line with it. Each parses one directory argument with ParseDirectory, then holds an
 * InDirectory for the rest of its run, so table and dictionary names resolve in that directory
 * under fixed settings. Usage, open and dictionary failures give exit 2. A difference, or a table
 * that could not be aligned, gives exit 1; in compare, exit 2 wins when both happen.
 */
#include "tools/dict_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rt/base/codepage.h"
#include "rt/base/settings.h"
#include "rt/base/text.h"
#include "rt/dict/alignment.h"
#include "rt/dict/structure_compare.h"
#include "rt/dict/structure_dictionary.h"
#include "rt/dict/table_shape.h"
#include "rt/os/clock.h"
#include "rt/os/dir.h"
#include "rt/os/env.h"
#include "rt/os/fileops.h"
#include "rt/os/system.h"
#include "rt/rdd/db_functions.h"
#include "rt/rdd/work_area.h"
#include "tools/command_line.h"
#include "tools/runtime_guard.h"

namespace tavix::tools {

namespace base = rt::base;
namespace dict = rt::dict;
namespace os = rt::os;
namespace rdd = rt::rdd;

namespace {

// For its lifetime the process works in the directory given (the names of the dictionary
// are names of that directory), with the settings the program starts with.
class InDirectory {
 public:
  InDirectory(const char* cmd, const std::string& dir, std::ostream& err)
      : fs_(os::DefaultFileSystem()), previous_(fs_.CurrentDirectory()) {
    if (!os::IsDirectory(dir, fs_)) {
      err << "tavix-db " << cmd << ": " << dir << " is not a directory\n";
      return;
    }
    const base::Status s = os::SetProcessDirectory(fs_.HostPath(dir));
    if (!s.ok()) {
      err << "tavix-db " << cmd << ": " << s.ToString() << "\n";
      return;
    }
    // Settings change only once the directory is entered, and the destructor restores them and the
    // old directory only in that case; on a failure nothing has changed, so nothing is undone.
    entered_ = true;
    // SetDateFormat and the exchange return the old values, which the destructor puts back.
    date_format_ = base::settings().SetDateFormat("dd-mm-yyyy");
    deleted_ = std::exchange(base::settings().deleted, false);
  }
  ~InDirectory() {
    if (entered_) {
      (void)os::SetProcessDirectory(previous_);
      base::settings().SetDateFormat(date_format_);
      base::settings().deleted = deleted_;
    }
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

  bool entered() const { return entered_; }
  os::FileSystem& fs() { return fs_; }

 private:
  // Declared before previous_, so it is bound before the constructor calls CurrentDirectory on it
  // to fill previous_.
  os::FileSystem& fs_;
  std::string previous_;
  bool entered_ = false;
  std::string date_format_;
  bool deleted_ = false;
};

// The one directory argument (and align's --dry-run): nullopt to go on, else the exit code.
std::optional<int> ParseDirectory(const char* name, const Args& args, std::string* dir,
                                  bool* dry_run, std::ostream& out, std::ostream& err) {
  CLI::App app{"", name};
  app.add_option("DIR", *dir, "the directory of the tables and of FILE.DBF")->required();
  // --dry-run is declared only when a place for it is given, which align alone does.
  if (dry_run != nullptr) {
    app.add_flag("--dry-run", *dry_run, "change nothing; say what would be done");
  }
  return ParseCommand(app, args, out, err);
}

std::string Text(std::string_view cp437) {
  // Dictionary and table text is CP437; under a UTF-8 locale it is converted, otherwise its bytes
  // are written as they are.
  return os::LocaleIsUtf8() ? base::ToUtf8(cp437, base::Cp437()) : std::string(cp437);
}

// Prints the progress problems; the lines themselves are for the window.
class PrintingObserver : public dict::AlignmentObserver {
 public:
  explicit PrintingObserver(std::ostream& err) : err_(err) {}
  void Problem(std::string_view text) override { err_ << "tavix-db align: " << Text(text) << "\n"; }

 private:
  std::ostream& err_;
};

}  // namespace

int StructureCommand(const Args& args, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (const std::optional<int> end = ParseDirectory("stru", args, &dir, nullptr, out, err)) {
    return *end;
  }
  InDirectory in("stru", dir, err);
  if (!in.entered()) {
    return kExitUsage;
  }
  return Guarded("stru", err, [&] {
    auto names = dict::TablesTaken(in.fs());
    // A directory with no tables, or whose list cannot be taken, is a usage error before any
    // dictionary file is begun.
    if (!names.ok() || names->empty()) {
      err << "tavix-db stru: no table in " << dir << "\n";
      return kExitUsage;
    }
    auto files = dict::DictionaryFiles::Begin(in.fs());
    if (!files.ok()) {
      err << "tavix-db stru: " << files.status().ToString() << "\n";
      return kExitUsage;
    }
    if ((*files)->found() == dict::DictionaryFiles::Found::kOtherStructure) {
      err << "tavix-db stru: FILE.DBF exists with another structure; nothing written\n";
      return kExitUsage;
    }
    std::vector<dict::TableShape> tables;
    // Every table is opened, described and closed before Commit, so a table that cannot be opened
    // returns before Commit is reached.
    for (const std::string& name : *names) {
      if (!rdd::DBUSEAREA(true, "", name, rdd::AliasFromFileName(name), true, true)) {
        err << "tavix-db stru: " << name << " cannot be opened; nothing written\n";
        return kExitUsage;
      }
      tables.push_back(dict::DescribeCurrentTable(name));
      rdd::DBCLOSEAREA();
    }
    const base::Status s = (*files)->Commit(tables, os::Now());
    if (!s.ok()) {
      err << "tavix-db stru: " << s.ToString() << "\n";
      return kExitUsage;
    }
    // Fields are summed only for the closing line: two tables of 3 and 4 fields print "2 tables, 7
    // fields".
    size_t fields = 0;
    for (const dict::TableShape& t : tables) {
      fields += t.fields.size();
    }
    out << "FILE.DBF and FILE.PRG: " << tables.size() << " tables, " << fields << " fields\n";
    return kExitOk;
  });
}

int CompareCommand(const Args& args, std::ostream& out, std::ostream& err) {
  std::string dir;
  if (const std::optional<int> end = ParseDirectory("compare", args, &dir, nullptr, out, err)) {
    return *end;
  }
  InDirectory in("compare", dir, err);
  if (!in.entered()) {
    return kExitUsage;
  }
  auto groups = dict::DictionaryGroups(in.fs());
  if (!groups.ok()) {
    err << "tavix-db compare: " << groups.status().ToString() << "\n";
    return kExitUsage;
  }
  int code = kExitOk;
  for (const dict::DictionaryGroup& g : *groups) {
    // A group with a blank table name, or one whose table cannot be read, is compared against an
    // empty Structure; after a read failure, its difference lines still print.
    const std::string name = base::TRIM(g.dbf_name);
    dict::Structure current;
    if (!name.empty()) {
      auto c = dict::LEGGIDBF(in.fs(), name);
      if (c.ok()) {
        current = std::move(*c);
      } else {
        err << "tavix-db compare: " << c.status().ToString() << "\n";
        code = kExitUsage;
      }
    }
    const std::vector<std::string> lines = dict::DifferenceLines(g.dbf_name, current, g.recorded);
    for (const std::string& line : lines) {
      out << Text(line) << "\n";
    }
    // Damage is set only while the code is still 0, so a usage error in one group stays exit 2
    // even if later groups differ.
    if (!lines.empty() && code == kExitOk) {
      code = kExitDamage;
    }
  }
  return code;
}

int AlignCommand(const Args& args, std::ostream& out, std::ostream& err) {
  std::string dir;
  bool dry_run = false;
  if (const std::optional<int> end = ParseDirectory("align", args, &dir, &dry_run, out, err)) {
    return *end;
  }
  InDirectory in("align", dir, err);
  if (!in.entered()) {
    return kExitUsage;
  }
  return Guarded("align", err, [&] {
    PrintingObserver observer(err);
    const dict::AlignmentRun run = dict::AlignDirectory(in.fs(), observer, {.dry_run = dry_run});
    if (!run.dictionary.ok()) {
      err << "tavix-db align: " << run.dictionary.ToString() << "\n";
      return kExitUsage;
    }
    // The "would be " prefix goes only on the created and rebuilt outcomes; untouched and
    // not-aligned lines, and the index lines, read the same in a dry run.
    const std::string would = dry_run ? "would be " : "";
    int code = kExitOk;
    for (const dict::TableAlignment& t : run.tables) {
      out << Text(t.file) << ": ";
      switch (t.outcome) {
        case dict::TableAlignment::Outcome::kUntouched:
          out << "untouched";
          break;
        case dict::TableAlignment::Outcome::kCreated:
          out << would << "created";
          break;
        case dict::TableAlignment::Outcome::kRebuilt:
          out << would << "rebuilt with " << t.added << " records, " << t.skipped
              << " deleted skipped";
          break;
        case dict::TableAlignment::Outcome::kNotAligned:
          out << "not aligned: " << Text(t.problem);
          // A table that could not be aligned makes the exit 1, but the loop goes on reporting the
          // other tables.
          code = kExitDamage;
          break;
      }
      out << "\n";
      for (const std::string& name : t.indexes_rebuilt) {
        out << Text(t.file) << ": index " << Text(name) << " rebuilt\n";
      }
      for (const std::string& name : t.indexes_set_aside) {
        out << Text(t.file) << ": index " << Text(name) << " no longer fits, renamed to "
            << Text(dict::BaseName(name)) << ".NBK\n";
      }
    }
    return code;
  });
}

}  // namespace tavix::tools
