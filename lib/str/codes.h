// Code strings: printer control codes kept as text, each character written as its decimal
// code in three digits ("027069" is Esc followed by E); a group of three blanks stands for no
// character. Conversions both ways and the format check.
#ifndef TAVIX_LIB_STR_CODES_H_
#define TAVIX_LIB_STR_CODES_H_

#include <string>
#include <string_view>

namespace tavix::lib::str {

// Each character's code as three decimal digits ("AB" gives "065066").
std::string CHR2ASCII(std::string_view text);

// The characters of a code string: each group of three is read as a number (taken modulo 256);
// groups of three blanks give nothing. A length that is not a multiple of 3 shows the alert
// "Non e' in formato corretto per ascii2chr" and gives "".
std::string ASCII2CHR(std::string_view codes);

// True when `codes` is empty, or its length is a multiple of 3 and every group reads as a number
// from 0 to 255 (three blanks read as 0). A length that is not a multiple of 3 shows the same
// alert as ASCII2CHR and gives false.
bool ISASCIFORMAT(std::string_view codes);

}  // namespace tavix::lib::str

#endif  // TAVIX_LIB_STR_CODES_H_
