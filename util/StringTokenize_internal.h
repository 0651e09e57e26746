// The byte-string tokenizer's algorithm over views, for callers that only
// read the tokens and need no copies of them. Internal.
#ifndef PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H
#define PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H

#include <string_view>
#include <vector>

namespace pdfxmp {

// Splits `text` exactly as StringTokenizer::Tokenize does and appends the
// tokens to `tokens` as views into `text`. Returns the locked delimiter as
// an unsigned char value, or -1 when none occurred.
int TokenizeViews(std::string_view text, std::string_view delimiters, std::vector<std::string_view>& tokens);

}  // namespace pdfxmp

#endif  // PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H
