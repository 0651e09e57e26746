// Serialisation of a document as UTF-8 XML text.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>

#include "pdfxmp/QueltXmlLib/QueltXmlChars_internal.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/host/platform/qpal_internal.h"

namespace {

enum EscapingMode { eEscapeNone = 0, eEscapeText = 1, eEscapeAttribute = 2 };

// Indentation is written in pieces of at most this many blanks, so that a
// large indentation step never needs one huge string.
constexpr long long kIndentationPiece = 256;

// The encoding of everything Save writes, and the name its declaration gives.
const char kWrittenEncoding[] = "UTF-8";

// The version the declaration names: the document's own when it has XML's
// form ("1." and digits), else "1.0", so that the declaration always parses
// (an empty or made-up version would make the whole document unreadable).
std::string WrittenVersion(const std::string& version) {
  bool wellFormed = version.size() > 2 && version.compare(0, 2, "1.") == 0;
  for (size_t i = 2; wellFormed && i < version.size(); ++i) wellFormed = version[i] >= '0' && version[i] <= '9';
  return wellFormed ? version : std::string("1.0");
}

const char* Escape(wchar_t c, EscapingMode mode) {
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

// Collects the UTF-8 text in a buffer of its own and hands it to the stream
// in large writes: a write per piece costs a stream sentry and a virtual
// call for every name, value and bracket. Every operation reports whether
// the stream has failed so far; Flush hands over what is still pending, and
// runs before Save returns, on failure too, so that what was made before a
// failure stays in the stream as it would with a write per piece. Without a
// stream the text goes straight into a string of the caller's, which never
// fails.
class Writer {
 public:
  explicit Writer(std::ostream& os) : m_os(&os), m_bytes(m_buffer) { m_bytes.reserve(kFlushSize + kFlushSize / 4); }
  explicit Writer(std::string& out) : m_os(nullptr), m_bytes(out) { m_bytes.reserve(m_bytes.size() + kFlushSize); }

  // ASCII markup as it is.
  bool Markup(const char* text) { return Append(text, std::strlen(text)); }
  bool Markup(const std::string& text) { return Append(text.data(), text.size()); }

  // `text` as it is written: characters that XML cannot hold (a U+0000
  // from a PDF text string, say) are dropped, so that what is written
  // always parses again; the rest is escaped for `mode`.
  bool Text(const std::wstring& text, EscapingMode mode) {
    Encode(text, mode);
    return Pending();
  }

  // The same without escaping or checking the stream afterwards.
  void RawText(const std::wstring& text) {
    Encode(text, eEscapeNone);
    Pending();
  }

  // A line feed followed by `level` blanks.
  bool Indentation(long long level) {
    static const std::string kBlanks(static_cast<size_t>(kIndentationPiece) + 1, ' ');
    m_bytes.push_back('\n');
    while (level > 0) {
      const long long piece = std::min(level, kIndentationPiece);
      if (!Append(kBlanks.data(), static_cast<size_t>(piece))) return false;
      level -= piece;
    }
    return Pending();
  }

  // Writes what is pending; false when the stream has failed.
  bool Flush() {
    if (m_os == nullptr) return true;
    if (!m_bytes.empty()) {
      m_os->write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
      m_bytes.clear();
    }
    return m_os->rdstate() == std::ios_base::goodbit;
  }

 private:
  // Pending text is handed over once it reaches this size.
  static constexpr size_t kFlushSize = 16 * 1024;

  void Encode(const std::wstring& text, EscapingMode mode) {
    const PlainTable& plain = PlainAscii(mode);
    const wchar_t* c = text.data();
    const wchar_t* const end = c + text.size();
    while (c != end) {
      // A run of ASCII characters written as they are goes in pieces of a
      // small buffer: one table look-up per character, one append per piece.
      char piece[128];
      size_t n = 0;
      while (c != end && n < sizeof piece && static_cast<uint32_t>(*c) < 0x80 && plain[static_cast<uint32_t>(*c)]) {
        piece[n++] = static_cast<char>(*c++);
      }
      if (n != 0) m_bytes.append(piece, n);
      if (c != end && n < sizeof piece) EncodeOne(*c++, mode);
    }
  }

  // For each ASCII character, whether `mode` writes it unchanged.
  using PlainTable = bool[0x80];
  static const PlainTable& PlainAscii(EscapingMode mode) {
    struct Tables {
      PlainTable byMode[3];
      Tables() {
        for (int m = 0; m < 3; ++m) {
          for (uint32_t v = 0; v < 0x80; ++v) byMode[m][v] = IsPlainAscii(static_cast<wchar_t>(v), EscapingMode(m));
        }
      }
    };
    static const Tables tables;
    return tables.byMode[mode];
  }

  // True when `c` is an ASCII character that `mode` writes unchanged.
  static bool IsPlainAscii(wchar_t c, EscapingMode mode) {
    const auto v = static_cast<uint32_t>(c);
    if (v < 0x20 || v >= 0x80) return false;
    if (v == '&' || v == '<' || v == '>') return mode == eEscapeNone;
    return v != '"' || mode != eEscapeAttribute;
  }

  void EncodeOne(wchar_t c, EscapingMode mode) {
    if (!pdfxmp::IsXmlChar(c)) return;
    if (const char* replacement = Escape(c, mode)) {
      m_bytes += replacement;
    } else if (static_cast<uint32_t>(c) < 0x80) {
      m_bytes.push_back(static_cast<char>(c));
    } else {
      pdfxmp::AppendUtf8(static_cast<uint32_t>(c), m_bytes);
    }
  }

  bool Append(const char* bytes, size_t size) {
    m_bytes.append(bytes, size);
    return Pending();
  }

  // Flushes a full buffer; false once the stream has failed.
  bool Pending() {
    if (m_os == nullptr) return true;
    if (m_bytes.size() >= kFlushSize) return Flush();
    return m_os->rdstate() == std::ios_base::goodbit;
  }

  std::ostream* m_os;
  std::string m_buffer;
  std::string& m_bytes;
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
  if (!out.Markup("<") || !out.Text(node.m_name, eEscapeNone)) return false;
  for (const CQueltXmlAttribute* attr = node.m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (!out.Markup(" ") || !out.Text(attr->m_name, eEscapeNone) || !out.Markup("=\"") ||
        !out.Text(attr->m_value, eEscapeAttribute) || !out.Markup("\"")) {
      return false;
    }
  }
  if (node.m_pFirstChild == nullptr) return out.Markup("/>");
  return out.Markup(">") && OutputChildren(out, node, level, step) && out.Markup("</") &&
         out.Text(node.m_name, eEscapeNone) && out.Markup(">");
}

bool OutputNode(Writer& out, const CQueltXmlNode& node, long long level, int step) {
  switch (node.m_type) {
    case eElementNode:
      return OutputElement(out, node, level, step);
    case eTextNode:
      if (node.m_bRawText) {
        out.RawText(node.m_value);
        return true;
      }
      return out.Text(node.m_value, eEscapeText);
    case eCDataNode:
      return out.Markup("<![CDATA[") && out.Text(node.m_value, eEscapeNone) && out.Markup("]]>");
    case eProcessingInstructionNode:
      return out.Markup("<?") && out.Text(node.m_name, eEscapeNone) && out.Markup(" ") &&
             out.Text(node.m_value, eEscapeNone) && out.Markup("?>");
    case eCommentNode:
      return out.Markup("<!--") && out.Text(node.m_value, eEscapeNone) && out.Markup("-->");
    default:
      return false;
  }
}

// Writes the declaration and every child of the document node; false at the
// first node that cannot be written.
bool OutputDocument(Writer& out, const CQueltXmlDocument& doc, int step) {
  // The bytes are UTF-8 whatever encoding the loaded text declared, so
  // that is what the declaration names: a document read as ISO-8859-1
  // must not be read back as ISO-8859-1.
  bool ok = out.Markup("<?xml version=\"" + WrittenVersion(doc.m_version) + "\" encoding=\"" + kWrittenEncoding + "\"?>\n");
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
  try {
    Writer writer(out);
    return OutputDocument(writer, doc, step);
  } catch (...) {
    return false;
  }
}
