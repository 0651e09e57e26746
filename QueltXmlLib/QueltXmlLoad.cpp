// Loading a document from a byte stream through Expat.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <climits>
#include <cstdint>
#include <istream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"

// The Debian library is built with DTD support, but its header only declares
// the entity-amplification setters when XML_DTD is defined by the includer.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

std::wstring CharToString(CQueltMBConv* converter, const char* text, std::size_t length) {
  if (text == nullptr) return std::wstring();
  if (converter == nullptr) converter = CQueltMBConv::Ut8Converter();
  if (length == SIZE_MAX) return converter->ToWC(text);
  return converter->ToWC(std::string(text, length));
}

namespace {

// The loader's state for one Load call, handed to every callback.
struct ParseContext {
  XML_Parser parser = nullptr;
  CQueltMBConv* converter = nullptr;   // null: the shared UTF-8 converter
  CQueltXmlNode* parent = nullptr;     // receives the next child
  CQueltXmlNode* lastChild = nullptr;  // most recent child of `parent`
  CQueltXmlNode* openText = nullptr;   // text or CDATA node taking more text
  std::string encoding = "UTF-8";      // from the XML declaration
  std::string version;                 // from the XML declaration
  bool skipWhitespace = true;          // drop whitespace-only character data
  int depth = 0;                       // number of open elements
  bool aborted = false;                // the parser was stopped by a callback
  unsigned long long events = 0;       // callbacks so far: the parser's progress
  // A whitespace-only piece that was dropped, kept until the next piece in
  // case the input blocks cut one piece in two (see TextHnd).
  std::wstring droppedBlank;
  XML_Index droppedBlankEnd = -1;      // input offset where it ended; -1: none
  // Element, attribute and instruction names with characters beyond ASCII,
  // checked once more after the parse (see NamesLoadAsUtf8).
  std::set<std::wstring> wideNames;
};

ParseContext* Context(void* userData) { return static_cast<ParseContext*>(userData); }

// Stops the parser for good; Load then fails as for any parse error. Expat
// may still deliver a few callbacks, which see `aborted` and do nothing.
void Abort(ParseContext* ctx) {
  if (ctx->aborted) return;
  ctx->aborted = true;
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
    Abort(ctx);
  }
}

int CurrentLine(const ParseContext* ctx) {
  const XML_Size line = XML_GetCurrentLineNumber(ctx->parser);
  return line > static_cast<XML_Size>(INT32_MAX) ? INT32_MAX : static_cast<int>(line);
}

std::wstring Text(const ParseContext* ctx, const XML_Char* text, std::size_t length = SIZE_MAX) {
  return CharToString(ctx->converter, text, length);
}

// A name converted for the tree; one with characters beyond ASCII is noted
// for the check after the parse.
std::wstring Name(ParseContext* ctx, const XML_Char* name) {
  std::wstring converted = Text(ctx, name);
  for (const XML_Char* p = name; *p != 0; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80) {
      ctx->wideNames.insert(converted);
      break;
    }
  }
  return converted;
}

// Any markup ends the current run of character data.
void CloseText(ParseContext* ctx) {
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
      Abort(ctx);
      return;
    }
    std::unique_ptr<CQueltXmlNode> node(
        new CQueltXmlNode(eElementNode, Name(ctx, name), std::wstring(), CurrentLine(ctx)));
    // Chained in order directly: AddAttribute walks the list per call, which
    // an element with many attributes would turn quadratic.
    CQueltXmlAttribute** tail = &node->m_pFirstAttr;
    for (int i = 0; atts != nullptr && atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
      *tail = new CQueltXmlAttribute(Name(ctx, atts[i]), Text(ctx, atts[i + 1]), nullptr);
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

void XMLCALL TextHnd(void* userData, const XML_Char* s, int len) {
  Guarded(userData, [&](ParseContext* ctx) {
    std::wstring piece = Text(ctx, s, static_cast<std::size_t>(static_cast<long long>(len)));
    if (ctx->openText != nullptr) {
      ctx->openText->m_value += piece;
      return;
    }
    const XML_Index start = XML_GetCurrentByteIndex(ctx->parser);
    const int byteCount = XML_GetCurrentByteCount(ctx->parser);
    const bool plain = IsPlainData(piece, byteCount);
    if (plain && ctx->droppedBlankEnd >= 0 && start == ctx->droppedBlankEnd) piece = ctx->droppedBlank + piece;
    CloseText(ctx);
    if (ctx->skipWhitespace && IsWhiteOnly(piece)) {
      if (plain) {
        ctx->droppedBlank = piece;
        ctx->droppedBlankEnd = start + byteCount;
      }
      return;
    }
    std::unique_ptr<CQueltXmlNode> node(new CQueltXmlNode(eTextNode, L"text", piece, CurrentLine(ctx)));
    ctx->openText = Insert(ctx, std::move(node));
  });
}

void XMLCALL StartCdataHnd(void* userData) {
  Guarded(userData, [](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node(new CQueltXmlNode(eCDataNode, L"cdata", std::wstring(), CurrentLine(ctx)));
    ctx->openText = Insert(ctx, std::move(node));
  });
}

void XMLCALL EndCdataHnd(void* userData) {
  Guarded(userData, [](ParseContext* ctx) { CloseText(ctx); });
}

void XMLCALL CommentHnd(void* userData, const XML_Char* data) {
  Guarded(userData, [&](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node(new CQueltXmlNode(eCommentNode, L"comment", Text(ctx, data), CurrentLine(ctx)));
    Insert(ctx, std::move(node));
  });
}

void XMLCALL PIHnd(void* userData, const XML_Char* target, const XML_Char* data) {
  Guarded(userData, [&](ParseContext* ctx) {
    CloseText(ctx);
    std::unique_ptr<CQueltXmlNode> node(
        new CQueltXmlNode(eProcessingInstructionNode, Name(ctx, target), Text(ctx, data), CurrentLine(ctx)));
    Insert(ctx, std::move(node));
  });
}

// Finds `key` (e.g. "version=") literally; the byte after it is the quote,
// and the value runs to the next such quote or to the end of the text.
void ReadPseudoAttribute(const std::string& decl, const char* key, std::string* out) {
  const std::size_t keyPos = decl.find(key);
  if (keyPos == std::string::npos) return;
  const std::size_t quotePos = keyPos + std::char_traits<char>::length(key);
  if (quotePos >= decl.size()) return;
  const std::size_t valueStart = quotePos + 1;
  const std::size_t valueEnd = decl.find(decl[quotePos], valueStart);
  *out = decl.substr(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
}

// Receives the markup no other callback takes (the XML declaration, the
// document type declaration, prolog whitespace, references to declared
// entities, which are thereby dropped). Only the declaration is read.
void XMLCALL DefaultHnd(void* userData, const XML_Char* s, int len) {
  Guarded(userData, [&](ParseContext* ctx) {
    static const char kDeclStart[] = "<?xml ";
    if (len < 7 || std::char_traits<char>::compare(s, kDeclStart, 6) != 0) return;
    const std::string decl(s, static_cast<std::size_t>(len));
    ReadPseudoAttribute(decl, "encoding=", &ctx->encoding);
    ReadPseudoAttribute(decl, "version=", &ctx->version);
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

void ConfigureParser(XML_Parser parser, ParseContext* ctx) {
  XML_SetUserData(parser, ctx);
  XML_SetElementHandler(parser, StartElementHnd, EndElementHnd);
  XML_SetCharacterDataHandler(parser, TextHnd);
  XML_SetCdataSectionHandler(parser, StartCdataHnd, EndCdataHnd);
  XML_SetCommentHandler(parser, CommentHnd);
  XML_SetProcessingInstructionHandler(parser, PIHnd);
  // The non-expanding form: references to internal entities in content go
  // to DefaultHnd and are not expanded.
  XML_SetDefaultHandler(parser, DefaultHnd);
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

// The parser judges name characters by tables of its own per input
// encoding, and those for UTF-16 and single-byte encodings take characters
// (U+00AA, for one) that its UTF-8 table refuses. What is loaded is saved as
// UTF-8 and must load again, so every name beyond ASCII must also be a name
// in UTF-8: each is parsed once as the name of an empty UTF-8 element.
bool NamesLoadAsUtf8(const std::set<std::wstring>& names) {
  if (names.empty()) return true;
  ParserPtr probe(XML_ParserCreate("UTF-8"));
  if (!probe) return false;
  for (const std::wstring& name : names) {
    const std::string element = "<" + CQueltMBConv::Ut8Converter()->ToMB(name) + "/>";
    if (XML_Parse(probe.get(), element.data(), static_cast<int>(element.size()), XML_TRUE) != XML_STATUS_OK) {
      return false;
    }
    XML_ParserReset(probe.get(), "UTF-8");
  }
  return true;
}

bool LoadFromStream(CQueltXmlDocument& doc, std::istream& stream, int flags) {
  ParserPtr parser(XML_ParserCreate(nullptr));
  if (!parser) return false;
  std::unique_ptr<CQueltXmlNode> docNode(new CQueltXmlNode(eDocumentNode, std::wstring(), std::wstring(), -1));

  ParseContext ctx;
  ctx.parser = parser.get();
  ctx.parent = docNode.get();
  ctx.skipWhitespace = (flags & 1) == 0;
  ConfigureParser(parser.get(), &ctx);

  if (!Feed(parser.get(), stream, ctx) || !NamesLoadAsUtf8(ctx.wideNames)) return false;

  // Copies first, then non-throwing swaps: the document changes all at once.
  std::string version = ctx.version.empty() ? doc.m_version : ctx.version;
  std::string encoding = ctx.encoding.empty() ? doc.m_encoding : ctx.encoding;
  doc.m_version.swap(version);
  doc.m_encoding.swap(encoding);
  delete doc.m_pDocNode;
  doc.m_pDocNode = docNode.release();
  return true;
}

}  // namespace

bool CQueltXmlDocument::Load(std::istream& stream, int flags) {
  try {
    return LoadFromStream(*this, stream, flags);
  } catch (...) {
    // bad_alloc, or a stream whose exception mask makes reading throw.
    return false;
  }
}

CQueltXmlDocument::CQueltXmlDocument(std::istream& stream) : m_pDocNode(nullptr) {
  CQueltXmlDocument::Load(stream, 0);
}
