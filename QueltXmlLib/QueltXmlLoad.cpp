// Loading a document from a byte stream through Expat.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/host/platform/qpal_internal.h"

// The Debian library is built with DTD support, but its header only declares
// the entity-amplification setters when XML_DTD is defined by the includer.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::wstring CharToString(CQueltMBConv* converter, const char* text, std::size_t length) {
  if (text == nullptr) return std::wstring();
  if (converter == nullptr) converter = CQueltMBConv::Ut8Converter();
  if (length == SIZE_MAX) return converter->ToWC(text);
  return converter->ToWC(std::string(text, length));
}

namespace {

// Text that arrives in several pieces (around references, across input
// blocks) is gathered here and given to its node in one allocation of its
// exact size when the run ends; appending to the node's own string would
// copy the text each time its buffer doubles. The buffer is the thread's,
// kept between loads up to kKeptRunCapacity characters, so that long runs
// do not allocate, fault in and release large blocks on every load; a
// load inside a load gathers into one of its own.
constexpr std::size_t kKeptRunCapacity = 256 * 1024;

struct ThreadRunBuffer {
  std::wstring text;
  bool taken = false;
};

thread_local ThreadRunBuffer t_run;

class RunBuffer {
 public:
  RunBuffer() : m_text(t_run.taken ? m_own : t_run.text), m_thread(!t_run.taken) { t_run.taken = true; }
  ~RunBuffer() {
    if (!m_thread) return;
    Release();
    t_run.taken = false;
  }
  RunBuffer(const RunBuffer&) = delete;
  RunBuffer& operator=(const RunBuffer&) = delete;

  std::wstring& text() { return m_text; }
  // Empties the buffer; one grown past the kept size gives its memory back.
  void Release() {
    if (m_text.capacity() > kKeptRunCapacity) {
      std::wstring().swap(m_text);
    } else {
      m_text.clear();
    }
  }

 private:
  std::wstring m_own;
  std::wstring& m_text;
  bool m_thread;
};

// The loader's state for one Load call, handed to every callback.
struct ParseContext {
  XML_Parser parser = nullptr;
  CQueltXmlNode* parent = nullptr;     // receives the next child
  CQueltXmlNode* lastChild = nullptr;  // most recent child of `parent`
  CQueltXmlNode* openText = nullptr;   // text or CDATA node taking more text
  // The text of openText while it is gathered in `run` (after its second
  // piece); openText's own string is then stale until CloseText.
  bool runHeld = false;
  RunBuffer run;
  std::string encoding = "UTF-8";      // from the XML declaration
  std::string version;                 // from the XML declaration
  bool skipWhitespace = true;          // drop whitespace-only character data
  int depth = 0;                       // number of open elements
  bool aborted = false;                // the parser was stopped by a callback
  unsigned long long events = 0;       // callbacks so far: the parser's progress
  // The bytes of a whitespace-only piece that was dropped, kept until the
  // next piece in case the input blocks cut one piece in two (see TextHnd).
  std::string droppedBlank;
  XML_Index droppedBlankEnd = -1;      // input offset where it ended; -1: none
  std::wstring piece;                  // scratch: the piece being read
  // Element, attribute and instruction names with characters beyond ASCII,
  // checked once more after the parse (see NamesLoadAsUtf8).
  std::set<std::wstring> wideNames;
  // The input, when it is in memory and in an encoding whose line breaks
  // are the bytes CR and LF: lines are then counted here (see CurrentPosition).
  std::string_view input[2];
  bool countLines = false;
  // Whether the input holds any LF and any CR at all: most hold only one of
  // them, and the count then looks for that one alone.
  bool hasLf = true;
  bool hasCr = true;
  XML_Index countedTo = 0;    // input offset up to which lines are counted
  XML_Size linesBefore = 0;   // line breaks before countedTo
  XML_Size columnsBefore = 0;  // characters of the current line before countedTo
  bool hasDoctype = false;    // the text has a document type declaration
  CQueltXmlPosition doctypeAt;
  std::wstring unreadEntity;  // the first entity referenced in content and not read
  std::string abortReason;    // why a callback stopped the parser
  CQueltXmlPosition abortAt;
};

ParseContext* Context(void* userData) { return static_cast<ParseContext*>(userData); }

CQueltXmlPosition CurrentPosition(ParseContext* ctx);

// Stops the parser for good; Load then fails as for any parse error, with
// `reason` and the current position. Expat may still deliver a few
// callbacks, which see `aborted` and do nothing.
void Abort(ParseContext* ctx, const char* reason) {
  if (ctx->aborted) return;
  ctx->aborted = true;
  ctx->abortReason = reason;
  ctx->abortAt = CurrentPosition(ctx);
  XML_StopParser(ctx->parser, XML_FALSE);
}

// Runs a callback body unless the parse was aborted. An exception (only
// bad_alloc is possible) must not unwind through the C parser: it aborts.
template <class Body>
void Guarded(void* userData, Body&& body) {
  ParseContext* ctx = Context(userData);
  ++ctx->events;
  if (ctx->aborted) return;
  try {
    body(ctx);
  } catch (...) {
    Abort(ctx, "out of memory");
  }
}

// The input byte at `offset` of the two pieces taken as one.
char InputByte(const ParseContext* ctx, std::size_t offset) {
  const std::size_t first = ctx->input[0].size();
  return offset < first ? ctx->input[0][offset] : ctx->input[1][offset - first];
}

// Line breaks in the input from `from` to `to`, as the parser counts them:
// LF, CR, and CR LF as one (a CR that ends the range counts on its own, as
// the parser does; the parser never places an event between CR and LF).
// `lineStart` receives the offset behind the last of them (unchanged when
// there is none).
XML_Size CountLineBreaks(const ParseContext* ctx, std::size_t from, std::size_t to, std::size_t& lineStart) {
  XML_Size breaks = 0;
  std::size_t base = 0;
  for (const std::string_view piece : ctx->input) {
    const std::size_t begin = from > base ? from - base : 0;
    const std::size_t end = to > base ? std::min(to - base, piece.size()) : 0;
    for (std::size_t i = begin; i < end;) {
      const void* hit = ctx->hasLf ? std::memchr(piece.data() + i, '\n', end - i) : nullptr;
      const std::size_t stop = hit != nullptr ? static_cast<const char*>(hit) - piece.data() : end;
      // Lone CRs before the next LF (a CR right before it is part of the pair).
      for (const char* cr = piece.data() + i;
           ctx->hasCr && (cr = static_cast<const char*>(std::memchr(cr, '\r', piece.data() + stop - cr))) != nullptr;
           ++cr) {
        const std::size_t at = base + static_cast<std::size_t>(cr - piece.data());
        if (at + 1 >= to || InputByte(ctx, at + 1) != '\n') {
          ++breaks;
          lineStart = at + 1;
        }
      }
      if (hit != nullptr) {
        ++breaks;
        lineStart = base + stop + 1;
      }
      i = stop + 1;
    }
    base += piece.size();
  }
  return breaks;
}

// The characters (UTF-8 lead and single bytes) of the input from `from`
// to `to`.
XML_Size CountCharacters(const ParseContext* ctx, std::size_t from, std::size_t to) {
  XML_Size characters = 0;
  std::size_t base = 0;
  for (const std::string_view piece : ctx->input) {
    const std::size_t begin = from > base ? from - base : 0;
    const std::size_t end = to > base ? std::min(to - base, piece.size()) : 0;
    // A plain loop the compiler vectorises: continuation bytes are
    // 0x80-0xBF, the signed values below -64.
    std::size_t continuation = 0;
    for (std::size_t i = begin; i < end; ++i) continuation += static_cast<signed char>(piece[i]) < -64;
    if (end > begin) characters += end - begin - continuation;
    base += piece.size();
  }
  return characters;
}

int Clamped(XML_Size n) { return n > static_cast<XML_Size>(INT32_MAX) ? INT32_MAX : static_cast<int>(n); }

// The parser's own line and column (its column is 0-based, in
// characters) of the current event.
CQueltXmlPosition ParserPosition(const ParseContext* ctx) {
  CQueltXmlPosition at;
  at.line = Clamped(XML_GetCurrentLineNumber(ctx->parser));
  at.column = Clamped(XML_GetCurrentColumnNumber(ctx->parser) + 1);
  return at;
}

// The line and column of input offset `at`, at or behind the last event.
// Bytes in memory in an ASCII-compatible encoding are counted here, with a
// scan for the two line-break bytes and for the characters of the current
// line from the last event on; the parser's own count (used otherwise)
// steps through the input character by character, which cost a tenth of a
// load.
CQueltXmlPosition PositionAt(ParseContext* ctx, XML_Index at) {
  if (!ctx->countLines || at < ctx->countedTo) return ParserPosition(ctx);
  std::size_t from = static_cast<std::size_t>(ctx->countedTo);
  std::size_t lineStart = from;
  const XML_Size breaks = CountLineBreaks(ctx, from, static_cast<std::size_t>(at), lineStart);
  if (breaks != 0) {
    ctx->linesBefore += breaks;
    ctx->columnsBefore = 0;
    from = lineStart;
  }
  ctx->columnsBefore += CountCharacters(ctx, from, static_cast<std::size_t>(at));
  ctx->countedTo = at;
  CQueltXmlPosition position;
  position.line = Clamped(ctx->linesBefore + 1);
  position.column = Clamped(ctx->columnsBefore + 1);
  return position;
}

// The line and column of the current event.
CQueltXmlPosition CurrentPosition(ParseContext* ctx) {
  return PositionAt(ctx, ctx->countLines ? XML_GetCurrentByteIndex(ctx->parser) : -1);
}

// Where the document type declaration that the parser reports now starts:
// the parser reports it behind its name and external identifier, so its
// "<!DOCTYPE" is looked for in the bytes before (in memory only; otherwise
// the parser's position is taken).
CQueltXmlPosition DoctypePosition(ParseContext* ctx) {
  const XML_Index now = ctx->countLines ? XML_GetCurrentByteIndex(ctx->parser) : -1;
  if (now < ctx->countedTo) return ParserPosition(ctx);
  constexpr std::string_view kOpen = "<!DOCTYPE";
  for (XML_Index at = now; at >= ctx->countedTo; --at) {
    std::size_t i = 0;
    while (i < kOpen.size() && static_cast<std::size_t>(at) + i < ctx->input[0].size() + ctx->input[1].size() &&
           InputByte(ctx, static_cast<std::size_t>(at) + i) == kOpen[i]) {
      ++i;
    }
    if (i == kOpen.size()) return PositionAt(ctx, at);
  }
  return PositionAt(ctx, now);
}

// Appends parser text (always UTF-8) to `out`, decoded in place as
// CharToString would decode it.
void AppendText(const XML_Char* text, std::size_t length, std::wstring& out) {
  pdfxmp::AppendDecodedUtf8(text, length, out);
}

#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
// Widens the 8 bytes at `text` to the 8 characters at `out`; false, with
// nothing written, when one of them is beyond ASCII.
bool WidenAsciiBlock(const XML_Char* text, wchar_t* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  if (_mm_movemask_epi8(bytes) != 0) return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i units = _mm_unpacklo_epi8(bytes, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(units, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(units, zero));
  return true;
}
#endif

// Copies the `length` bytes at `text` to `out` as characters of the same
// values; false when one of them is beyond ASCII (what `out` then holds is
// of no use).
bool WidenAscii(const XML_Char* text, std::size_t length, wchar_t* out) {
#if defined(__SSE2__) && WCHAR_MAX > 0xFFFF
  // Eight bytes at a time; the last eight overlap the block before them
  // when the length is no multiple of eight (their characters are written
  // twice, with the same values).
  if (length >= 8) {
    for (std::size_t at = 0;; at += 8) {
      if (at + 8 > length) at = length - 8;
      if (!WidenAsciiBlock(text + at, out + at)) return false;
      if (at + 8 == length) return true;
    }
  }
#endif
  unsigned char seen = 0;  // every byte or-ed in: bit 7 set for non-ASCII
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    seen |= byte;
    out[i] = static_cast<wchar_t>(byte);
  }
  return seen < 0x80;
}

// Stores the decoded parser text in `out` (empty) with no spare capacity:
// the tree keeps every string for as long as it lives, and appending would
// leave a longer buffer (the growth of an append, or one wide character
// per input byte of multi-byte text). ASCII is widened in one pass into a
// string sized once; anything else is decoded into the context's scratch
// string first. Returns false for text beyond ASCII.
bool SetText(ParseContext* ctx, const XML_Char* text, std::size_t length, std::wstring& out) {
  std::wstring wide(length, L'\0');
  if (WidenAscii(text, length, &wide[0])) {
    out = std::move(wide);
    return true;
  }
  ctx->piece.clear();
  AppendText(text, length, ctx->piece);
  out = std::wstring(ctx->piece);
  return false;
}

void SetText(ParseContext* ctx, const XML_Char* text, std::wstring& out) {
  if (text != nullptr) SetText(ctx, text, std::char_traits<char>::length(text), out);
}

// Names of the nodes the parser's events make; each node gets a copy of
// exactly their length. Never destroyed, as documents may load during exit.
const std::wstring& TextName() {
  static const std::wstring* const name = new std::wstring(L"text");
  return *name;
}

const std::wstring& CdataName() {
  static const std::wstring* const name = new std::wstring(L"cdata");
  return *name;
}

const std::wstring& CommentName() {
  static const std::wstring* const name = new std::wstring(L"comment");
  return *name;
}

// A new node of `type` named `name`, whose other text is filled in place by
// the caller (the constructor would copy it).
std::unique_ptr<CQueltXmlNode> NewNode(CQueltXmlNodeType type, ParseContext* ctx,
                                       const std::wstring& name = std::wstring()) {
  const CQueltXmlPosition at = CurrentPosition(ctx);
  std::unique_ptr<CQueltXmlNode> node(new CQueltXmlNode(type, name, std::wstring(), at.line));
  // A text node may take in white space dropped in front of it, so where it
  // starts depends on how its run came in pieces: it gets no column.
  if (type != eTextNode) node->m_column = at.column;
  return node;
}

// Stores a name converted for the tree in `out`; one with characters beyond
// ASCII is noted for the check after the parse.
void SetName(ParseContext* ctx, const XML_Char* name, std::wstring& out) {
  if (name == nullptr) return;
  if (!SetText(ctx, name, std::char_traits<char>::length(name), out)) ctx->wideNames.insert(out);
}

// Gives the run gathered in `run` to its node.
void FinishRun(ParseContext* ctx) {
  std::wstring(ctx->run.text()).swap(ctx->openText->m_value);
  ctx->run.Release();
  ctx->runHeld = false;
}

// Any markup ends the current run of character data.
void CloseText(ParseContext* ctx) {
  // A run of one piece already holds it in a buffer of its exact length.
  if (ctx->openText != nullptr && ctx->runHeld) FinishRun(ctx);
  ctx->openText = nullptr;
  ctx->droppedBlank.clear();
  ctx->droppedBlankEnd = -1;
}

// Inserts `node` behind the last child of the current parent, keeping
// document order without walking the child list.
CQueltXmlNode* Insert(ParseContext* ctx, std::unique_ptr<CQueltXmlNode> node) {
  CQueltXmlNode* raw = node.release();
  ctx->parent->InsertChildAfter(raw, ctx->lastChild);
  ctx->lastChild = raw;
  return raw;
}

void XMLCALL StartElementHnd(void* userData, const XML_Char* name, const XML_Char** atts) {
  Guarded(userData, [&](ParseContext* ctx) {
    if (ctx->depth >= kMaxXmlNestingDepth) {
      Abort(ctx, "elements are nested too deeply");
      return;
    }
    std::unique_ptr<CQueltXmlNode> node = NewNode(eElementNode, ctx);
    SetName(ctx, name, node->m_name);
    // Chained in order directly: AddAttribute walks the list per call, which
    // an element with many attributes would turn quadratic.
    CQueltXmlAttribute** tail = &node->m_pFirstAttr;
    for (int i = 0; atts != nullptr && atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
      *tail = new CQueltXmlAttribute(std::wstring(), std::wstring(), nullptr);
      SetName(ctx, atts[i], (*tail)->m_name);
      SetText(ctx, atts[i + 1], (*tail)->m_value);
      tail = &(*tail)->m_pNext;
    }
    CloseText(ctx);
    ctx->parent = Insert(ctx, std::move(node));
    ctx->lastChild = nullptr;
    ++ctx->depth;
  });
}

void XMLCALL EndElementHnd(void* userData, const XML_Char* /*name*/) {
  Guarded(userData, [](ParseContext* ctx) {
    CloseText(ctx);
    if (ctx->parent->m_pParent == nullptr) return;  // unbalanced: cannot happen
    ctx->lastChild = ctx->parent;
    ctx->parent = ctx->parent->m_pParent;
    --ctx->depth;
  });
}

// Expat delivers one run of character data in pieces: line breaks and
// references separately, and wherever an input block ends. A piece that
// starts exactly where a dropped whitespace piece ended, and is itself plain
// data (no line break, no reference), is the rest of a piece cut by a block
// boundary; the two are joined so that the tree never depends on where the
// blocks fall.
//
// Line breaks and references always arrive as one character of their own. A
// reference takes at least 4 input bytes ("&lt;") for a character of the
// Basic Multilingual Plane, and more than 4 for one beyond it, while a plain
// character takes at most 3, or 4 beyond that plane, in every input encoding
// the parser reads (UTF-8, UTF-16, single-byte ones). So the count of input
// bytes tells them apart whatever the encoding.
bool IsPlainData(const std::wstring& piece, int byteCount) {
  if (piece.size() != 1) return true;
  if (piece[0] == L'\n') return false;
  return byteCount <= (static_cast<uint32_t>(piece[0]) >= 0x10000 ? 4 : 3);
}

// True when the parser text is only blanks, tabs and line breaks: the
// UTF-8 bytes of a piece that IsWhiteOnly would find white.
bool IsWhiteBytes(const XML_Char* s, std::size_t length) {
  // Bit c set for each white byte c (all below 64).
  constexpr uint64_t kWhite =
      (uint64_t{1} << '\t') | (uint64_t{1} << '\n') | (uint64_t{1} << '\r') | (uint64_t{1} << ' ');
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c > ' ' || ((kWhite >> c) & 1) == 0) return false;
  }
  return true;
}

// True when the current piece comes from the replacement text of a
// declared entity: the parser then reports the entity's reference ("&e;")
// as the piece's input, which does not start with "&#" as a character
// reference does (the bytes are read in UTF-8 or single-byte order, or in
// either UTF-16 order). Such white space is literal white space of the
// entity's text, whatever the length of the entity's name.
bool IsEntityText(const ParseContext* ctx) {
  int offset = 0;
  int size = 0;
  const char* buffer = XML_GetInputContext(ctx->parser, &offset, &size);
  if (buffer == nullptr || offset < 0 || size - offset < 4) return false;
  const char* b = buffer + offset;
  if (b[0] == '&') return b[1] != '#' && !(b[1] == '\0' && b[2] == '#');
  if (b[0] == '\0' && b[1] == '&') return b[3] != '#';
  return false;
}

// True when the white piece `s` is a character reference ("&#xA;",
// "&#9;", ...): white space the writer spelt out so that it is kept, which
// is text like any other. A reference is a piece of one character and
// takes at least 4 input bytes; a literal white character takes 1 (2 in
// UTF-16). A line feed also stands for a literal CR LF, 2 bytes (4 in
// UTF-16), while its shortest reference ("&#10;") takes 5. A literal CR
// always arrives as a line feed, so a lone CR is always a reference.
bool IsWhiteReference(const ParseContext* ctx, const XML_Char* s, std::size_t length) {
  if (length != 1) return false;
  return XML_GetCurrentByteCount(ctx->parser) >= (s[0] == '\n' ? 5 : 4) && !IsEntityText(ctx);
}

// A piece of literal white bytes while white space is dropped. Dropped
// without decoding: white bytes are their own characters. A line break,
// and a single character that took more than 3 bytes (here the text of a
// declared entity), is a piece of its own and ends the dropped run: what
// follows it is no rest of the same piece (see IsPlainData).
void DropBlank(ParseContext* ctx, const XML_Char* s, std::size_t length) {
  if (length == 1 && s[0] == '\n') {
    CloseText(ctx);
    return;
  }
  const int byteCount = XML_GetCurrentByteCount(ctx->parser);
  if (length == 1 && byteCount > 3) {
    CloseText(ctx);
    return;
  }
  const XML_Index start = XML_GetCurrentByteIndex(ctx->parser);
  if (ctx->droppedBlankEnd < 0 || start != ctx->droppedBlankEnd) ctx->droppedBlank.clear();
  ctx->droppedBlank.append(s, length);
  ctx->droppedBlankEnd = start + byteCount;
}

// A piece that starts a run: a new text node, which takes the dropped
// white space in front of it when it continues that piece. A reference
// (no plain data) takes none of it, as white space before markup is not
// taken either; a white one starts the run all the same.
void StartText(ParseContext* ctx, const XML_Char* s, std::size_t length) {
  const XML_Index start = XML_GetCurrentByteIndex(ctx->parser);
  const int byteCount = XML_GetCurrentByteCount(ctx->parser);
  const bool continues = ctx->droppedBlankEnd >= 0 && start == ctx->droppedBlankEnd;
  std::unique_ptr<CQueltXmlNode> node = NewNode(eTextNode, ctx, TextName());
  std::wstring& value = node->m_value;
  SetText(ctx, s, length, value);
  const bool plain = IsPlainData(value, byteCount);
  if (plain && continues) {
    std::wstring& joined = ctx->piece;
    joined.assign(ctx->droppedBlank.begin(), ctx->droppedBlank.end());
    joined.append(value);
    value = std::wstring(joined);
  }
  CloseText(ctx);
  if (plain && ctx->skipWhitespace && IsWhiteOnly(value)) {
    // Blank once decoded (cannot happen for UTF-8 parser text).
    for (const wchar_t c : value) ctx->droppedBlank.push_back(static_cast<char>(c));
    ctx->droppedBlankEnd = start + byteCount;
    return;
  }
  ctx->openText = Insert(ctx, std::move(node));
}

void XMLCALL TextHnd(void* userData, const XML_Char* s, int len) {
  Guarded(userData, [&](ParseContext* ctx) {
    const std::size_t length = static_cast<std::size_t>(static_cast<long long>(len));
    if (ctx->openText != nullptr) {
      if (!ctx->runHeld) {
        ctx->run.text().assign(ctx->openText->m_value);
        ctx->runHeld = true;
      }
      AppendText(s, length, ctx->run.text());
    } else if (ctx->skipWhitespace && IsWhiteBytes(s, length) && !IsWhiteReference(ctx, s, length)) {
      DropBlank(ctx, s, length);
    } else {
      StartText(ctx, s, length);
    }
  });
}

void XMLCALL StartCdataHnd(void* userData) {
  Guarded(userData, [](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node = NewNode(eCDataNode, ctx, CdataName());
    ctx->openText = Insert(ctx, std::move(node));
  });
}

void XMLCALL EndCdataHnd(void* userData) {
  Guarded(userData, [](ParseContext* ctx) { CloseText(ctx); });
}

void XMLCALL CommentHnd(void* userData, const XML_Char* data) {
  Guarded(userData, [&](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node = NewNode(eCommentNode, ctx, CommentName());
    SetText(ctx, data, node->m_value);
    Insert(ctx, std::move(node));
  });
}

void XMLCALL PIHnd(void* userData, const XML_Char* target, const XML_Char* data) {
  Guarded(userData, [&](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node = NewNode(eProcessingInstructionNode, ctx);
    SetName(ctx, target, node->m_name);
    SetText(ctx, data, node->m_value);
    Insert(ctx, std::move(node));
  });
}

// Finds `key` (e.g. "version=") literally; the byte after it is the quote,
// and the value runs to the next such quote or to the end of the text.
void ReadPseudoAttribute(std::string_view decl, std::string_view key, std::string* out) {
  const std::size_t keyPos = decl.find(key);
  if (keyPos == std::string_view::npos) return;
  const std::size_t quotePos = keyPos + key.size();
  if (quotePos >= decl.size()) return;
  const std::size_t valueStart = quotePos + 1;
  const std::size_t valueEnd = decl.find(decl[quotePos], valueStart);
  const std::string_view value =
      decl.substr(valueStart, valueEnd == std::string_view::npos ? std::string_view::npos : valueEnd - valueStart);
  out->assign(value.data(), value.size());
}

// Receives the markup no other callback takes (the XML declaration, the
// document type declaration, prolog whitespace, references to entities the
// parser does not read). The declaration is read and the first unread
// reference noted; the rest is dropped.
void XMLCALL DefaultHnd(void* userData, const XML_Char* s, int len) {
  Guarded(userData, [&](ParseContext* ctx) {
    // A reference in content that the parser hands over instead of reading
    // it: an external entity (never fetched) or one declared nowhere that
    // an external subset might have declared. Its text is missing.
    if (len >= 3 && s[0] == '&' && s[len - 1] == ';') {
      if (ctx->unreadEntity.empty()) {
        ctx->unreadEntity = CQueltMBConv::Ut8Converter()->ToWC(std::string(s + 1, static_cast<std::size_t>(len - 2)));
      }
      return;
    }
    static const char kDeclStart[] = "<?xml ";
    if (len < 7 || std::char_traits<char>::compare(s, kDeclStart, 6) != 0) return;
    const std::string_view decl(s, static_cast<std::size_t>(len));
    ReadPseudoAttribute(decl, "encoding=", &ctx->encoding);
    ReadPseudoAttribute(decl, "version=", &ctx->version);
  });
}

void XMLCALL StartDoctypeHnd(void* userData, const XML_Char* /*name*/, const XML_Char* /*systemId*/,
                             const XML_Char* /*publicId*/, int /*hasInternalSubset*/) {
  Guarded(userData, [](ParseContext* ctx) {
    ctx->hasDoctype = true;
    ctx->doctypeAt = DoctypePosition(ctx);
  });
}

// An encoding outside Expat's own set: every byte is mapped on its own
// through the converter (which converts UTF-8 whatever the name), so ASCII
// maps to itself and other bytes to what a lone byte decodes to.
int XMLCALL UnknownEncodingHnd(void* /*handlerData*/, const XML_Char* name, XML_Encoding* info) {
  try {
    const CQueltMBConv converter(name != nullptr ? std::string(name) : std::string());
    info->map[0] = 0;
    for (int byte = 1; byte < 256; ++byte) {
      const char single[2] = {static_cast<char>(byte), '\0'};
      const std::wstring decoded = converter.ToWC(single);
      info->map[byte] = decoded.empty() ? -1 : static_cast<int>(decoded[0]);
    }
  } catch (...) {
    return XML_STATUS_ERROR;
  }
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFree>;

// Input up to this size leaves the parser fit to be kept for the next load:
// a reset parser keeps its input buffer, and one large packet must not pin
// a large buffer for the life of the thread.
constexpr std::size_t kKeptParserInput = 64 * 1024;

// The parser this thread keeps between loads. Creating a parser costs a
// dozen allocations and a system call for its hash salt, and its input
// buffer is a large allocation that first makes the allocator sort every
// small block freed since (the nodes of the last tree); a reset parser has
// all of that already. Each thread draws one random hash salt and gives it
// to every parser it uses, as a process does for its own hash tables.
struct ThreadParser {
  XML_Parser parser = nullptr;
  bool leased = false;
  unsigned long salt = 0;
  ~ThreadParser() {
    if (parser != nullptr) XML_ParserFree(parser);
  }
};

thread_local ThreadParser t_parser;

// A parser for one load: the thread's kept one when it is free (a load
// inside a load gets a parser of its own), reset to a new document with no
// handlers. Unless Keep() is called, a kept parser is freed afterwards.
class ParserLease {
 public:
  ParserLease() {
    while (t_parser.salt == 0) arc4random_buf(&t_parser.salt, sizeof t_parser.salt);
    if (t_parser.leased) {
      m_parser = XML_ParserCreate(nullptr);
      m_own = true;
    } else {
      if (t_parser.parser != nullptr && !XML_ParserReset(t_parser.parser, nullptr)) {
        XML_ParserFree(t_parser.parser);
        t_parser.parser = nullptr;
      }
      if (t_parser.parser == nullptr) t_parser.parser = XML_ParserCreate(nullptr);
      m_parser = t_parser.parser;
      t_parser.leased = m_parser != nullptr;
    }
    if (m_parser != nullptr) XML_SetHashSalt(m_parser, t_parser.salt);
  }

  ~ParserLease() {
    if (m_parser == nullptr) return;
    if (m_own) {
      XML_ParserFree(m_parser);
      return;
    }
    t_parser.leased = false;
    if (!m_keep) {
      XML_ParserFree(t_parser.parser);
      t_parser.parser = nullptr;
    }
  }

  ParserLease(const ParserLease&) = delete;
  ParserLease& operator=(const ParserLease&) = delete;

  XML_Parser get() const { return m_parser; }
  // The parser may serve the thread's next load.
  void Keep() { m_keep = true; }

 private:
  XML_Parser m_parser = nullptr;
  bool m_own = false;
  bool m_keep = false;
};

void ConfigureParser(XML_Parser parser, ParseContext* ctx) {
  XML_SetUserData(parser, ctx);
  XML_SetElementHandler(parser, StartElementHnd, EndElementHnd);
  XML_SetCharacterDataHandler(parser, TextHnd);
  XML_SetCdataSectionHandler(parser, StartCdataHnd, EndCdataHnd);
  XML_SetCommentHandler(parser, CommentHnd);
  XML_SetProcessingInstructionHandler(parser, PIHnd);
  // The expanding form: references to internal entities in content are
  // read as their declarations say (within the amplification bound below),
  // so that no text vanishes; references to external entities still go to
  // DefaultHnd, which notes them, and are never read.
  XML_SetDefaultHandlerExpand(parser, DefaultHnd);
  XML_SetStartDoctypeDeclHandler(parser, StartDoctypeHnd);
  XML_SetUnknownEncodingHandler(parser, UnknownEncodingHnd, nullptr);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kXmlEntityExpansionThreshold);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kXmlMaxEntityAmplification);
}

// Size of the next block: kXmlLoadBlockSize, unless the parser has been fed
// kXmlStalledTokenBytes or more without reporting anything (one huge
// token); then as much as is pending, so that each rescan of the token
// is paid for by as many new bytes.
std::size_t NextBlockSize(std::size_t stalledBytes) {
  if (stalledBytes < kXmlStalledTokenBytes) return kXmlLoadBlockSize;
  return stalledBytes < kXmlMaxLoadBlockSize ? stalledBytes : kXmlMaxLoadBlockSize;
}

// Feeds the stream block by block; a block that comes back short is the
// final one (an input whose length is a multiple of the block size ends
// with an empty final block).
bool Feed(XML_Parser parser, std::istream& stream, const ParseContext& ctx) {
  std::vector<char> block(kXmlLoadBlockSize);
  std::size_t stalledBytes = 0;
  for (;;) {
    block.resize(NextBlockSize(stalledBytes));
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = stream.gcount();
    const bool isFinal = got < static_cast<std::streamsize>(block.size());
    const unsigned long long eventsBefore = ctx.events;
    if (XML_Parse(parser, block.data(), static_cast<int>(got), isFinal ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      return false;
    }
    if (ctx.aborted) return false;
    if (isFinal) return true;
    stalledBytes = ctx.events == eventsBefore ? stalledBytes + static_cast<std::size_t>(got) : 0;
  }
}

// Hands `size` bytes already in memory to the parser: in one call when
// they fit in kXmlMemoryBlockSize, otherwise in blocks of that size. The
// parser copies what it is given into its own buffer, so blocks keep that
// copy small; a token that spans a whole block without the parser
// reporting anything makes the next block as large as the pending data, as
// for streams, so rescanning stays linear.
bool FeedBytes(XML_Parser parser, const char* data, std::size_t size, const ParseContext& ctx) {
  std::size_t stalledBytes = 0;
  for (;;) {
    std::size_t piece = stalledBytes < kXmlMemoryBlockSize ? kXmlMemoryBlockSize : stalledBytes;
    if (piece > kXmlMaxParseCall) piece = kXmlMaxParseCall;
    if (piece > size) piece = size;
    const bool isFinal = piece == size;
    const unsigned long long eventsBefore = ctx.events;
    if (XML_Parse(parser, data, static_cast<int>(piece), isFinal ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      return false;
    }
    if (ctx.aborted) return false;
    if (isFinal) return true;
    data += piece;
    size -= piece;
    stalledBytes = ctx.events == eventsBefore ? stalledBytes + piece : 0;
  }
}

// The parser judges name characters by tables of its own per input
// encoding, and those for UTF-16 and single-byte encodings take characters
// (U+00AA, for one) that its UTF-8 table refuses. What is loaded is saved as
// UTF-8 and must load again, so every name beyond ASCII must also be a name
// in UTF-8: each is parsed once as the name of an empty UTF-8 element.
bool NamesLoadAsUtf8(const std::set<std::wstring>& names, std::string* refused = nullptr) {
  if (names.empty()) return true;
  ParserPtr probe(XML_ParserCreate("UTF-8"));
  if (!probe) return false;
  for (const std::wstring& name : names) {
    const std::string utf8 = CQueltMBConv::Ut8Converter()->ToMB(name);
    const std::string element = "<" + utf8 + "/>";
    if (XML_Parse(probe.get(), element.data(), static_cast<int>(element.size()), XML_TRUE) != XML_STATUS_OK) {
      if (refused != nullptr) *refused = utf8;
      return false;
    }
    XML_ParserReset(probe.get(), "UTF-8");
  }
  return true;
}

// True when the input that starts with these pieces is in an encoding
// whose line breaks are the bytes CR and LF: no UTF-16 byte-order mark and
// no zero byte in the first two (as UTF-16 and UTF-32 text without a mark
// has); the parser reads everything else as UTF-8 or a single-byte code.
bool BreaksAreAsciiBytes(std::string_view first, std::string_view second) {
  char start[2];
  std::size_t n = 0;
  for (const std::string_view piece : {first, second}) {
    for (std::size_t i = 0; i < piece.size() && n < 2; ++i) start[n++] = piece[i];
  }
  if (n < 2 || start[0] == 0 || start[1] == 0) return false;
  const auto b0 = static_cast<unsigned char>(start[0]);
  const auto b1 = static_cast<unsigned char>(start[1]);
  return !((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE));
}

// True when one of the two pieces holds the byte `c`.
bool HasByte(const std::string_view* pieces, char c) {
  for (int i = 0; i < 2; ++i) {
    // An empty piece may have no data pointer at all.
    if (!pieces[i].empty() && std::memchr(pieces[i].data(), c, pieces[i].size()) != nullptr) return true;
  }
  return false;
}

// Parses what `feed(parser, ctx)` hands to the parser and, on success,
// replaces the document's tree, version and encoding. `memory`, when not
// null, holds the two pieces of input in memory that `feed` hands over.
// Notes on `doc` why the parse of `ctx` failed and where.
void NoteParseFailure(CQueltXmlDocument& doc, const ParseContext& ctx) {
  if (ctx.aborted) {
    doc.m_loadError = ctx.abortReason;
    doc.m_loadErrorAt = ctx.abortAt;
    return;
  }
  const XML_LChar* reason = XML_ErrorString(XML_GetErrorCode(ctx.parser));
  doc.m_loadError = reason != nullptr ? reason : "the parser failed";
  doc.m_loadErrorAt = ParserPosition(&ctx);
}

template <class FeedFn>
bool LoadWith(CQueltXmlDocument& doc, int flags, const std::string_view* memory, FeedFn&& feed) {
  doc.m_loadError.clear();
  doc.m_loadErrorAt = CQueltXmlPosition();
  ParserLease parser;
  if (parser.get() == nullptr) {
    doc.m_loadError = "the parser could not be created";
    return false;
  }
  if (memory != nullptr && memory[0].size() + memory[1].size() <= kKeptParserInput) parser.Keep();
  std::unique_ptr<CQueltXmlNode> docNode(new CQueltXmlNode(eDocumentNode, std::wstring(), std::wstring(), -1));

  ParseContext ctx;
  ctx.parser = parser.get();
  ctx.parent = docNode.get();
  ctx.skipWhitespace = (flags & 1) == 0;
  if (memory != nullptr && BreaksAreAsciiBytes(memory[0], memory[1])) {
    ctx.input[0] = memory[0];
    ctx.input[1] = memory[1];
    ctx.countLines = true;
    ctx.hasLf = HasByte(memory, '\n');
    ctx.hasCr = HasByte(memory, '\r');
  }
  ConfigureParser(parser.get(), &ctx);

  if (!feed(parser.get(), ctx)) {
    NoteParseFailure(doc, ctx);
    return false;
  }
  std::string refused;
  if (!NamesLoadAsUtf8(ctx.wideNames, &refused)) {
    doc.m_loadError = "the name " + refused + " holds a character that XML names do not allow";
    return false;
  }
  CloseText(&ctx);  // a run still open gets its text

  // Nothing from here on throws (moving a string does not): the document
  // changes all at once. A name the text did not declare stays as it was.
  if (!ctx.version.empty()) doc.m_version = std::move(ctx.version);
  if (!ctx.encoding.empty()) doc.m_encoding = std::move(ctx.encoding);
  doc.m_hasDoctype = ctx.hasDoctype;
  doc.m_doctypeAt = ctx.doctypeAt;
  doc.m_unreadEntity = std::move(ctx.unreadEntity);
  delete doc.m_pDocNode;
  doc.m_pDocNode = docNode.release();
  return true;
}

}  // namespace

bool pdfxmp::IsLoadableXmlName(const std::wstring& name) {
  return !name.empty() && NamesLoadAsUtf8(std::set<std::wstring>{name});
}

bool CQueltXmlDocument::Load(std::istream& stream, int flags) {
  try {
    return LoadWith(*this, flags, nullptr,
                    [&stream](XML_Parser parser, const ParseContext& ctx) { return Feed(parser, stream, ctx); });
  } catch (...) {
    // bad_alloc, or a stream whose exception mask makes reading throw.
    m_loadError = "the text could not be read";
    return false;
  }
}

CQueltXmlDocument::CQueltXmlDocument(std::istream& stream) : m_pDocNode(nullptr) {
  CQueltXmlDocument::Load(stream, 0);
}

bool LoadXmlBytes(CQueltXmlDocument& doc, const char* data, std::size_t size, int flags) {
  return LoadXmlBytes(doc, std::string_view(), std::string_view(data, size), flags);
}

bool LoadXmlBytes(CQueltXmlDocument& doc, std::string_view prefix, std::string_view text, int flags) {
  try {
    const std::string_view memory[2] = {prefix, text};
    return LoadWith(doc, flags, memory, [prefix, text](XML_Parser parser, const ParseContext& ctx) {
      // The tree does not depend on where the input is cut, so the prefix
      // goes first on its own, sparing a joined copy of the text.
      if (!prefix.empty() &&
          (XML_Parse(parser, prefix.data(), static_cast<int>(prefix.size()), XML_FALSE) != XML_STATUS_OK ||
           ctx.aborted)) {
        return false;
      }
      return FeedBytes(parser, text.data(), text.size(), ctx);
    });
  } catch (...) {
    // bad_alloc.
    doc.m_loadError = "out of memory";
    return false;
  }
}
