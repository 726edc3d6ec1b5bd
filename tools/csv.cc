/*
 * Writes and reads CSV records. AppendCsvRow quotes only the fields that need it. CsvReader walks
 * a 64 KiB buffer that Get and Peek refill on demand, so a record, a quoted field or a CR LF may
 * span buffer boundaries. ParseCsv runs the reader over an in-memory copy of a text.
 */
#include "tools/csv.h"

#include <sstream>
#include <utility>

namespace tavix::tools {

void AppendCsvRow(const CsvRow& row, std::string& out) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    const std::string& f = row[i];
    // A field with no comma, quote, CR or LF goes out bare; any other field is quoted with each
    // quote doubled, so a"b becomes "a""b".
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

bool CsvReader::Fill() {
  // A short read leaves the stream failed, so this stops further reads; the final partial chunk
  // still counts because gcount is read first.
  if (!in_) {
    return false;
  }
  in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
  at_ = 0;
  end_ = static_cast<size_t>(in_.gcount());
  return end_ > 0;
}

bool CsvReader::Next(CsvRow* row, std::string* error) {
  row->clear();
  error->clear();
  std::string field;
  for (;;) {
    if (at_ == end_ && !Fill()) {
      // At the end, a pending field or row becomes a final record: "a," with nothing after it
      // gives ["a", ""].
      if (field.empty() && row->empty()) {
        return false;
      }
      row->push_back(std::move(field));
      return true;
    }
    // Only a quote that opens a field starts quoted text; a quote met later in an unquoted field
    // is kept as an ordinary byte.
    if (buf_[at_] == '"' && field.empty()) {
      ++at_;
      const size_t start_line = line_;
      for (;;) {
        int q = Get();
        if (q < 0) {
          *error = "line " + std::to_string(start_line) + ": a quoted field never ends";
          return false;
        }
        if (q == '"') {
          if (Peek() == '"') {
            Get();
            field += '"';
            continue;
          }
          break;
        }
        line_ += q == '\n' ? 1 : 0;
        field += static_cast<char>(q);
      }
      int after = Peek();
      if (after >= 0 && after != ',' && after != '\r' && after != '\n') {
        *error = "line " + std::to_string(line_) + ": text after a closing quote";
        return false;
      }
      continue;
    }
    // The unquoted bytes up to the next separator, at once.
    size_t run = at_;
    while (run < end_ && buf_[run] != ',' && buf_[run] != '\r' && buf_[run] != '\n') {
      ++run;
    }
    field.append(buf_.data() + at_, run - at_);
    at_ = run;
    // The buffer ran out mid-field: refill it and keep appending to the same field.
    if (at_ == end_) {
      continue;
    }
    const char c = buf_[at_++];
    row->push_back(std::move(field));
    field.clear();
    if (c != ',') {
      if (c == '\r' && Peek() == '\n') {
        Get();
      }
      ++line_;
      return true;
    }
  }
}

bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error) {
  rows->clear();
  std::istringstream in{std::string(text)};
  CsvReader reader(in);
  CsvRow row;
  while (reader.Next(&row, error)) {
    rows->push_back(std::move(row));
  }
  // Next clears *error on each call and leaves it empty at a clean end, so an empty error means
  // every record was read.
  return error->empty();
}

}  // namespace tavix::tools
