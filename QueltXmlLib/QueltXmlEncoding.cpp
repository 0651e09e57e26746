#include "QueltXmlLib/QueltXmlEncoding.h"

#include <mutex>

#include "host/qpal.h"

namespace {
constexpr uint32_t kUtf8CodePage = 65001;
}

CQueltMBConv::CQueltMBConv() : m_codePage(kUtf8CodePage) {}

CQueltMBConv::CQueltMBConv(const std::string& /*encodingName*/) : m_codePage(kUtf8CodePage) {}

std::string CQueltMBConv::ToMB(const wchar_t* text) const { return quelt::pal::ToMBCS(text, m_codePage); }

std::string CQueltMBConv::ToMB(const std::wstring& text) const { return quelt::pal::ToMBCS(text, m_codePage); }

std::wstring CQueltMBConv::ToWC(const char* text) const { return quelt::pal::ToUCS2(text, m_codePage); }

std::wstring CQueltMBConv::ToWC(const std::string& text) const { return quelt::pal::ToUCS2(text, m_codePage); }

CQueltMBConv* CQueltMBConv::Ut8Converter() {
  static std::once_flag once;
  static CQueltMBConv* shared = nullptr;
  // Never destroyed: other static objects may convert text during exit.
  std::call_once(once, [] { shared = new CQueltMBConv(); });
  return shared;
}
