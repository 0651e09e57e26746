// Loading and saving documents by file path.
#include "pdfxmp/QueltXmlLib/QueltXml.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>

#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/util/ReplaceFile.h"

void QueltFilebuf::wstrToUtf8(std::string& out, const std::wstring& text) {
  out.clear();
  for (wchar_t wc : text) {
    // wchar_t is signed: values with the top bit set land above U+10FFFF.
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 + (c >> 6));
      out += static_cast<char>(0x80 + (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 + (c >> 12));
      out += static_cast<char>(0x80 + ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 + (c & 0x3F));
    } else if (c < 0x110000) {
      out += static_cast<char>(0xF0 + (c >> 18));
      out += static_cast<char>(0x80 + ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 + ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 + (c & 0x3F));
    } else {
      out += '?';
    }
  }
}

std::basic_filebuf<char>* QueltFilebuf::open(const wchar_t* path, std::ios_base::openmode mode) {
  if (path == nullptr) return nullptr;
  try {
    std::string utf8;
    wstrToUtf8(utf8, std::wstring(path));
    if (utf8.empty()) return nullptr;
    return std::basic_filebuf<char>::open(utf8.c_str(), mode);
  } catch (...) {
    return nullptr;
  }
}

CReadFilebuf::~CReadFilebuf() = default;

CWriteFilebuf::~CWriteFilebuf() = default;

CQueltXmlDocument::CQueltXmlDocument(const std::wstring& path) : m_pDocNode(nullptr) {
  CQueltXmlDocument::Load(path, 0);
}

bool CQueltXmlDocument::Load(const std::wstring& path, int flags) {
  try {
    CReadFilebuf buffer;
    if (buffer.open(path.c_str(), std::ios_base::in | std::ios_base::binary) == nullptr) return false;
    std::istream stream(&buffer);
    return stream.good() && Load(stream, flags);
  } catch (...) {
    return false;
  }
}

bool CQueltXmlDocument::Save(const std::wstring& path, int step) const {
  // Without a root the stream form writes nothing; checking first keeps an
  // existing file from being replaced for nothing.
  if (GetRoot() == nullptr) return false;
  try {
    // The whole text is made first: a document that cannot be serialised
    // leaves the file alone, and the file is then replaced in one step.
    std::ostringstream text;
    if (!Save(text, step)) return false;
    const std::string bytes = text.str();
    std::string utf8;
    QueltFilebuf::wstrToUtf8(utf8, path);
    return WriteFileReplacing(utf8, [&bytes](std::FILE* file, std::string*) {
      return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    });
  } catch (...) {
    return false;
  }
}
