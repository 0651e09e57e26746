// Serialisation of a document as UTF-8 XML text.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "pdfxmp/QueltXmlLib/QueltXmlChars_internal.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"

// Text is judged eight characters a register where the compiler offers SSE2
// and wchar_t has 32 bits; elsewhere one at a time.
#if defined(__SSE2__) && defined(__SIZEOF_WCHAR_T__) && __SIZEOF_WCHAR_T__ == 4
#include <emmintrin.h>
#define PDFXMP_SAVE_SSE2 1
#else
#define PDFXMP_SAVE_SSE2 0
#endif

namespace {

enum EscapingMode { eEscapeNone = 0, eEscapeText = 1, eEscapeAttribute = 2 };

// Indentation is written in pieces of at most this many blanks, so that a
// large indentation step never needs one huge string.
constexpr long long kIndentationPiece = 256;

// The encoding of everything Save writes, and the name its declaration gives.
const char kWrittenEncoding[] = "UTF-8";

// True when the document's version has XML's form ("1." and digits): only
// then does the declaration name it, else "1.0", so that the declaration
// always parses (an empty or made-up version would make the whole document
// unreadable).
bool IsWritableVersion(const std::string& version) {
  bool wellFormed = version.size() > 2 && version[0] == '1' && version[1] == '.';
  for (size_t i = 2; wellFormed && i < version.size(); ++i) wellFormed = version[i] >= '0' && version[i] <= '9';
  return wellFormed;
}

constexpr const char* Escape(wchar_t c, EscapingMode mode) {
  if (mode == eEscapeNone) return nullptr;
  switch (c) {
    case L'\r': return "&#xD;";
    case L'&': return "&amp;";
    case L'<': return "&lt;";
    case L'>': return "&gt;";
    default: break;
  }
  if (mode != eEscapeAttribute) return nullptr;
  switch (c) {
    case L'\t': return "&#x9;";
    case L'\n': return "&#xA;";
    case L'"': return "&quot;";
    default: return nullptr;
  }
}

// The most bytes one character becomes: "&quot;" (UTF-8 needs at most 4).
constexpr size_t kMaxEncodedSize = 6;

// For each ASCII character, whether `mode` writes it unchanged: an XML
// character that is not escaped.
struct PlainTable {
  bool plain[0x80];
};

constexpr PlainTable MakePlainTable(EscapingMode mode) {
  PlainTable table{};
  for (uint32_t v = 0; v < 0x80; ++v) {
    const auto c = static_cast<wchar_t>(v);
    table.plain[v] = pdfxmp::IsXmlChar(c) && Escape(c, mode) == nullptr;
  }
  return table;
}

constexpr PlainTable kPlainTables[] = {MakePlainTable(eEscapeNone), MakePlainTable(eEscapeText),
                                       MakePlainTable(eEscapeAttribute)};

template <EscapingMode mode>
constexpr bool IsPlain(uint32_t v) {
  return v < 0x80 && kPlainTables[mode].plain[v];
}

// Text is judged and copied in blocks of this many characters.
constexpr ptrdiff_t kBlock = 8;

// Whether the block test takes `v` as written unchanged: printable ASCII
// other than the characters `mode` escapes. It must never take a character
// that the table does not (it may leave some, such as tab, to the table).
template <EscapingMode mode>
constexpr bool IsBlockPlain(uint32_t v) {
  if (v < 0x20 || v >= 0x80) return false;
  if (mode == eEscapeNone) return true;
  return v != '&' && v != '<' && v != '>' && (mode != eEscapeAttribute || v != '"');
}

template <EscapingMode mode>
constexpr bool BlockRuleWithinTable() {
  for (uint32_t v = 0; v < 0x100; ++v) {
    if (IsBlockPlain<mode>(v) && !IsPlain<mode>(v)) return false;
  }
  return true;
}
static_assert(BlockRuleWithinTable<eEscapeNone>() && BlockRuleWithinTable<eEscapeText>() &&
                  BlockRuleWithinTable<eEscapeAttribute>(),
              "the block test writes only characters that need no escaping");

#if PDFXMP_SAVE_SSE2
// All-ones in each of the eight 16-bit lanes of `v` that IsBlockPlain takes.
// The lanes hold the characters saturated to 16 bits: a character beyond
// 16 bits becomes 0x7FFF or -0x8000, which fail the range test as the
// character itself does.
template <EscapingMode mode>
__m128i BlockPlainLanes(__m128i v) {
  const __m128i printable =
      _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16(0x1F)), _mm_cmplt_epi16(v, _mm_set1_epi16(0x80)));
  if (mode == eEscapeNone) return printable;
  __m128i escaped =
      _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('&')),
                   _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('<')), _mm_cmpeq_epi16(v, _mm_set1_epi16('>'))));
  if (mode == eEscapeAttribute) escaped = _mm_or_si128(escaped, _mm_cmpeq_epi16(v, _mm_set1_epi16('"')));
  return _mm_andnot_si128(escaped, printable);
}
#endif

// Writes the block at `c` to `out` (room made for all of it) and returns
// how many characters in front IsBlockPlain takes: only those count.
template <EscapingMode mode>
ptrdiff_t PutBlock(const wchar_t* c, char* out) {
#if PDFXMP_SAVE_SSE2
  // Saturated to 16 bits and judged in one register, narrowed to bytes
  // (which keeps the plain ones unchanged) and stored, all eight.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
  const __m128i saturated = _mm_packs_epi32(low, high);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(saturated, _mm_setzero_si128()));
  // Two mask bits per character.
  const auto plain = static_cast<unsigned>(_mm_movemask_epi8(BlockPlainLanes<mode>(saturated)));
  return plain == 0xFFFF ? kBlock : static_cast<ptrdiff_t>(__builtin_ctz(~plain) / 2);
#else
  for (ptrdiff_t i = 0; i < kBlock; ++i) {
    const auto v = static_cast<uint32_t>(c[i]);
    if (!IsBlockPlain<mode>(v)) return i;
    out[i] = static_cast<char>(v);
  }
  return kBlock;
#endif
}

#if PDFXMP_SAVE_SSE2
// With SSE2 the last characters of a text also go in one half block where
// they fill it.
constexpr ptrdiff_t kHalfBlock = kBlock / 2;

// The same as PutBlock for half a block.
template <EscapingMode mode>
ptrdiff_t PutHalfBlock(const wchar_t* c, char* out) {
  const __m128i saturated = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)), _mm_setzero_si128());
  const auto bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(saturated, _mm_setzero_si128())));
  std::memcpy(out, &bytes, sizeof bytes);
  const auto plain = static_cast<unsigned>(_mm_movemask_epi8(BlockPlainLanes<mode>(saturated))) & 0xFF;
  return plain == 0xFF ? kHalfBlock : static_cast<ptrdiff_t>(__builtin_ctz(~plain) / 2);
}
#endif

// The UTF-8 form of `v`, an XML character beyond ASCII.
char* PutUtf8(uint32_t v, char* out) {
  if (v < 0x800) {
    out[0] = static_cast<char>(0xC0 | (v >> 6));
    out[1] = static_cast<char>(0x80 | (v & 0x3F));
    return out + 2;
  }
  if (v < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (v >> 12));
    out[1] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (v & 0x3F));
    return out + 3;
  }
  out[0] = static_cast<char>(0xF0 | (v >> 18));
  out[1] = static_cast<char>(0x80 | ((v >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (v & 0x3F));
  return out + 4;
}

// Writes one character to `out` (room made for kMaxEncodedSize bytes)
// and returns the end of what it wrote.
template <EscapingMode mode>
char* PutOne(wchar_t c, char* out) {
  const auto v = static_cast<uint32_t>(c);
  if (IsPlain<mode>(v)) {
    *out++ = static_cast<char>(v);
  } else if (!pdfxmp::IsXmlChar(c)) {
    // Dropped.
  } else if (const char* replacement = Escape(c, mode)) {
    while (*replacement != '\0') *out++ = *replacement++;
  } else {
    out = PutUtf8(v, out);
  }
  return out;
}

// True for the four white characters of XML.
constexpr bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// The reference a white character is written as where it must survive a
// load that drops white space.
const char* BlankReference(wchar_t c) {
  switch (c) {
    case L' ': return "&#x20;";
    case L'\t': return "&#x9;";
    case L'\n': return "&#xA;";
    default: return "&#xD;";
  }
}

// Where the part of a text node that starts with white space can be written
// as it is; the white space in front is written as references. A load that
// drops white space drops literal white space in front of the first other
// character up to the last line break (each line break and each reference
// is a piece of its own, and white pieces before a text has started are
// dropped), and all of it when no other character follows or when that
// one is a reference itself ("&amp;"). Blanks and tabs straight before a
// character written as it is, and everything after the first reference,
// load as written. Characters the writer drops are passed over.
const wchar_t* LiteralFrom(const wchar_t* begin, const wchar_t* end) {
  const wchar_t* afterBreak = begin;
  const wchar_t* c = begin;
  for (; c != end; ++c) {
    if (*c == L'\n' || *c == L'\r') {
      afterBreak = c + 1;
    } else if (*c != L' ' && *c != L'\t' && pdfxmp::IsXmlChar(*c)) {
      break;
    }
  }
  if (c == end || Escape(*c, eEscapeText) != nullptr) return c;
  return afterBreak;
}

// Collects the UTF-8 text in a buffer of its own and hands it to the stream
// in large writes: a write per piece costs a stream sentry and a virtual
// call for every name, value and bracket. Every operation reports whether
// the stream has failed so far; Flush hands over what is still pending, and
// runs before Save returns, on failure too, so that what was made before a
// failure stays in the stream as it would with a write per piece. Without a
// stream the text goes to a string of the caller's, which never fails.
//
// Bytes are first written into a chunk of the writer's own through a
// pointer, so that a bracket or a run of text costs a few stores rather than
// a call into the string; the chunk goes to the string when it is full and
// on Flush.
class Writer {
 public:
  explicit Writer(std::ostream& os) : m_os(&os), m_bytes(m_buffer) { m_bytes.reserve(kFlushSize + kFlushSize / 4); }
  explicit Writer(std::string& out) : m_os(nullptr), m_bytes(out) { m_bytes.reserve(m_bytes.size() + kFlushSize); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // ASCII markup as it is.
  template <size_t N>
  bool Markup(const char (&text)[N]) {
    Put(text);
    return Pending();
  }

  // The same without checking the stream afterwards.
  template <size_t N>
  void Put(const char (&text)[N]) {
    static_assert(N - 1 <= kChunkSize, "markup fits in the chunk");
    Room(N - 1);
    std::memcpy(m_pos, text, N - 1);
    m_pos += N - 1;
  }
  void Put(const std::string& text) { PutBytes(text.data(), text.size()); }

  // `text` as it is written: characters that XML cannot hold (a U+0000
  // from a PDF text string, say) are dropped, so that what is written
  // always parses again; the rest is escaped for `mode`.
  template <EscapingMode mode>
  bool Text(const std::wstring& text) {
    Encode<mode>(text.data(), text.data() + text.size());
    return Pending();
  }

  // The text of a text node, escaped as Text<eEscapeText> escapes it; white
  // space in front that a load dropping white space would drop is written
  // as references, so that the text loads again as it is.
  bool NodeText(const std::wstring& text) {
    const wchar_t* c = text.data();
    const wchar_t* const end = c + text.size();
    if (c != end && IsBlank(*c)) {
      for (const wchar_t* const literal = LiteralFrom(c, end); c != literal; ++c) {
        if (!pdfxmp::IsXmlChar(*c)) continue;
        Room(kMaxEncodedSize);
        for (const char* r = BlankReference(*c); *r != '\0'; ++r) *m_pos++ = *r;
      }
    }
    Encode<eEscapeText>(c, end);
    return Pending();
  }

  // The same as Text without escaping or checking the stream afterwards.
  void RawText(const std::wstring& text) {
    Encode<eEscapeNone>(text.data(), text.data() + text.size());
    Pending();
  }

  // A line feed followed by `level` blanks.
  bool Indentation(long long level) {
    Room(1);
    *m_pos++ = '\n';
    while (level > 0) {
      const long long piece = std::min(level, kIndentationPiece);
      PutBlanks(static_cast<size_t>(piece));
      if (!Pending()) return false;
      level -= piece;
    }
    return Pending();
  }

  // Hands over what is pending, to the string or the stream; false when
  // the stream has failed.
  bool Flush() {
    Drain();
    if (m_os == nullptr) return true;
    if (!m_bytes.empty()) {
      m_os->write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
      m_bytes.clear();
    }
    return m_os->rdstate() == std::ios_base::goodbit;
  }

 private:
  // Pending text is handed to the stream once it reaches this size.
  static constexpr size_t kFlushSize = 16 * 1024;
  // Size of the writer's own chunk.
  static constexpr size_t kChunkSize = 4096;
  // Blanks are stored this many at a time.
  static constexpr size_t kBlankRun = 16;

  size_t Used() const { return static_cast<size_t>(m_pos - m_chunk); }

  // Flushes a full buffer; false once the stream has failed.
  bool Pending() {
    if (m_os == nullptr) return true;
    if (m_bytes.size() + Used() >= kFlushSize) return Flush();
    return m_os->rdstate() == std::ios_base::goodbit;
  }

  // Makes room for `size` bytes (at most kChunkSize) behind m_pos.
  void Room(size_t size) {
    if (static_cast<size_t>(m_chunk + kChunkSize - m_pos) < size) Drain();
  }

  // Moves the chunk's bytes to the string. When the string cannot take
  // them, the chunk keeps them.
  void Drain() {
    m_bytes.append(m_chunk, Used());
    m_pos = m_chunk;
  }

  void PutBytes(const char* bytes, size_t size) {
    if (size > kChunkSize) {
      Drain();
      m_bytes.append(bytes, size);
      return;
    }
    Room(size);
    std::memcpy(m_pos, bytes, size);
    m_pos += size;
  }

  // `count` blanks (at most kIndentationPiece), stored kBlankRun at a time
  // (a copy of a fixed size is a few stores, one of any size a call) into
  // the chunk, whose room beyond them is simply written over later.
  void PutBlanks(size_t count) {
    static const std::string kBlanks(static_cast<size_t>(kIndentationPiece) + 1, ' ');
    Room(count + kBlankRun);
    for (size_t i = 0; i < count; i += kBlankRun) std::memcpy(m_pos + i, kBlanks.data(), kBlankRun);
    m_pos += count;
  }

  // Runs of plain characters go a block at a time, each character that
  // stops a run and the last characters (fewer than a block, less a half
  // block where they fill one) through PutOne. The loops write through a
  // local pointer: a store through m_pos itself could change m_pos, as far
  // as the compiler knows, and would make it reload the pointer after every
  // byte.
  template <EscapingMode mode>
  void Encode(const wchar_t* c, const wchar_t* const end) {
    while (end - c >= kBlock) {
      c = PutPlainBlocks<mode>(c, end);
      if (end - c < kBlock) break;
      Room(kMaxEncodedSize);
      m_pos = PutOne<mode>(*c++, m_pos);
    }
    Room(kBlock * kMaxEncodedSize);
    char* out = m_pos;
#if PDFXMP_SAVE_SSE2
    if (end - c >= kHalfBlock) {
      const ptrdiff_t kept = PutHalfBlock<mode>(c, out);
      c += kept;
      out += kept;
    }
#endif
    while (c != end) out = PutOne<mode>(*c++, out);
    m_pos = out;
  }

  // Copies characters from `c` on that IsBlockPlain takes, as long as a
  // whole block is left, and returns where it stopped: at a character the
  // block test leaves to PutOne, or with fewer than a block left.
  template <EscapingMode mode>
  const wchar_t* PutPlainBlocks(const wchar_t* c, const wchar_t* end) {
    for (;;) {
      ptrdiff_t blocks = (end - c) / kBlock;
      if (blocks == 0) return c;
      const ptrdiff_t fitting = (m_chunk + kChunkSize - m_pos) / kBlock;
      if (fitting == 0) {
        Drain();
        continue;
      }
      blocks = std::min(blocks, fitting);
      char* out = m_pos;
      for (const wchar_t* const stop = c + blocks * kBlock; c != stop; c += kBlock, out += kBlock) {
        const ptrdiff_t kept = PutBlock<mode>(c, out);
        if (kept != kBlock) {
          m_pos = out + kept;
          return c + kept;
        }
      }
      m_pos = out;
    }
  }

  std::ostream* m_os;
  std::string m_buffer;
  std::string& m_bytes;
  char m_chunk[kChunkSize];
  char* m_pos = m_chunk;
};

bool OutputNode(Writer& out, const CQueltXmlNode& node, long long level, int step);

// Children go one level (`step` blanks) deeper; every non-text child starts
// on a new line, and so does the end tag unless the last child is text.
bool OutputChildren(Writer& out, const CQueltXmlNode& node, long long level, int step) {
  const long long childLevel = level + step;
  const CQueltXmlNode* last = nullptr;
  for (const CQueltXmlNode* child = node.m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (step >= 0 && child->m_type != eTextNode && !out.Indentation(childLevel)) return false;
    if (!OutputNode(out, *child, childLevel, step)) return false;
    last = child;
  }
  if (step >= 0 && last != nullptr && last->m_type != eTextNode) return out.Indentation(level);
  return true;
}

bool OutputElement(Writer& out, const CQueltXmlNode& node, long long level, int step) {
  if (!out.Markup("<") || !out.Text<eEscapeNone>(node.m_name)) return false;
  for (const CQueltXmlAttribute* attr = node.m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (!out.Markup(" ") || !out.Text<eEscapeNone>(attr->m_name) || !out.Markup("=\"") ||
        !out.Text<eEscapeAttribute>(attr->m_value) || !out.Markup("\"")) {
      return false;
    }
  }
  if (node.m_pFirstChild == nullptr) return out.Markup("/>");
  return out.Markup(">") && OutputChildren(out, node, level, step) && out.Markup("</") &&
         out.Text<eEscapeNone>(node.m_name) && out.Markup(">");
}

bool OutputNode(Writer& out, const CQueltXmlNode& node, long long level, int step) {
  switch (node.m_type) {
    case eElementNode: return OutputElement(out, node, level, step);
    case eTextNode:
      if (node.m_bRawText) {
        out.RawText(node.m_value);
        return true;
      }
      return out.NodeText(node.m_value);
    case eCDataNode: return out.Markup("<![CDATA[") && out.Text<eEscapeNone>(node.m_value) && out.Markup("]]>");
    case eProcessingInstructionNode:
      return out.Markup("<?") && out.Text<eEscapeNone>(node.m_name) && out.Markup(" ") &&
             out.Text<eEscapeNone>(node.m_value) && out.Markup("?>");
    case eCommentNode: return out.Markup("<!--") && out.Text<eEscapeNone>(node.m_value) && out.Markup("-->");
    default: return false;
  }
}

// Writes the declaration and every child of the document node; false at the
// first node that cannot be written.
bool OutputDocument(Writer& out, const CQueltXmlDocument& doc, int step) {
  // The bytes are UTF-8 whatever encoding the loaded text declared, so
  // that is what the declaration names: a document read as ISO-8859-1
  // must not be read back as ISO-8859-1. The declaration is one piece for
  // the stream check.
  out.Put("<?xml version=\"");
  if (IsWritableVersion(doc.m_version)) {
    out.Put(doc.m_version);
  } else {
    out.Put("1.0");
  }
  out.Put("\" encoding=\"");
  out.Put(kWrittenEncoding);
  bool ok = out.Markup("\"?>\n");
  for (const CQueltXmlNode* child = doc.m_pDocNode->m_pFirstChild; ok && child != nullptr; child = child->m_pNext) {
    ok = OutputNode(out, *child, 0, step) && out.Markup("\n");
  }
  return ok;
}

}  // namespace

bool CQueltXmlDocument::Save(std::ostream& stream, int step) const {
  if (GetRoot() == nullptr) return false;
  try {
    Writer out(stream);
    const bool ok = OutputDocument(out, *this, step);
    // What was made goes to the stream, also in front of a failure.
    return out.Flush() && ok;
  } catch (...) {
    // bad_alloc, or a stream whose exception mask makes a failed write throw.
    return false;
  }
}

bool pdfxmp::SaveXmlToString(const CQueltXmlDocument& doc, int step, std::string& out) {
  // A document class of a host's own may write differently: its Save
  // decides, through a stream onto the string.
  if (typeid(doc) != typeid(CQueltXmlDocument)) {
    std::ostringstream stream;
    const bool ok = doc.Save(stream, step);
    out += stream.str();
    return ok;
  }
  if (doc.GetRoot() == nullptr) return false;
  Writer writer(out);
  try {
    const bool ok = OutputDocument(writer, doc, step);
    writer.Flush();
    return ok;
  } catch (...) {
    // bad_alloc: what was made before it still goes to `out` if it fits.
    try {
      writer.Flush();
    } catch (...) {
    }
    return false;
  }
}
