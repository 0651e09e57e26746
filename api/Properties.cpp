// Reading the Info dictionary, the standard properties and the packet, and
// setting one standard property on both sides.
#include <exception>
#include <sstream>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/api/ApiHelper_internal.h"
#include "pdfxmp/api/Changes_internal.h"
#include "pdfxmp/api/Metadata.h"
#include "pdfxmp/host/pdf/UnicodeHelper.h"

namespace pdfxmp {

using detail::SetError;
using detail::StandardProperty;
using detail::Utf8;
using detail::Wide;

namespace {

// An Info value as text: strings decoded, other kinds described.
std::string DescribeInfoValue(IPdfObjectDataBase& db, CPdfItem* item) {
  // Info values may be indirect, so the kind is tested on the resolved object. The unresolved item
  // is still needed on the next line: a reference that leads nowhere gives "<missing object>",
  // while a null without a reference gives "null".
  CPdfItem* value = db.GetDirectObject(item);
  if (!value) return item && item->GetKind() == ePdfItemReference ? "<missing object>" : "null";
  switch (value->GetKind()) {
    case ePdfItemString:
      return Utf8(UnicodeHelper::pdfStringToUnicode(static_cast<CPdfStringObject*>(value)->GetValue()));
    case ePdfItemName: return "/" + static_cast<CPdfNamedObject*>(value)->GetName();
    case ePdfItemInteger: return std::to_string(static_cast<CPdfIntegerObject*>(value)->GetValue());
    case ePdfItemReal: {
      // Stream output keeps the text short: 0.5 gives "0.5", where std::to_string would give
      // "0.500000".
      std::ostringstream out;
      out << static_cast<CPdfRealObject*>(value)->GetValue();
      return out.str();
    }
    case ePdfItemBoolean: return static_cast<CPdfBooleanObject*>(value)->GetValue() ? "true" : "false";
    case ePdfItemArray: return "<array>";
    case ePdfItemDictionary: return "<dictionary>";
    case ePdfItemStream: return "<stream>";
    default: break;
  }
  return "null";
}

// Length of the well-formed UTF-8 sequence at `i`, 0 when it is ill-formed.
size_t Utf8SequenceLength(const std::string& s, size_t i) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  // These bounds apply to the second byte only. Four lead bytes narrow them: E0 and F0 to refuse
  // overlong forms, ED to refuse surrogates (ED A0 80 would be U+D800), and F4 to stay at or below
  // U+10FFFF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so none of
  // them may lead a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // This must come before the continuation bytes are read. A sequence cut off by the end of the
  // text counts as ill-formed.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  }
  return n;
}

// `bytes` as UTF-8 text: UTF-16 with a byte-order mark is converted, and
// every ill-formed byte of anything else becomes U+FFFD.
std::string PacketAsUtf8(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return Utf8(UnicodeHelper::pdfStringToUnicode(bytes));
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    // Swapping each byte pair turns little-endian text into the big-endian form handled above,
    // mark included: FF FE 41 00 becomes FE FF 00 41. An odd last byte stays where it is.
    std::string swapped = bytes;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return Utf8(UnicodeHelper::pdfStringToUnicode(swapped));
  }
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = Utf8SequenceLength(bytes, i);
    // Only one byte is skipped, so decoding picks up again at the next possible lead byte. E2 82
    // 41 gives two replacement characters and then "A".
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

// The catalog's /Metadata entry, or null.
CPdfItem* MetadataEntry(IPdfObjectDataBase& db) {
  CPdfDictionary* catalog = detail::CatalogDictionary(db);
  return catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
}

std::string PacketText(IPdfObjectDataBase& db) {
  auto* stream = PdfItemCast<CPdfStreamObj>(db.Resolve(MetadataEntry(db)));
  return stream ? PacketAsUtf8(detail::ReadStreamBytes(stream)) : std::string();
}

// The PDF date of an XMP date text, or empty when it is not a valid date.
std::string PdfDateOf(const std::string& xmpDate) {
  bool exact = false;
  // The converted text is parsed back before it is accepted, so a conversion that yields something
  // other than a readable PDF date also counts as invalid.
  const std::string pdf = FormatMetaDateToASN(xmpDate, exact);
  _SYSTEMTIME st{};
  return !pdf.empty() && FormatASNtoST(pdf, st) ? pdf : std::string();
}

// `infoText`, when given, is what the Info entry gets instead of `value`.
bool SetPropertyUnguarded(IPdfObjectDataBase& db, const StandardProperty& row, const std::string& value,
                          std::string* error, const std::string* infoText = nullptr) {
  std::string infoValue = infoText ? *infoText : value;
  if (row.isDate && !value.empty()) {
    infoValue = PdfDateOf(value);
    if (infoValue.empty()) {
      SetError(error, "\"" + value + "\" is not a valid XMP date (such as 2024-06-01T12:34:56Z)");
      return false;
    }
  }
  if (!detail::CatalogDictionary(db)) {
    SetError(error, "the document has no catalog dictionary");
    return false;
  }
  CPdfItem* entry = MetadataEntry(db);
  const bool noPacket = !entry || !db.Resolve(entry);

  detail::CReportingHelper helper(db, ePDFA2b);
  helper.createMissing = true;
  const bool walked = helper.LoadPacket() == detail::PacketState::eWalked;
  if (!walked && !noPacket) {
    SetError(error, "the document's XMP packet cannot be read or its structure is not understood");
    return false;
  }
  CQueltXmlDocument* doc = walked ? helper.m_pMetadataDoc : helper.GetTemplateSchemasDoc();
  MetadataNodesToSet* nodes = walked ? &helper.m_metadataNodes : helper.GetTemplateMetadataFields();
  if (!doc || !doc->GetRoot()) {
    SetError(error, "the document has no XMP packet and the template packet is missing");
    return false;
  }
  // A document without packet must not claim PDF/A through the template.
  if (!walked) helper.DeletePDFALabel(false);

  std::wstring wide = Wide(value);
  (helper.*row.setter)(nodes, wide);
  // The setters do not report a shape they cannot write; reading back does.
  MetadataNodesToSet after;
  CMetadataHelperBase::ParseMetadata(doc, &after);
  std::string read;
  const bool present = detail::ReadStandardProperty(after, row, read);
  if (value.empty() ? present : (!present || read != value)) {
    SetError(error, std::string("the packet holds ") + row.name + " in a form that cannot be set");
    return false;
  }

  detail::InfoSnapshot backup(db);
  if (row.infoKey) helper.SetDocInfoField(row.infoKey, Wide(infoValue), row.isDate);
  if (!helper.ApplyMetadataObject(walked ? helper.m_pMetadataItem : nullptr, 0, walked)) {
    backup.Restore();
    SetError(error, "the packet could not be written back");
    return false;
  }
  return true;
}

}  // namespace

Properties ReadProperties(IPdfObjectDataBase& db) {
  Properties p;
  try {
    // The editing constructor reads and walks the packet; it reports nothing.
    CMetadataHelperBase quiet(&db, false);
    if (CPdfDictionary* info = quiet.GetDocInfoDict()) {
      for (size_t i = 0; i < info->GetSize(); ++i) {
        p.info.emplace_back(info->GetKeyAt(i), DescribeInfoValue(db, info->GetItemAt(i)));
      }
    }
    if (quiet.m_pMetadataDoc) {
      for (const StandardProperty& row : detail::StandardProperties()) {
        std::string value;
        if (!detail::ReadStandardProperty(quiet.m_metadataNodes, row, value)) continue;
        // An element is read as GetProperty reads it; an attribute (the
        // node is then its rdf:Description) is the text read above.
        const CQueltXmlNode* node = quiet.m_metadataNodes.entries[row.entry].pNode;
        PropertyValue tree;
        tree.text = value;
        if (node->m_name != L"rdf:Description") {
          if (!detail::FlattenedValue(node, value) || !detail::StructuredValue(node, tree)) {
            value = "<nested too deeply to be shown>";
            tree = PropertyValue();
            tree.text = value;
          }
        }
        p.xmp.emplace_back(row.name, value);
        p.values.emplace_back(row.name, tree);
      }
    }
    p.claim = detail::ClaimOf(quiet.m_pMetadataDoc);
    p.packet = PacketText(db);
  } catch (...) {
    // What was read so far is returned.
  }
  return p;
}

namespace {

// Runs `read` on a qualified `name`, so that nothing it throws leaves the
// library: false with the reason in `error` otherwise.
template <class Read>
bool ReadByName(const std::string& name, std::string* error, Read read) {
  try {
    if (!detail::IsQualifiedXmpName(name)) {
      SetError(error, detail::NotQualifiedError(name));
      return false;
    }
    return read();
  } catch (const std::exception& e) {
    SetError(error, std::string("internal error: ") + e.what());
  } catch (...) {
    SetError(error, "internal error");
  }
  return false;
}

}  // namespace

bool GetPropertyValue(IPdfObjectDataBase& db, const std::string& name, PropertyValue& value, std::string* error) {
  return ReadByName(name, error, [&] { return detail::GetPropertyValueByName(db, name, value, error); });
}

bool GetProperty(IPdfObjectDataBase& db, const std::string& name, std::string& value) {
  return GetProperty(db, name, value, nullptr);
}

bool GetProperty(IPdfObjectDataBase& db, const std::string& name, std::string& value, std::string* error) {
  return ReadByName(name, error, [&] { return detail::GetPropertyByName(db, name, value, error); });
}

bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value, std::string* error) {
  return SetProperty(db, name, value, SetOptions(), error);
}

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A date given in PDF form, in XMP form with the same wall clock and
// offset; anything else as it is.
std::string XmpFormOfDate(const std::string& name, const std::string& value) {
  std::wstring wide = Wide(name);
  std::string xmp;
  return !value.empty() && IsDateProperty(wide) && PdfDateToXmpDate(value, xmp) ? xmp : value;
}

// Sets the property and says what the packet must then give for it.
bool SetAndExpect(IPdfObjectDataBase& db, const std::string& name, const std::string& value, std::string& expected,
                  std::string* error) {
  expected = XmpFormOfDate(name, value);
  // Standard properties keep their Info entry in step; the rest is set by
  // name in the packet alone.
  const StandardProperty* row = detail::FindStandardProperty(name);
  if (!row) return detail::SetPropertyByName(db, name, expected, error);
  if (!row->setter) {
    SetError(error, name + " cannot be set");
    return false;
  }
  const std::vector<std::string> names = Lines(value);
  if (name != "dc:creator" || names.empty()) return SetPropertyUnguarded(db, *row, expected, error);
  // One item per name, and Info Author names them all.
  if (names.size() > 1 && detail::ReadClaim(db).compare(0, 1, "1") == 0) {
    SetError(error, "PDF/A-1 requires Info Author to equal a dc:creator of one item; give the names on one line");
    return false;
  }
  std::string author;
  for (const std::string& n : names) author += (author.empty() ? "" : ", ") + n;
  return SetPropertyUnguarded(db, *row, names.front(), error, &author) &&
         detail::SetPropertyByName(db, name, value, error);
}

}  // namespace

bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                 const SetOptions& options, std::string* error) {
  std::vector<Change> changes;
  return SetProperty(db, name, value, options, changes, error);
}

bool SetProperty(IPdfObjectDataBase& db, const std::string& name, const std::string& value,
                 const SetOptions& options, std::vector<Change>& changes, std::string* error) {
  changes.clear();
  try {
    if (!detail::IsQualifiedXmpName(name)) {
      SetError(error, detail::NotQualifiedError(name));
      return false;
    }
    if (!detail::HoldableInXml(name, value, error)) return false;
    if (!options.force && !value.empty() && !detail::DefinedForClaim(db, name, error)) return false;
    detail::InfoSnapshot info(db);
    const detail::MetadataSnapshot before = detail::TakeSnapshot(db);
    std::string expected;
    if (!SetAndExpect(db, name, value, expected, error)) return false;
    // What the packet now gives is what the file will hold.
    if (detail::HoldsValue(db, name, expected, error)) {
      changes = detail::CompareSnapshots(before, detail::TakeSnapshot(db));
      return true;
    }
    info.Restore();
  } catch (const std::exception& e) {
    SetError(error, std::string("internal error: ") + e.what());
  } catch (...) {
    SetError(error, "internal error");
  }
  return false;
}

}  // namespace pdfxmp
