#include "tools/csv.h"

namespace tavix::tools {

void AppendCsvRow(const CsvRow& row, std::string& out) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    const std::string& f = row[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') {
        out += '"';
      }
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
}

bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error) {
  rows->clear();
  CsvRow row;
  std::string field;
  size_t line = 1;
  size_t i = 0;
  auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '"' && field.empty()) {
      size_t start_line = line;
      ++i;
      for (;;) {
        if (i >= text.size()) {
          *error = "line " + std::to_string(start_line) + ": a quoted field never ends";
          return false;
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        line += text[i] == '\n' ? 1 : 0;
        field += text[i++];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') {
        *error = "line " + std::to_string(line) + ": text after a closing quote";
        return false;
      }
      continue;
    }
    if (c == ',') {
      end_field();
      ++i;
    } else if (c == '\r' || c == '\n') {
      end_field();
      rows->push_back(std::move(row));
      row.clear();
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      ++line;
    } else {
      field += c;
      ++i;
    }
  }
  if (!field.empty() || !row.empty()) {
    end_field();
    rows->push_back(std::move(row));
  }
  return true;
}

}  // namespace tavix::tools
