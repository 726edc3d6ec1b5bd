#include "tools/command_line.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavix::tools {

namespace {

// CLI11's help, led by the subcommand's own usage line, which says more than a generated one
// can (where an option belongs, what may repeat), and its summary.
class CommandFormatter : public CLI::Formatter {
 public:
  explicit CommandFormatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_description(const CLI::App* /*app*/) const override { return ""; }
  std::string make_usage(const CLI::App* app, std::string /*name*/) const override {
    return usage_ + "\n" + app->get_description() + "\n";
  }

 private:
  std::string usage_;
};

std::string UsageLine(const CLI::App& app) {
  const Command* c = FindCommand(app.get_name());
  return "usage: tavix-db " + std::string(c != nullptr ? c->synopsis : app.get_name());
}

}  // namespace

std::optional<int> ParseCommand(CLI::App& app, const Args& args, std::ostream& out,
                                std::ostream& err) {
  if (const Command* c = FindCommand(app.get_name())) {
    app.description(std::string(c->summary));
  }
  app.formatter(std::make_shared<CommandFormatter>(UsageLine(app)));
  app.set_help_flag("-h,--help", "print this help and exit");
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them backwards
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what(), err);
  }
  return std::nullopt;
}

int UsageError(const CLI::App& app, std::string_view why, std::ostream& err) {
  err << "tavix-db " << app.get_name() << ": " << why << "\n" << UsageLine(app) << "\n";
  return kExitUsage;
}

}  // namespace tavix::tools
