// Reading and writing entries of the document information dictionary as wide
// text.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include "pdfxmp/host/pdf/UnicodeHelper.h"

namespace {

bool IsBlank(const std::wstring& text) { return text.find_first_not_of(L' ') == std::wstring::npos; }

bool StartsWithUtf16Mark(const std::string& raw) {
  return raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFE && static_cast<unsigned char>(raw[1]) == 0xFF;
}

}  // namespace

bool CMetadataHelperBase::GetDocInfoField(const char* key, std::wstring& value, bool* isUnicode) {
  value.clear();
  if (m_pDocInfo == nullptr || key == nullptr || m_pDataBase == nullptr) return false;
  CPdfItem* item = m_pDocInfo->GetDictionaryItem(key);
  if (item == nullptr) return false;
  const auto* str = PdfItemCast<CPdfStringObject>(m_pDataBase->GetDirectObject(item));
  if (str == nullptr) return false;
  const std::string& raw = str->GetValue();
  if (isUnicode) *isUnicode = StartsWithUtf16Mark(raw);
  value = UnicodeHelper::pdfStringToUnicode(raw);
  if (IsBlank(value)) value.clear();
  return true;
}

bool CMetadataHelperBase::EnsureDocInfo() {
  if (m_pDocInfo) return true;
  if (m_pDataBase == nullptr) return false;
  CPdfIndirectObject* record = m_pDataBase->NewObject();
  if (record == nullptr) return false;
  auto* dict = new CPdfDictionary;
  record->SetDirectValue(dict);
  m_pDocInfo = dict;
  m_pDataBase->SetInfo(record);
  return true;
}

void CMetadataHelperBase::SetDocInfoField(const char* key, const std::wstring& value, bool ansi) {
  if (key == nullptr || !EnsureDocInfo()) return;
  if (value.empty()) {
    m_pDocInfo->AddDictionaryItem(key, static_cast<CPdfItem*>(nullptr));
    return;
  }
  const std::string bytes = ansi ? UnicodeHelper::unicodeStringToAnsiString(value)
                                 : UnicodeHelper::unicodeStringToPdfUnicodeString(value);
  CPdfItem* object = m_pDataBase->GetDirectObject(m_pDocInfo->GetDictionaryItem(key));
  if (object == nullptr) {
    // Absent, or a reference that leads nowhere: a direct string replaces it.
    m_pDocInfo->AddDictionaryItem(key, CPdfStringObject(bytes));
  } else if (auto* str = PdfItemCast<CPdfStringObject>(object)) {
    // Written in place, so a shared string object behind a reference changes.
    str->SetValue(bytes);
  }
  // Any other kind is the document's own business and stays as it is.
}
