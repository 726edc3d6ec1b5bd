// CSV as RFC 4180 has it: fields separated by commas, records by CR LF (a lone LF is accepted
// on input), a field in double quotes when it holds a comma, a quote, CR or LF, with its
// quotes doubled.
#ifndef TAVIX_TOOLS_CSV_H_
#define TAVIX_TOOLS_CSV_H_

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace tavix::tools {

using CsvRow = std::vector<std::string>;

// Appends one record (with its CR LF) to `out`.
void AppendCsvRow(const CsvRow& row, std::string& out);

// Records read one at a time from a stream, holding only the record in hand and a buffer of
// the stream: any size of file in little memory. A final record without line end counts; an
// empty text has no records.
class CsvReader {
 public:
  explicit CsvReader(std::istream& in) : in_(in), buf_(kBufferBytes) {}

  // The next record into *row: true; false at the end (*error empty) or for a quote that
  // never closes or text right after a closing quote (*error names the line). A read error
  // of the stream counts as its end.
  bool Next(CsvRow* row, std::string* error);

 private:
  static constexpr size_t kBufferBytes = size_t{1} << 16;
  // The next byte, or -1 at the end.
  int Get() { return at_ < end_ || Fill() ? static_cast<unsigned char>(buf_[at_++]) : -1; }
  int Peek() { return at_ < end_ || Fill() ? static_cast<unsigned char>(buf_[at_]) : -1; }
  bool Fill();

  std::istream& in_;
  std::vector<char> buf_;
  size_t at_ = 0;
  size_t end_ = 0;
  size_t line_ = 1;
};

// Splits `text` into records as CsvReader reads them; false, with *error, as Next says.
bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_CSV_H_
