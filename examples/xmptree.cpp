// xmptree: loads an XML or XMP file, prints its node tree and saves it again.
//
//   xmptree INPUT [OUTPUT]
//
// The tree goes to standard output, one node a line: kind, name, line number,
// attributes and text. With OUTPUT, the document is serialised (indentation
// step 2) into a temporary file beside OUTPUT that is then renamed into place,
// so OUTPUT is never left half-written.
#include <pdfxmp/pdfxmp.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

enum ExitCode { kOk = 0, kUsage = 1, kLoadFailed = 2, kSaveFailed = 3 };

std::string Utf8(const std::wstring& text) { return CQueltMBConv::Ut8Converter()->ToMB(text); }

const char* KindName(CQueltXmlNodeType type) {
  switch (type) {
    case eElementNode: return "element";
    case eTextNode: return "text";
    case eCDataNode: return "cdata";
    case eProcessingInstructionNode: return "pi";
    case eCommentNode: return "comment";
    case eDocumentNode: return "document";
  }
  return "?";
}

void PrintNode(const CQueltXmlNode* node, int depth) {
  for (; node != nullptr; node = node->m_pNext) {
    std::cout << std::string(depth * 2, ' ') << KindName(node->m_type) << ' ' << Utf8(node->m_name)
              << " @" << node->m_line;
    for (const CQueltXmlAttribute* a = node->m_pFirstAttr; a != nullptr; a = a->m_pNext)
      std::cout << ' ' << Utf8(a->m_name) << "=\"" << Utf8(a->m_value) << '"';
    if (!node->m_value.empty()) std::cout << " : " << Utf8(node->m_value);
    std::cout << '\n';
    PrintNode(node->m_pFirstChild, depth + 1);
  }
}

bool SaveAtomically(const CQueltXmlDocument& doc, const std::string& path) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !doc.Save(out, 2) || !out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: xmptree INPUT [OUTPUT]\n";
    return kUsage;
  }
  std::ifstream in(argv[1], std::ios::binary);
  CQueltXmlDocument doc;
  if (!in || !doc.Load(in, 0)) {
    std::cerr << "xmptree: " << argv[1] << ": not well-formed XML or unreadable\n";
    return kLoadFailed;
  }
  std::cout << "version=\"" << doc.m_version << "\" encoding=\"" << doc.m_encoding << "\"\n";
  PrintNode(doc.m_pDocNode, 0);
  if (argc == 3 && !SaveAtomically(doc, argv[2])) {
    std::cerr << "xmptree: cannot write " << argv[2] << '\n';
    return kSaveFailed;
  }
  return kOk;
}
