// Reconciliation of the Info dictionary with the XMP packet: the eight
// Info/XMP pairs, the modification dates and the document identifier, and
// the catalog's PieceInfo modification stamp.
#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXmlChars_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/host/platform/CoreFoundation.h"

namespace {

namespace ids = pdfxmp::ids;

// The canonical UUID text (8-4-4-4-12 hexadecimal digits, 36 characters)
// and its terminator.
constexpr CFIndex kUuidTextCapacity = 36 + 1;

std::wstring Widen(const std::string& utf8) { return CQueltMBConv::Ut8Converter()->ToWC(utf8); }
std::string Narrow(const std::wstring& text) { return CQueltMBConv::Ut8Converter()->ToMB(text); }

// How an Info entry is present. An entry of a kind other than string or
// null is present (it differs from any XMP value) but has no text.
enum class EInfoState { eAbsent, eString, eOther };

struct InfoEntry {
  EInfoState state = EInfoState::eAbsent;
  std::wstring text;  // the string's text; empty unless state is eString
  bool isUnicode = false;

  bool Present() const { return state != EInfoState::eAbsent; }
};

// Where the packet's property of `entry` stands: its line and the 1-based
// index of its description under rdf:RDF; nothing when the packet lacks it.
void PlaceOfProperty(const MetadataNodesToSet::NodeEntry& entry, CIssueDetail& detail) {
  const CQueltXmlNode* desc = entry.pDesc;
  if (entry.pNode == nullptr || desc == nullptr || desc->m_pParent == nullptr) return;
  detail.At(entry.pNode);
  int index = 0;
  for (const CQueltXmlNode* c = desc->m_pParent->m_pFirstChild; c != nullptr; c = c->m_pNext) {
    if (c->m_type == eElementNode && c->m_name == L"rdf:Description") ++index;
    if (c == desc) {
      detail.description = index;
      return;
    }
  }
}

// State shared by every pair of one MatchDocInfoToMetadata run.
struct SyncRun {
  CMetadataHelperBase& helper;
  MetadataNodesToSet* nodes;  // the record all writes go to
  int severity;
  bool fromDocumentPacket;
  bool compare;  // report differences; also "the packet's value wins"
  // The target requires Info Author to equal a dc:creator of one item
  // (PDF/A-1); elsewhere the two are not compared by the standard.
  bool oneCreatorRequired;
  bool consent = true;

  // True when the writes go to the document's own packet (not the template).
  bool OwnPacket() const { return nodes == &helper.m_metadataNodes; }

  bool MayWrite() const { return consent && helper.m_bFixing; }

  // Reports a difference between the Info entry `key` and `xmpName` and
  // keeps the host's answer as the run's consent. The finding carries both
  // values: the Info text when the entry is a string, the packet's text when
  // it has the property. `expected` is set for an Author against a creator
  // that is not a list of one name: the one name it should hold.
  void ReportNotSync(const wchar_t* key, const wchar_t* xmpName, int entry, const InfoEntry& info, bool xmpFound,
                     const std::wstring& xmp, const std::optional<std::wstring>& expected = std::nullopt) {
    CIssueDetail detail;
    detail.property = xmpName;
    PlaceOfProperty(helper.m_metadataNodes.entries[entry], detail);
    if (info.state == EInfoState::eString) detail.infoValue = info.text;
    if (xmpFound) detail.xmpValue = xmp;
    detail.expected = expected;
    consent = helper.ReportIssue(severity, ids::V_MetaDocInfoSync,
                                 ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync,
                                 {key, xmpName, nullptr, nullptr}, detail);
  }

  // Reports an Info date that is no date, as the one finding about the pair.
  void ReportProhibitedValue(const std::wstring& infoText, const wchar_t* key) {
    CIssueDetail detail;
    detail.property = std::wstring(L"Info ") + key;
    detail.found = infoText;
    consent = helper.ReportIssue(severity, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_ProhibitedValue,
                                 {infoText.c_str(), key, nullptr, nullptr}, detail);
  }

  // True when the packet's value is the one written to both sides: it wins
  // when comparing, and stands when a packet exists but Info has nothing.
  bool PacketWins(const std::wstring& xmp, const std::wstring& info) const {
    return (compare && !xmp.empty()) || (fromDocumentPacket && info.empty());
  }

  // The value written to both sides.
  std::wstring Choose(const std::wstring& xmp, const std::wstring& info) const {
    return PacketWins(xmp, info) ? xmp : info;
  }
};

InfoEntry ReadInfoEntry(CMetadataHelperBase& helper, const char* key) {
  InfoEntry entry;
  if (helper.GetDocInfoField(key, entry.text, &entry.isUnicode)) {
    entry.state = EInfoState::eString;
    return entry;
  }
  entry.isUnicode = false;
  if (helper.m_pDocInfo == nullptr || helper.m_pDataBase == nullptr) return entry;
  CPdfItem* item = helper.m_pDataBase->GetDirectObject(helper.m_pDocInfo->GetDictionaryItem(key));
  if (item != nullptr && item->GetKind() != ePdfItemNull) entry.state = EInfoState::eOther;
  return entry;
}

// Writes `value` to the Info entry `key` (an empty value removes it). An
// entry of another kind than string is replaced: it was reported as
// different, and left in place it would be reported again after every fix.
void WriteInfoEntry(CMetadataHelperBase& helper, const char* key, const InfoEntry& entry, const std::wstring& value,
                    bool ansi) {
  if (entry.state == EInfoState::eOther && helper.m_pDocInfo != nullptr) {
    helper.m_pDocInfo->AddDictionaryItem(key, static_cast<CPdfItem*>(nullptr));
  }
  helper.SetDocInfoField(key, value, ansi);
}

// The Info text as it can be written to both sides. The packet holds only
// XML characters (a UTF-16 Info string often ends in U+0000), so they go;
// what is left is read back as Info reads it, a blank text being empty.
// Text of XML white space alone counts as empty too: the packet loader drops
// it, so written into the packet it would never be read back and the two
// sides would never agree. The comparison still sees the text as it is.
std::wstring WritableText(const std::wstring& infoText) {
  std::wstring text = pdfxmp::RemoveNonXmlChars(infoText);
  if (IsWhiteOnly(text)) text.clear();
  return text;
}

// ---------------------------------------------------------------- text pairs

struct TextPair {
  const char* key;
  const wchar_t* wideKey;
  const wchar_t* xmpName;
  int entry;  // the packet record's slot
  bool (CMetadataHelperBase::*get)(std::wstring&);
  void (CMetadataHelperBase::*set)(MetadataNodesToSet*, std::wstring&);
};

const TextPair kLeadingPairs[] = {
    {"Title", L"Title", L"dc:title", MetadataNodesToSet::eTitle, &CMetadataHelperBase::GetTitle,
     &CMetadataHelperBase::SetTitle},
    {"Subject", L"Subject", L"dc:description", MetadataNodesToSet::eDescription, &CMetadataHelperBase::GetSubject,
     &CMetadataHelperBase::SetSubject},
};
const TextPair kTrailingPairs[] = {
    {"Creator", L"Creator", L"xmp:CreatorTool", MetadataNodesToSet::eCreatorTool, &CMetadataHelperBase::GetCreator,
     &CMetadataHelperBase::SetCreatorTool},
    {"Keywords", L"Keywords", L"pdf:Keywords", MetadataNodesToSet::eKeywords, &CMetadataHelperBase::GetKeywords,
     &CMetadataHelperBase::SetKeywords},
    {"Producer", L"Producer", L"pdf:Producer", MetadataNodesToSet::eProducer, &CMetadataHelperBase::GetProducer,
     &CMetadataHelperBase::SetProducer},
};

bool IsElementNamed(const CQueltXmlNode* node, const wchar_t* name) {
  return node != nullptr && node->m_type == eElementNode && node->m_name == name;
}

// The first element among the children of `node`: comments and
// instructions between them do not count.
CQueltXmlNode* FirstElementChild(const CQueltXmlNode* node) {
  CQueltXmlNode* child = node->m_pFirstChild;
  while (child != nullptr && child->m_type != eElementNode) child = child->m_pNext;
  return child;
}

// True when the creator property holds an rdf:Seq with exactly one item: an
// Author stands for one creator, so a list of zero or several is not its
// equivalent.
bool CreatorHoldsOneItem(MetadataNodesToSet& nodes) {
  const CQueltXmlNode* creator = nodes.entries[MetadataNodesToSet::eCreator].pNode;
  if (creator == nullptr) return false;
  const CQueltXmlNode* seq = FirstElementChild(creator);
  if (!IsElementNamed(seq, L"rdf:Seq")) return false;
  int items = 0;
  for (const CQueltXmlNode* child = seq->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (child->m_type == eElementNode) ++items;
  }
  return items == 1 && IsElementNamed(FirstElementChild(seq), L"rdf:li");
}

// Makes the creator's rdf:Seq hold exactly one item, first in the sequence,
// so that the value written next is the only creator. Called only where
// that value names every creator there was (the sequence held one item or
// none, or its names were joined). A creator without an rdf:Seq is left
// alone (the setter then leaves it unchanged too).
void KeepSingleCreatorItem(MetadataNodesToSet* nodes) {
  CQueltXmlNode* creator = nodes->entries[MetadataNodesToSet::eCreator].pNode;
  if (creator == nullptr || creator == nodes->entries[MetadataNodesToSet::eCreator].pDesc) return;
  CQueltXmlNode* seq = FirstElementChild(creator);
  if (!IsElementNamed(seq, L"rdf:Seq")) return;
  if (!IsElementNamed(FirstElementChild(seq), L"rdf:li")) {
    seq->InsertChild(new CQueltXmlNode(eElementNode, L"rdf:li", L"", -1), nullptr);
  }
  const CQueltXmlNode* first = FirstElementChild(seq);
  pdfxmp::detail::RemoveChildrenIf(
      seq, [first](const CQueltXmlNode* child) { return child != first && child->m_type == eElementNode; });
}

// True when both sides already hold `value`, so that nothing is rewritten:
// an Info string keeps its bytes and the packet its text. Only for the
// document's own packet (the template's placeholders are always written)
// and a non-empty value.
bool BothSidesHold(const SyncRun& run, bool xmpFound, const std::wstring& xmp, const InfoEntry& info,
                   const std::wstring& value) {
  return run.OwnPacket() && !value.empty() && xmpFound && xmp == value &&
         (!info.Present() || (info.state == EInfoState::eString && info.text == value));
}

void SyncTextPair(SyncRun& run, const TextPair& pair) {
  CMetadataHelperBase& h = run.helper;
  std::wstring xmp;
  const bool xmpFound = (h.*pair.get)(xmp);
  const InfoEntry info = ReadInfoEntry(h, pair.key);

  if (run.compare && info.Present()) {
    const bool same = info.state == EInfoState::eString && xmpFound && xmp == info.text;
    if (!same) run.ReportNotSync(pair.wideKey, pair.xmpName, pair.entry, info, xmpFound, xmp);
  }

  std::wstring value = pdfxmp::RemoveNonXmlChars(run.Choose(xmp, WritableText(info.text)));
  if (!run.MayWrite() || BothSidesHold(run, xmpFound, xmp, info, value)) return;
  if (info.Present()) WriteInfoEntry(h, pair.key, info, value, false);
  (h.*pair.set)(run.nodes, value);
}

// The texts of the items of the creator sequence, in order. False when the
// creator is absent, or is not an rdf:Seq of rdf:li items (a shape that is
// synchronised through its first item only, as for any text).
bool ReadCreatorItems(MetadataNodesToSet& nodes, std::vector<std::wstring>& items) {
  const MetadataNodesToSet::NodeEntry& entry = nodes.entries[MetadataNodesToSet::eCreator];
  if (entry.pNode == nullptr || entry.pNode == entry.pDesc) return false;
  const CQueltXmlNode* seq = FirstElementChild(entry.pNode);
  if (!IsElementNamed(seq, L"rdf:Seq")) return false;
  for (CQueltXmlNode* child = seq->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (child->m_type != eElementNode) continue;
    if (!IsElementNamed(child, L"rdf:li")) return false;
    items.push_back(pdfxmp::detail::ItemText(child));
  }
  return true;
}

// The names of `items` in their order, joined with ", " (as `set` writes an
// Info Author for several creators); blank items name nobody and are left
// out.
std::wstring JoinNames(const std::vector<std::wstring>& items) {
  std::wstring joined;
  for (const std::wstring& item : items) {
    if (IsWhiteOnly(item)) continue;
    if (!joined.empty()) joined += L", ";
    joined += item;
  }
  return joined;
}

// A creator sequence of several names against an Info Author; nothing is
// ever dropped from the sequence.
// - Where Info Author must equal a one-item dc:creator (PDF/A-1) and Info
//   has an Author, the names become one item that names them all, and Info
//   Author the same. Preferring Info, an Author that is neither one of the
//   names nor all of them cannot be written over them without dropping
//   them: both sides then stay and the difference remains.
// - Elsewhere (PDF/A-2 and -3, no claim) the two are not required to agree:
//   both sides stay and the difference remains a warning.
void SyncSeveralCreators(SyncRun& run, const InfoEntry& info, const std::vector<std::wstring>& items) {
  if (!run.oneCreatorRequired || !info.Present()) return;
  std::wstring joined = JoinNames(items);
  if (joined.empty()) return;
  const std::wstring infoText = WritableText(info.text);
  const bool infoNamed = infoText.empty() || infoText == joined ||
                         std::find(items.begin(), items.end(), infoText) != items.end();
  if (!run.compare && !infoNamed) return;
  CMetadataHelperBase& h = run.helper;
  WriteInfoEntry(h, "Author", info, joined, false);
  KeepSingleCreatorItem(run.nodes);
  h.SetAuthor(run.nodes, joined);
}

// The texts of the rdf:li items of the creator's container, whatever its
// kind (rdf:Seq, rdf:Bag, rdf:Alt); false when it holds no container.
bool ReadAnyCreatorItems(MetadataNodesToSet& nodes, std::vector<std::wstring>& items) {
  const MetadataNodesToSet::NodeEntry& entry = nodes.entries[MetadataNodesToSet::eCreator];
  if (entry.pNode == nullptr || entry.pNode == entry.pDesc) return false;
  const CQueltXmlNode* container = FirstElementChild(entry.pNode);
  if (!IsElementNamed(container, L"rdf:Seq") && !IsElementNamed(container, L"rdf:Bag") &&
      !IsElementNamed(container, L"rdf:Alt")) {
    return false;
  }
  for (CQueltXmlNode* child = container->m_pFirstChild; child != nullptr; child = child->m_pNext) {
    if (IsElementNamed(child, L"rdf:li")) items.push_back(pdfxmp::detail::ItemText(child));
  }
  return true;
}

// Reports the Author pair as different. A creator that is not an rdf:Seq
// of one name is shown with all the names it holds, and the one name it
// should hold, Info Author, is the expected value.
void ReportAuthorDifference(SyncRun& run, const InfoEntry& info, bool xmpFound, const std::wstring& xmp,
                            bool oneItem) {
  std::wstring shown = xmp;
  std::optional<std::wstring> expected;
  if (info.state == EInfoState::eString && !oneItem) {
    std::vector<std::wstring> items;
    if (ReadAnyCreatorItems(run.helper.m_metadataNodes, items) && !JoinNames(items).empty()) {
      shown = JoinNames(items);
      xmpFound = true;
      expected = info.text;
    } else if (xmpFound && xmp == info.text) {
      expected = info.text;
    }
  }
  run.ReportNotSync(L"Author", L"dc:creator", MetadataNodesToSet::eCreator, info, xmpFound, shown, expected);
}

// The Author pair. Info is written even when the entry was absent, and an
// Author equals the packet only when the creator holds exactly one item. A
// sequence of one item (or of none) is synchronised like any text pair,
// which drops nothing; one of several items is handled by
// SyncSeveralCreators.
void SyncAuthor(SyncRun& run) {
  CMetadataHelperBase& h = run.helper;
  std::wstring xmp;
  const bool xmpFound = h.GetAuthor(xmp);
  const InfoEntry info = ReadInfoEntry(h, "Author");
  const bool oneItem = CreatorHoldsOneItem(h.m_metadataNodes);

  bool reported = false;
  if (run.compare && info.Present()) {
    const bool same = info.state == EInfoState::eString && xmpFound && xmp == info.text && oneItem;
    if (!same) {
      ReportAuthorDifference(run, info, xmpFound, xmp, oneItem);
      reported = true;
    }
  }

  std::wstring value = pdfxmp::RemoveNonXmlChars(run.Choose(xmp, WritableText(info.text)));
  if (!run.MayWrite()) return;
  std::vector<std::wstring> items;
  if (run.OwnPacket() && ReadCreatorItems(h.m_metadataNodes, items) && items.size() > 1) {
    SyncSeveralCreators(run, info, items);
    return;
  }
  // A creator of another shape and no Info Author: nothing was reported,
  // and an Info Author naming only its first item would be a new mismatch.
  // Both sides stay as they are.
  if (!reported && !info.Present() && run.OwnPacket() &&
      h.m_metadataNodes.entries[MetadataNodesToSet::eCreator].pNode != nullptr && !oneItem) {
    return;
  }
  // Info gains an Author it lacks; otherwise nothing is rewritten when both
  // sides hold the value.
  if (oneItem && info.state == EInfoState::eString && BothSidesHold(run, xmpFound, xmp, info, value)) return;
  WriteInfoEntry(h, "Author", info, value, false);
  if (!value.empty()) KeepSingleCreatorItem(run.nodes);
  h.SetAuthor(run.nodes, value);
}

// ---------------------------------------------------------------- date pairs

// The current time in both notations, taken once per run.
struct Now {
  std::string xmp;
  std::string pdf;
};

Now TakeNow() {
  _SYSTEMTIME now{};
  qpal_GetSystemTime(&now);
  Now result;
  result.xmp = CMetadataHelperBase::FormatSystemToMetaDate(now);
  bool exact = false;
  result.pdf = FormatMetaDateToASN(result.xmp, exact);
  return result;
}

// True when the Info date and the packet date name the same instant. An
// Info entry that is no string, or no PDF date (for example a date written
// in XMP syntax), never matches.
bool DatesEquivalent(const InfoEntry& info, bool xmpFound, const std::string& rawXmp) {
  if (info.state != EInfoState::eString || !xmpFound) return false;
  long long infoSeconds = 0;
  long long xmpSeconds = 0;
  return PdfDateToInstant(Narrow(info.text), infoSeconds) && XmpDateToInstant(rawXmp, xmpSeconds) &&
         infoSeconds == xmpSeconds;
}

// The UTC fields of an instant counted in seconds from 1970-01-01T00:00:00Z.
bool InstantToSystemTime(long long seconds, _SYSTEMTIME& st) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) return false;
  st = _SYSTEMTIME{};
  st.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  st.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  st.wDay = static_cast<uint16_t>(tm.tm_mday);
  st.wHour = static_cast<uint16_t>(tm.tm_hour);
  st.wMinute = static_cast<uint16_t>(tm.tm_min);
  st.wSecond = static_cast<uint16_t>(tm.tm_sec);
  return true;
}

// The PDF date of the UTC fields `st`.
std::wstring SystemTimeToPdfDate(_SYSTEMTIME& st) {
  bool exact = false;
  return Widen(FormatMetaDateToASN(CMetadataHelperBase::FormatSystemToMetaDate(st), exact));
}

// Both sides of one date pair, read and compared (steps shared by the two
// dates): the Unicode-encoding report and the difference report.
struct DateSides {
  std::wstring xmp;  // the packet date in PDF form, empty when unusable
  bool xmpFound = false;
  // The packet's text is an XMP date: it is kept as written when it wins.
  bool xmpIsDate = false;
  // The packet's text is a date with a time of day and a zone: the PDF date
  // with the same wall clock and offset; empty otherwise.
  std::wstring xmpAsWritten;
  // The packet has the property, with a blank text: no date at all.
  bool xmpBlank = false;
  InfoEntry info;
  // Both sides are present and name the same instant.
  bool equivalent = false;
  std::wstring rawXmp;  // the packet's text as written
  int entry = 0;        // the packet record's slot
};

// Reads the packet's date `text` (UTF-8) as the comparison does: every XMP
// date form names an instant (missing parts are the start of the period,
// 2019-05 is the first of May), given in PDF form. A text that is no XMP
// date keeps what the getter's lenient conversion made of it.
void ReadPacketDate(std::string text, DateSides& sides) {
  TrancateString(text);
  long long seconds = 0;
  _SYSTEMTIME st{};
  DateFields fields;
  if (!XmpDateToInstant(text, seconds, fields) || !InstantToSystemTime(seconds, st)) return;
  sides.xmp = SystemTimeToPdfDate(st);
  sides.xmpIsDate = true;
  if (fields.hasTime && fields.hasZone) {
    bool exact = false;
    sides.xmpAsWritten = Widen(FormatMetaDateToASN(text, exact));
  }
}

DateSides ReadAndCompareDates(SyncRun& run, const char* key, const wchar_t* wideKey,
                              bool (CMetadataHelperBase::*get)(std::wstring&), int entry) {
  CMetadataHelperBase& h = run.helper;
  DateSides sides;
  sides.xmpFound = (h.*get)(sides.xmp);
  sides.info = ReadInfoEntry(h, key);
  if (sides.info.isUnicode) {
    CIssueDetail detail;
    detail.property = std::wstring(L"Info ") + wideKey;
    detail.found = sides.info.text;
    h.ReportIssue(run.severity, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding,
                  {wideKey, nullptr, nullptr}, detail);
  }
  const std::string rawXmp = Narrow(pdfxmp::detail::PropertyText(h.m_metadataNodes.entries[entry], entry));
  sides.xmpBlank = sides.xmpFound && IsWhiteOnly(Widen(rawXmp));
  sides.equivalent = DatesEquivalent(sides.info, sides.xmpFound, rawXmp);
  sides.rawXmp = Widen(rawXmp);
  sides.entry = entry;
  if (sides.xmpFound) ReadPacketDate(rawXmp, sides);
  return sides;
}

// Reports the two dates as different when comparing and they do not name
// the same instant. Not called for an Info date that is no date while the
// packet has none: that is reported as the one finding about the pair.
void ReportDateDifference(SyncRun& run, const DateSides& sides, const wchar_t* key, const wchar_t* xmpName) {
  if (run.compare && sides.info.Present() && !sides.equivalent) {
    run.ReportNotSync(key, xmpName, sides.entry, sides.info, sides.xmpFound, sides.rawXmp);
  }
}

// Reads the date that is written to both sides when neither side's text
// can be kept with its zone (a packet date without one, an Info date that
// only the lenient readers take). A PDF date with a zone is taken as the
// instant it names and written in UTC: copying its wall-clock fields under
// "Z" would move the date by the offset.
bool ParseSourceDate(const std::wstring& source, _SYSTEMTIME& st) {
  st = _SYSTEMTIME{};
  long long seconds = 0;
  if (PdfDateToInstant(Narrow(source), seconds) && InstantToSystemTime(seconds, st)) return true;
  st = _SYSTEMTIME{};
  if (FormatASNtoST(Narrow(source), st)) return true;
  std::wstring text = source;
  return TryOtherDateFormat(text, st);
}

// Writes `text` to Info CreationDate as 8-bit text when Info has the entry.
void WriteInfoCreationDate(CMetadataHelperBase& h, const InfoEntry& info, const std::wstring& text) {
  if (info.Present()) WriteInfoEntry(h, "CreationDate", info, text, true);
}

// The creation date. A date that wins, or that both sides share, keeps its
// text and zone; the other side gets the same instant, with the same wall
// clock and offset where the winner has them. Only a date that is no date
// of its side's syntax is rewritten. When neither side has a date, none is
// made up: the packet and the template are left without one.
void SyncCreationDate(SyncRun& run) {
  CMetadataHelperBase& h = run.helper;
  DateSides sides = ReadAndCompareDates(run, "CreationDate", L"CreationDate", &CMetadataHelperBase::GetCreationDate,
                                        MetadataNodesToSet::eCreateDate);
  const std::wstring& infoText = sides.info.text;
  _SYSTEMTIME infoFields{};
  const bool infoIsDate = !infoText.empty() && ParseSourceDate(infoText, infoFields);
  // An Info text that names no date does not win over a packet date.
  const bool packetWins =
      run.PacketWins(sides.xmp, infoText) || (run.fromDocumentPacket && !sides.xmp.empty() && !infoIsDate);
  const bool keptEquivalent = sides.equivalent && run.OwnPacket();
  const bool infoNoDate = !keptEquivalent && !(packetWins && !sides.xmp.empty()) && !infoIsDate && !infoText.empty();
  if (!infoNoDate) ReportDateDifference(run, sides, L"CreationDate", L"xmp:CreateDate");
  if (keptEquivalent) {
    // Only a Unicode Info date is written again, as 8-bit text.
    if (run.MayWrite() && sides.info.isUnicode) WriteInfoCreationDate(h, sides.info, infoText);
    return;
  }

  if (packetWins && !sides.xmp.empty()) {
    if (!run.MayWrite()) return;
    if (!sides.xmpAsWritten.empty()) {
      // Info gets the packet's wall clock and offset.
      WriteInfoCreationDate(h, sides.info, sides.xmpAsWritten);
      return;
    }
    _SYSTEMTIME st{};
    if (!ParseSourceDate(sides.xmp, st)) return;
    const std::string result = CMetadataHelperBase::FormatSystemToMetaDate(st);
    bool exact = false;
    WriteInfoCreationDate(h, sides.info, Widen(FormatMetaDateToASN(result, exact)));
    // An XMP date without a zone or a time of day stays as written; Info
    // has its instant, which the comparison finds equal. A text that is no
    // XMP date gets the date the getter read from it.
    if (sides.xmpIsDate) return;
    std::wstring value = Widen(result);
    h.SetCreateDate(run.nodes, value);
    return;
  }

  if (!infoIsDate) {
    // Neither side has a date. An Info text that names none is reported;
    // the correction removes the Info entry, as no date can be written for
    // it.
    if (infoNoDate) run.ReportProhibitedValue(infoText, L"CreationDate");
    if (!run.MayWrite()) return;
    WriteInfoCreationDate(h, sides.info, L"");
    // The template's placeholder goes, and so does a blank packet date (no
    // date, and no valid value either); any other packet text is the
    // validation's business.
    if (!run.OwnPacket() || sides.xmpBlank) {
      std::wstring none;
      h.SetCreateDate(run.nodes, none);
    }
    return;
  }

  // The Info date wins. A PDF date goes to the packet with its wall clock
  // and offset and stays as written in Info (a Unicode one as 8-bit text);
  // a date in another form is written in UTC to both sides.
  if (!run.MayWrite()) return;
  std::string zoned;
  std::wstring value;
  if (PdfDateToXmpDate(Narrow(infoText), zoned)) {
    if (sides.info.isUnicode) WriteInfoCreationDate(h, sides.info, infoText);
    value = Widen(zoned);
  } else {
    const std::string result = CMetadataHelperBase::FormatSystemToMetaDate(infoFields);
    bool exact = false;
    WriteInfoCreationDate(h, sides.info, Widen(FormatMetaDateToASN(result, exact)));
    value = Widen(result);
  }
  h.SetCreateDate(run.nodes, value);
}

void SyncModDate(SyncRun& run, const Now& now) {
  CMetadataHelperBase& h = run.helper;
  DateSides sides =
      ReadAndCompareDates(run, "ModDate", L"ModDate", &CMetadataHelperBase::GetModDate, MetadataNodesToSet::eModifyDate);
  const std::wstring source = run.Choose(sides.xmp, sides.info.text);
  _SYSTEMTIME st{};
  const bool infoNoDate = sides.xmp.empty() && !sides.info.text.empty() && !ParseSourceDate(source, st);
  if (!infoNoDate) ReportDateDifference(run, sides, L"ModDate", L"xmp:ModifyDate");
  if (infoNoDate) run.ReportProhibitedValue(sides.info.text, L"ModDate");
  if (!run.MayWrite()) return;
  if (sides.info.Present()) WriteInfoEntry(h, "ModDate", sides.info, Widen(now.pdf), true);
  h.ChangeLastModificationDate(now.pdf);
  std::wstring value = Widen(now.xmp);
  h.SetModifyDate(run.nodes, value);
  h.SetMetadataDate(run.nodes, value);
}

// ------------------------------------------------------- document identifier

// Canonical text of a new random UUID; empty when the platform gives none.
std::string NewUuidText() {
  CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
  CFStringRef text = uuid != nullptr ? CFUUIDCreateString(kCFAllocatorDefault, uuid) : nullptr;
  char buffer[kUuidTextCapacity] = {};
  std::string result;
  if (text != nullptr && CFStringGetCString(text, buffer, kUuidTextCapacity, kCFStringEncodingUTF8)) {
    result = buffer;
  }
  CFRelease(text);
  CFRelease(uuid);
  return result;
}

// No PDF/A target requires a document identifier, so a packet that is kept
// gets none it did not have. A packet made from the template gets one: the
// identifier of the unusable packet it replaces when that carries one, so
// that the document keeps its identity, else a new one.
void SyncDocumentID(SyncRun& run) {
  CMetadataHelperBase& h = run.helper;
  if (run.OwnPacket() || !run.MayWrite()) return;
  std::wstring id;
  h.GetDocumentID(id);
  if (id.empty()) id = L"uuid:" + Widen(NewUuidText());
  h.SetDocumentID(run.nodes, id);
}

}  // namespace

bool CMetadataHelperBase::MatchDocInfoToMetadata(bool fromDocumentPacket, bool preferDocInfo) {
  if (!fromDocumentPacket) pdfxmp::detail::EnsureTemplate(*this);
  SyncRun run{*this, fromDocumentPacket ? &m_metadataNodes : &m_templateNodes,
              (m_mode == ePDFA1b || m_mode == ePDFA1a) ? 2 : 1, fromDocumentPacket,
              fromDocumentPacket && !preferDocInfo, m_mode == ePDFA1b || m_mode == ePDFA1a};

  SyncAuthor(run);
  for (const TextPair& pair : kLeadingPairs) SyncTextPair(run, pair);
  const Now now = TakeNow();
  SyncCreationDate(run);
  SyncModDate(run, now);
  for (const TextPair& pair : kTrailingPairs) SyncTextPair(run, pair);
  SyncDocumentID(run);
  return true;
}

bool CMetadataHelperBase::ChangeLastModificationDate(const std::string& date) {
  if (m_pCatalog == nullptr || m_pDataBase == nullptr) return false;
  CPdfDictionary* catalog = PdfItemCast<CPdfDictionary>(m_pCatalog->GetDirectValue());
  if (catalog == nullptr) return false;
  CPdfDictionary* pieceInfo =
      PdfItemCast<CPdfDictionary>(m_pDataBase->Resolve(catalog->GetDictionaryItem("PieceInfo")));
  if (pieceInfo == nullptr) return false;
  CPdfStringObject* lastModified =
      PdfItemCast<CPdfStringObject>(m_pDataBase->Resolve(pieceInfo->GetDictionaryItem("LastModified")));
  if (lastModified == nullptr) return false;
  lastModified->SetValue(date);
  return true;
}
