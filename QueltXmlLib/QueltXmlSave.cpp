// Serialisation of a document as UTF-8 XML text.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <algorithm>
#include <boost/format.hpp>
#include <ostream>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlChars_internal.h"

namespace {

enum EscapingMode { eEscapeText = 0, eEscapeAttribute = 1 };

// Indentation is written in pieces of at most this many blanks, so that a
// large indentation step never needs one huge string.
constexpr long long kIndentationPiece = 256;

// The encoding of everything Save writes, and the name its declaration gives.
const wchar_t kWrittenEncoding[] = L"UTF-8";

// The version the declaration names: the document's own when it has XML's
// form ("1." and digits), else "1.0", so that the declaration always parses
// (an empty or made-up version would make the whole document unreadable).
std::wstring WrittenVersion(const std::string& version) {
  bool wellFormed = version.size() > 2 && version.compare(0, 2, "1.") == 0;
  for (size_t i = 2; wellFormed && i < version.size(); ++i) wellFormed = version[i] >= '0' && version[i] <= '9';
  return wellFormed ? std::wstring(version.begin(), version.end()) : std::wstring(L"1.0");
}

// `text` as it is written: characters that XML cannot hold (a U+0000 from a
// PDF text string, say) are dropped, so that what is written always parses
// again. Returns `text` itself when it holds none, otherwise `cleaned`.
const std::wstring& WrittenText(const std::wstring& text, std::wstring& cleaned) {
  if (pdfxmp::IsXmlText(text)) return text;
  cleaned = pdfxmp::RemoveNonXmlChars(text);
  return cleaned;
}

bool OutputString(std::ostream& os, const std::wstring& text, const CQueltMBConv* conv) {
  std::wstring cleaned;
  const std::wstring& written = WrittenText(text, cleaned);
  if (written.empty()) return true;
  if (conv == nullptr) conv = CQueltMBConv::Ut8Converter();
  const std::string bytes = conv->ToMB(written);
  if (bytes.empty()) return false;
  os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return os.rdstate() == std::ios_base::goodbit;
}

const wchar_t* Escape(wchar_t c, EscapingMode mode) {
  switch (c) {
    case L'\r': return L"&#xD;";
    case L'&': return L"&amp;";
    case L'<': return L"&lt;";
    case L'>': return L"&gt;";
    default: break;
  }
  if (mode != eEscapeAttribute) return nullptr;
  switch (c) {
    case L'\t': return L"&#x9;";
    case L'\n': return L"&#xA;";
    case L'"': return L"&quot;";
    default: return nullptr;
  }
}

bool OutputEscapedString(std::ostream& os, const std::wstring& text, const CQueltMBConv* conv, EscapingMode mode) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (wchar_t c : text) {
    if (const wchar_t* replacement = Escape(c, mode)) {
      escaped += replacement;
    } else {
      escaped += c;
    }
  }
  return OutputString(os, escaped, conv);
}

// A line feed followed by `level` blanks.
bool OutputIndentation(std::ostream& os, long long level, const CQueltMBConv* conv) {
  long long piece = std::min(level, kIndentationPiece);
  if (!OutputString(os, L"\n" + std::wstring(static_cast<std::size_t>(piece), L' '), conv)) return false;
  for (level -= piece; level > 0; level -= piece) {
    piece = std::min(level, kIndentationPiece);
    if (!OutputString(os, std::wstring(static_cast<std::size_t>(piece), L' '), conv)) return false;
  }
  return true;
}

bool OutputNode(std::ostream& os, const CQueltXmlNode& node, long long level, const CQueltMBConv* conv, int step);

// Children go one level (`step` blanks) deeper; every non-text child starts
// on a new line, and so does the end tag unless the last child is text.
bool OutputChildren(std::ostream& os, const CQueltXmlNode& node, long long level, const CQueltMBConv* conv,
                    int step) {
  const long long childLevel = level + step;
  const CQueltXmlNode* last = nullptr;
  for (const CQueltXmlNode* child = node.m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (step >= 0 && child->m_type != eTextNode && !OutputIndentation(os, childLevel, conv)) return false;
    if (!OutputNode(os, *child, childLevel, conv, step)) return false;
    last = child;
  }
  if (step >= 0 && last != nullptr && last->m_type != eTextNode) return OutputIndentation(os, level, conv);
  return true;
}

bool OutputElement(std::ostream& os, const CQueltXmlNode& node, long long level, const CQueltMBConv* conv, int step) {
  if (!OutputString(os, L"<", conv) || !OutputString(os, node.m_name, conv)) return false;
  for (const CQueltXmlAttribute* attr = node.m_pFirstAttr; attr != nullptr; attr = attr->m_pNext) {
    if (!OutputString(os, L" ", conv) || !OutputString(os, attr->m_name, conv) || !OutputString(os, L"=\"", conv) ||
        !OutputEscapedString(os, attr->m_value, conv, eEscapeAttribute) || !OutputString(os, L"\"", conv)) {
      return false;
    }
  }
  if (node.m_pFirstChild == nullptr) return OutputString(os, L"/>", conv);
  return OutputString(os, L">", conv) && OutputChildren(os, node, level, conv, step) &&
         OutputString(os, L"</", conv) && OutputString(os, node.m_name, conv) && OutputString(os, L">", conv);
}

bool OutputRawText(std::ostream& os, const CQueltXmlNode& node, const CQueltMBConv* conv) {
  if (conv == nullptr) conv = CQueltMBConv::Ut8Converter();
  std::wstring cleaned;
  const std::string bytes = conv->ToMB(WrittenText(node.m_value, cleaned));
  os.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return true;
}

bool OutputNode(std::ostream& os, const CQueltXmlNode& node, long long level, const CQueltMBConv* conv, int step) {
  switch (node.m_type) {
    case eElementNode:
      return OutputElement(os, node, level, conv, step);
    case eTextNode:
      if (node.m_bRawText) return OutputRawText(os, node, conv);
      return OutputEscapedString(os, node.m_value, conv, eEscapeText);
    case eCDataNode:
      return OutputString(os, L"<![CDATA[", conv) && OutputString(os, node.m_value, conv) &&
             OutputString(os, L"]]>", conv);
    case eProcessingInstructionNode:
      return OutputString(os, L"<?", conv) && OutputString(os, node.m_name, conv) && OutputString(os, L" ", conv) &&
             OutputString(os, node.m_value, conv) && OutputString(os, L"?>", conv);
    case eCommentNode:
      return OutputString(os, L"<!--", conv) && OutputString(os, node.m_value, conv) && OutputString(os, L"-->", conv);
    default:
      return false;
  }
}

}  // namespace

bool CQueltXmlDocument::Save(std::ostream& stream, int step) const {
  if (GetRoot() == nullptr) return false;
  try {
    const CQueltMBConv conv(m_encoding);
    // The bytes are UTF-8 whatever encoding the loaded text declared, so
    // that is what the declaration names: a document read as ISO-8859-1
    // must not be read back as ISO-8859-1.
    const std::wstring declaration =
        (boost::wformat(L"<?xml version=\"%s\" encoding=\"%s\"?>\n") % WrittenVersion(m_version) % kWrittenEncoding)
            .str();
    if (!OutputString(stream, declaration, &conv)) return false;
    for (const CQueltXmlNode* child = m_pDocNode->m_pFirstChild; child != nullptr; child = child->m_pNext) {
      if (!OutputNode(stream, *child, 0, &conv, step)) return false;
      if (!OutputString(stream, L"\n", &conv)) return false;
    }
    return true;
  } catch (...) {
    // bad_alloc, or a stream whose exception mask makes a failed write throw.
    return false;
  }
}
