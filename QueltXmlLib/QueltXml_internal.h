// Internals of the XML document model shared by its source files and the
// tests: parser text conversion, loader limits and the file stream buffers.
#ifndef PDFXMP_QUELTXML_INTERNAL_H
#define PDFXMP_QUELTXML_INTERNAL_H

#include <cstddef>
#include <fstream>
#include <ios>
#include <string>
#include <string_view>

#include "pdfxmp/QueltXmlLib/QueltXml.h"

// Size of the blocks in which Load feeds its input to the parser; memory use
// of loading does not depend on the input size beyond the tree itself.
constexpr std::size_t kXmlLoadBlockSize = 1024;

// The parser rescans an unfinished token (a comment, a tag with its
// attribute values, a declaration) from its start whenever a block arrives,
// so one huge token fed in small blocks costs time quadratic in its length
// (a 4 MB comment takes some 20 s). When this many bytes have been fed
// without the parser reporting anything, the next block is as large as the
// pending data, which keeps the total rescanning linear; the block size
// returns to kXmlLoadBlockSize as soon as the parser reports again. Tokens
// of ordinary packets stay far below it and always see 1024-byte blocks.
constexpr std::size_t kXmlStalledTokenBytes = 64 * 1024;
// Upper bound of a grown block: the memory of one read buffer.
constexpr std::size_t kXmlMaxLoadBlockSize = 16 * 1024 * 1024;

// LoadXmlBytes hands bytes in memory to the parser in one call up to this
// size (every ordinary packet), and in blocks of it beyond: the parser
// copies its input, and blocks bound that copy.
constexpr std::size_t kXmlMemoryBlockSize = 1024 * 1024;
// Largest piece handed to the parser in one call by LoadXmlBytes (its
// length parameter is an int).
constexpr std::size_t kXmlMaxParseCall = std::size_t{1} << 30;

// Expat expands references to entities declared in the document type
// declaration, in attribute values and in text alike (references to
// external entities are never read: they go to the default handler, which
// notes the first). Expat's own protection against entity amplification is
// tightened with these two values.
//
// Up to this many bytes of parser output, direct and expanded together,
// expansion is tolerated whatever its ratio: XMP packets declare no
// entities at all, and a megabyte of expanded text is harmless.
constexpr unsigned long long kXmlEntityExpansionThreshold = 1024ull * 1024ull;
// Past the threshold, parser output may be at most this many times the
// input. A document without entity references has a ratio of 1; ten keeps a
// large hostile input within an order of magnitude of its own size (Expat's
// default of 100 would let a 10 MB stream expand to a gigabyte).
constexpr float kXmlMaxEntityAmplification = 10.0f;

// Converts parser text (UTF-8) to wide text. A null converter means
// CQueltMBConv::Ut8Converter(); a null `text` gives an empty string. A
// `length` of SIZE_MAX (all bits set) means the text ends at its first zero
// byte; any other length converts exactly that many bytes.
std::wstring CharToString(CQueltMBConv* converter, const char* text, std::size_t length);

// Loads `size` bytes at `data`, already in memory, exactly as
// CQueltXmlDocument::Load(stream, flags) loads a stream of them (same tree,
// same failures, the document unchanged on failure), handing them to the
// parser in one call (in blocks of kXmlMemoryBlockSize beyond that size)
// instead of in blocks of kXmlLoadBlockSize. Never throws.
bool LoadXmlBytes(CQueltXmlDocument& doc, const char* data, std::size_t size, int flags);
// The same for the text `prefix` followed by `text`, as if they were one
// block of bytes, without joining them. `prefix` must be shorter than
// INT_MAX bytes (it is a declaration or similar short text).
bool LoadXmlBytes(CQueltXmlDocument& doc, std::string_view prefix, std::string_view text, int flags);

// A file stream buffer opened by a wide-string path, which is converted to
// UTF-8 bytes for the operating system.
class QueltFilebuf : public std::basic_filebuf<char> {
 public:
  // Opens the file named by the zero-terminated `path`. Returns this buffer
  // on success; null for a null or empty path, when the file cannot be
  // opened, or when anything throws.
  std::basic_filebuf<char>* open(const wchar_t* path, std::ios_base::openmode mode);

  // Clears `out` and appends the UTF-8 encoding of every character of
  // `text`. Values above U+10FFFF (negative ones included) become "?";
  // surrogate values are encoded like any other value of their range.
  static void wstrToUtf8(std::string& out, const std::wstring& text);
};

// The buffer used for reading a document; closes the file when destroyed.
class CReadFilebuf : public QueltFilebuf {
 public:
  ~CReadFilebuf() override;
};

// The buffer used for writing a document; flushes and closes the file when
// destroyed.
class CWriteFilebuf : public QueltFilebuf {
 public:
  ~CWriteFilebuf() override;
};

namespace pdfxmp {

// Appends to `out` what doc.Save(stream, step) writes, without a stream in
// between (a document of a derived class goes through its Save). True when
// Save would succeed; on failure `out` holds what was made before it.
bool SaveXmlToString(const CQueltXmlDocument& doc, int step, std::string& out);

// True when `name`, written as UTF-8, is an element name that Load accepts
// (the parser's own name tables decide for characters beyond ASCII).
bool IsLoadableXmlName(const std::wstring& name);

// True for a comment or a processing instruction: nodes that may stand
// anywhere in XML and that RDF does not read.
inline bool IsCommentOrInstruction(const CQueltXmlNode* node) {
  return node->m_type == eCommentNode || node->m_type == eProcessingInstructionNode;
}

// The attribute of `node` itself that declares `prefix` ("xmlns:<prefix>",
// for an empty prefix "xmlns"), or null.
CQueltXmlAttribute* NamespaceDeclarationOn(const CQueltXmlNode* node, std::wstring_view prefix);

// The namespace URI that `prefix` is bound to where `node` stands, as XML
// Namespaces scopes it: the value of the nearest "xmlns:<prefix>" attribute
// (for an empty prefix, "xmlns") on `node` or one of its ancestors. The
// prefix "xml" is always bound. Null when no declaration is in scope, or when
// the nearest default declaration is empty (it undeclares the default).
// The pointer is valid while the declaring attribute is unchanged.
const std::wstring* NamespaceInScope(const CQueltXmlNode* node, std::wstring_view prefix);

}  // namespace pdfxmp

#endif
