// The byte-string tokenizer's algorithm over views, for callers that only
// read the tokens and need no copies of them. Internal.
#ifndef PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H
#define PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H

#include <cstddef>
#include <string_view>

namespace pdfxmp {

// Splits `text` exactly as StringTokenizer::Tokenize does and hands the
// tokens in order to `sink` (called with one std::string_view into `text`
// each), so that a caller that reads only the first few keeps nothing.
// Returns the locked delimiter as an unsigned char value, or -1 when none
// occurred.
template <class Sink>
int TokenizeViews(std::string_view text, std::string_view delimiters, Sink&& sink) {
  bool locked = false;
  char delimiter = '\0';
  std::size_t start = 0;  // first byte of the current token
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool isDelimiter;
    if (!locked) {
      // A loop rather than find: the set is a character or two.
      isDelimiter = false;
      for (const char d : delimiters) isDelimiter = isDelimiter || d == c;
      if (isDelimiter) {
        locked = true;
        delimiter = c;
      }
    } else {
      isDelimiter = c == delimiter;
    }
    if (isDelimiter) {
      if (i != 0) sink(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) sink(text.substr(start));
  return locked ? static_cast<unsigned char>(delimiter) : -1;
}

}  // namespace pdfxmp

#endif  // PDFXMP_UTIL_STRINGTOKENIZE_INTERNAL_H
