// CSV as RFC 4180 has it: fields separated by commas, records by CR LF (a lone LF is accepted
// on input), a field in double quotes when it holds a comma, a quote, CR or LF, with its
// quotes doubled. Pure functions.
#ifndef TAVIX_TOOLS_CSV_H_
#define TAVIX_TOOLS_CSV_H_

#include <string>
#include <string_view>
#include <vector>

namespace tavix::tools {

using CsvRow = std::vector<std::string>;

// Appends one record (with its CR LF) to `out`.
void AppendCsvRow(const CsvRow& row, std::string& out);

// Splits `text` into records. A final record without line end counts; an empty text has no
// records. Returns false, with *error naming the line, for a quote that never closes or text
// right after a closing quote.
bool ParseCsv(std::string_view text, std::vector<CsvRow>* rows, std::string* error);

}  // namespace tavix::tools

#endif  // TAVIX_TOOLS_CSV_H_
