// Small text utilities: tokenizers, replace-all, number conversion and UTF-8
// to wide conversion.
#ifndef PDFXMP_UTIL_STRINGHELPERS_H
#define PDFXMP_UTIL_STRINGHELPERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "pdfxmp/pdfxmp_export.h"

// Byte-string tokenizer that locks onto the first delimiter it meets.
// Tokenize appends to m_tokens and never clears it: use one object per text.
class PDFXMP_API StringTokenizer {
 public:
  // Splits `text` at the first character of `delimiters` that occurs in it
  // and, from then on, only at that same character (other members of the
  // set are ordinary bytes). Consecutive delimiters give empty tokens; a
  // delimiter at position 0 gives none, and a trailing empty token is not
  // kept. Returns the locked delimiter as a one-character string, or an empty
  // string when no delimiter occurred (the whole text, when not empty, is
  // then the single token).
  std::string Tokenize(const std::string& text, const std::string& delimiters);

  std::vector<std::string> m_tokens;  // tokens found so far, in text order
};

// Wide-string tokenizer with a read cursor. Never yields empty tokens: runs
// of separators count as one, leading and trailing separators give nothing.
class PDFXMP_API CStringTokenizer {
 public:
  // Splits at tab, line feed, carriage return and space.
  explicit CStringTokenizer(const std::wstring& text);
  // Splits at any character of `delimiters`; an empty set gives the whole
  // text as one token (none when the text is empty).
  CStringTokenizer(const std::wstring& text, const std::wstring& delimiters);

  // True while m_current is below the number of tokens.
  bool HasMoreTokens() const { return m_current < m_tokens.size(); }
  // The token at m_current, moving the cursor on; empty when none is left.
  std::wstring NextToken();

  std::vector<std::wstring> m_tokens;  // in text order, none empty
  size_t m_current;                    // read cursor, 0 after construction
};

// Replaces every occurrence of `search` in `text`, left to right; searching
// resumes after each inserted replacement, so replacement text is never
// searched again. An empty `search` changes nothing. Returns `text`.
PDFXMP_API std::wstring& Replace(std::wstring& text, const std::wstring& search, const std::wstring& replacement);

// Reads a number from `text`; true only when it was converted.
// - Empty text: number = 0, false.
// - Not strict: the standard string-to-double forms (leading white space,
//   sign, exponent, hexadecimal, inf, nan), always with "." as decimal point
//   whatever the process locale. True only when every character was used;
//   when the conversion stops early the number holds the value read; when
//   nothing is read or the value is out of range the number is 0.
// - Strict: every character must be a digit, "-" or "."; otherwise false
//   with the number untouched. Then one value is read from the start (classic
//   locale; trailing characters are not examined): false with number = 0
//   when that read fails, else true.
PDFXMP_API bool ToDouble(const std::wstring& text, double& number, bool strict);

// UTF-8 text to wide text with the shared UTF-8 converter; each ill-formed
// byte becomes U+FFFD. Empty input gives an empty string.
PDFXMP_API std::wstring ConvertMultiBytesToWC(const std::string& text);

#endif
