// Fuzz target: the value-type grammar, the base-type checks and the
// constraint expressions on arbitrary text (UTF-8; the first line is the
// type or constraint text, the rest the value). Every canonical form a check
// rewrites a value into is accepted again, unchanged; a value that the
// "base64" constraint rewrites meets it afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdfxmp/QueltXmlLib/QueltXmlEncoding.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas_internal.h"

namespace {

const wchar_t* const kBaseTypes[] = {L"Text",     L"Boolean",    L"Date",           L"Integer", L"Real",
                                     L"ProperName", L"AgentName", L"RenditionClass", L"URI",     L"URL",
                                     L"XPath",    L"Locale",     L"MIMEType",       L"Rational", L"GPSCoordinate"};

void CheckBaseType(CXMPSchemas& reg, std::wstring baseType, const std::wstring& value) {
  std::wstring v = value;
  bool changed = true;
  const bool ok = reg.IsMatchToBaseType(v, baseType, changed);
  if (!changed) {
    if (v != value) std::abort();
    return;
  }
  // A rewrite is canonical: checked again it matches and stays as it is.
  (void)ok;
  std::wstring again = v;
  bool changedAgain = true;
  if (!reg.IsMatchToBaseType(again, baseType, changedAgain) || changedAgain || again != v) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = CQueltMBConv::Ut8Converter()->ToWC(std::string(reinterpret_cast<const char*>(data), size));
  const size_t split = text.find(L'\n');
  const std::wstring head = text.substr(0, split);
  const std::wstring value = split == std::wstring::npos ? std::wstring() : text.substr(split + 1);
  CXMPSchemas& reg = XMPSchemas();

  // The grammar: the base type it finds is checked like a declared one.
  std::wstring baseType;
  CXMPSchemas::EArrayType arrayType = CXMPSchemas::eSimple;
  CXMPSchemas::EChoiceType choiceType = CXMPSchemas::eNoChoice;
  bool isLangAlt = false;
  bool isStructure = false;
  if (reg.ParsePropertyType(head, baseType, arrayType, choiceType, isLangAlt, isStructure)) {
    CheckBaseType(reg, baseType, value);
  }
  for (const wchar_t* type : kBaseTypes) CheckBaseType(reg, type, value);
  CheckBaseType(reg, head, value);

  // Constraints.
  std::wstring v = value;
  std::wstring constraint = head;
  bool changed = false;
  const bool met = reg.IsMatchToConstraint(v, constraint, nullptr, changed);
  if (changed) {
    std::wstring base64 = L"base64";
    bool again = true;
    if (met || constraint != L"base64" || !reg.IsMatchToConstraint(v, base64, nullptr, again) || again) std::abort();
  } else if (v != value) {
    std::abort();
  }
  return 0;
}
