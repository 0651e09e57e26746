// Info/XMP synchronisation: comparison and reporting of the eight pairs, the
// source rule in both directions, the modification dates, the document
// identifier and the host's consent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataDates_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/host/platform/qpal.h"
#include "metadata_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::CRecordingHelper;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::kFixedUuid;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

using pdfxmp_test::Creators;
using pdfxmp_test::DcDesc;
using pdfxmp_test::Desc;
using pdfxmp_test::Elem;
using pdfxmp_test::LangAlt;
using pdfxmp_test::MMDesc;
using pdfxmp_test::PdfDesc;
using pdfxmp_test::XmpDesc;

// UTF-16BE PDF text string of an ASCII text.
std::string Utf16(const std::string& ascii) {
  // The string starts with the byte order mark FE FF, and each ASCII character then follows as a
  // zero byte and its own byte: "A" gives FE FF 00 41. Callers that join two results must drop the
  // mark of the second with substr(2).
  std::string s = "\xFE\xFF";
  for (char c : ascii) {
    // The zero byte has to be pushed as a character; appended as a C string literal it would end
    // the text and add nothing.
    s.push_back('\0');
    s.push_back(c);
  }
  return s;
}

// Both constants name one instant, in XMP and in PDF notation. Tests expect them wherever the code
// under test writes the current time, so they must agree with the fixed clock installed in SetUp.
const wchar_t kNowXmp[] = L"2024-06-01T12:34:56Z";
const wchar_t kNowPdf[] = L"D:20240601123456Z";

// "uuid:" and a version 4 UUID in canonical form with upper-case letters.
bool IsRandomUuidIdentifier(const std::wstring& id) {
  // In the pattern X stands for one upper-case hex digit and V for the variant digit; other
  // characters, among them the version digit 4 and the hyphens, must match literally.
  const std::wstring pattern = L"uuid:XXXXXXXX-XXXX-4XXX-VXXX-XXXXXXXXXXXX";
  // Equal lengths are settled first, so indexing the pattern with positions of the id stays in
  // range below.
  if (id.size() != pattern.size()) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const wchar_t c = id[i];
    const bool hex = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
    switch (pattern[i]) {
      case L'X':
        if (!hex) return false;
        break;
      case L'V':
        // The variant digit has the top bits 10, which leaves 8 (1000) to B (1011). A 7 or a C in
        // this place is a hex digit but fails here.
        if (c != L'8' && c != L'9' && c != L'A' && c != L'B') return false;
        break;
      default:
        if (c != pattern[i]) return false;
    }
  }
  return true;
}

Findings NotSync(int severity, const wchar_t* key, const wchar_t* property) {
  // The result is a list of one finding, so a test can compare it with the helper's findings
  // directly, append it to a longer list or take element [0]. The four arguments are the Info key,
  // the XMP property and two unused places.
  return {Issue(severity, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync,
                {key, property, nullptr, nullptr})};
}

// A document, a recording helper on it, a fixed clock and fixed UUIDs.
class MetadataSyncTest : public ::testing::Test {
 protected:
  void SetUp() override { pdfxmp_test::UseFixedClockAndUuids(); }
  void TearDown() override {
    // The helper was built on the document's database, so it is released here while the document
    // still exists; the fixture's members go only after TearDown.
    helper.reset();
    pdfxmp_test::RestoreClockAndUuids();
  }

  // Gives the document the packet `xml` (wrapped; none when empty), then
  // makes the helper, loads and parses the packet and forgets the load
  // findings. Set the Info entries before.
  void Open(const std::string& xml, eFileValidationMode mode = ePDFA1b, bool fixing = true) {
    // An empty text sets no stream at all, so MetadataEntry() gives null in OpenRaw and the load
    // is skipped. That is how tests reach the case where the template stands in for a packet.
    if (!xml.empty()) doc->SetMetadataStream(WrapPacket(xml));
    OpenRaw(mode, fixing);
  }
  void OpenRaw(eFileValidationMode mode = ePDFA1b, bool fixing = true) {
    // The helper takes the database and the metadata entry as they are now. A stream set on the
    // document afterwards needs a new helper.
    helper = std::make_unique<CRecordingHelper>(&doc->db, doc->MetadataEntry(), mode);
    if (doc->MetadataEntry() != nullptr) {
      // A failed ASSERT returns from this function only; the calling test runs on with a helper
      // that has no parsed packet, so the first failure in the log is the one to look at.
      ASSERT_TRUE(helper->LoadMetaData(doc->MetadataEntry()));
      ASSERT_NE(0, CMetadataHelperBase::ParseMetadata(helper->m_pMetadataDoc, &helper->m_metadataNodes));
    }
    // The fixing mode is set after loading and the findings are cleared last, so a test sees just
    // what its own calls report.
    helper->m_bFixing = fixing;
    helper->ClearFindings();
  }

  // Re-reads the standard slots of the (changed) packet.
  void Reparse() {
    // A fix may create, drop or refill nodes, so the slots are emptied before the new walk.
    // Without this a slot could keep pointing to a node that has been removed, or miss one that
    // was added.
    helper->m_metadataNodes.initNodeSet();
    CMetadataHelperBase::ParseMetadata(helper->m_pMetadataDoc, &helper->m_metadataNodes);
  }

  // An Info entry as text; nullopt when it is absent or not a string.
  std::optional<std::wstring> Info(const char* key) {
    // The dictionary pointer is fetched anew before the read, so the answer does not depend on
    // what an earlier run left in m_pDocInfo.
    helper->m_pDocInfo = helper->GetDocInfoDict();
    std::wstring v;
    if (!helper->GetDocInfoField(key, v, nullptr)) return std::nullopt;
    return v;
  }
  // The kind of the Info entry; -1 when absent.
  int InfoKind(const char* key) {
    CPdfDictionary* info = helper->GetDocInfoDict();
    // The entry is resolved before its kind is read: a reference to a stream counts as a stream,
    // and a dangling reference as absent (-1). A null object that is present gives ePdfItemNull,
    // not -1.
    CPdfItem* item = info ? doc->db.GetDirectObject(info->GetDictionaryItem(key)) : nullptr;
    return item ? static_cast<int>(item->GetKind()) : -1;
  }
  // The raw text of a standard property of the packet; nullopt when absent.
  std::optional<std::wstring> Xmp(int entry) { return RawText(helper->m_metadataNodes, entry); }
  static std::optional<std::wstring> RawText(MetadataNodesToSet& nodes, int entry) {
    MetadataNodesToSet::NodeEntry& e = nodes.entries[entry];
    if (e.pNode == nullptr) return std::nullopt;
    // A node equal to its own description means attribute notation: the value sits on the
    // rdf:Description element and is read under the name kept in the entry. This test must come
    // before the others, which expect an element of the property's own.
    if (e.pNode == e.pDesc) return GetPropertyAttrubute(e.pNode, e.name);
    // These three properties hold their text in the items of an XMP array, one level deeper than
    // plain elements, so GetTextNode on the property itself would not fit them.
    if (entry == MetadataNodesToSet::eTitle || entry == MetadataNodesToSet::eCreator ||
        entry == MetadataNodesToSet::eDescription) {
      return GetArrayNode(e.pNode);
    }
    return GetTextNode(e.pNode);
  }
  // The texts of the items of the packet's dc:creator sequence; nullopt
  // when the property is absent.
  std::optional<std::vector<std::wstring>> CreatorItems() {
    CQueltXmlNode* creator = helper->m_metadataNodes.entries[MetadataNodesToSet::eCreator].pNode;
    if (creator == nullptr) return std::nullopt;
    std::vector<std::wstring> items;
    // The walk goes two levels down, from the property to its array and from there to the first
    // item. A property without an array or with an empty one gives an empty list, which the tests
    // tell apart from nullopt.
    for (CQueltXmlNode* li = creator->m_pFirstChild ? creator->m_pFirstChild->m_pFirstChild : nullptr; li;
         li = li->m_pNext) {
      items.push_back(GetTextNode(li));
    }
    return items;
  }

  // A fresh document; the helper on the old one goes first.
  void Reset() {
    // The order matters: the helper keeps the address of the old document's database, so it must
    // be gone before the document is replaced. The raw pointer doc has to follow the new holder.
    helper.reset();
    docHolder = std::make_unique<pdfxmp_test::TestDocument>();
    doc = docHolder.get();
  }

  // Members are built in this order and destroyed in reverse: doc can be taken from the holder,
  // and the helper goes before the document it points into.
  std::unique_ptr<pdfxmp_test::TestDocument> docHolder = std::make_unique<pdfxmp_test::TestDocument>();
  pdfxmp_test::TestDocument* doc = docHolder.get();
  std::unique_ptr<CRecordingHelper> helper;
};

// --- Text pairs ---------------------------------------------------------------------------

TEST_F(MetadataSyncTest, TitlePairFollowsTheSourceRuleInBothDirections) {
  struct Row {
    const char* label;
    std::optional<std::string> info;    // Info /Title bytes; nullopt: absent
    std::optional<std::string> packet;  // dc:title text; nullopt: no dc:title
    bool preferDocInfo;
    bool reported;
    std::optional<std::wstring> infoAfter;
    std::optional<std::wstring> packetAfter;
  };
  // With "A" in Info and "B" in the packet, the packet wins by default: the difference is reported
  // and both sides end as "B". With Info preferred nothing is compared or reported and both end as
  // "A". A blank Info text cannot win, so "   " against "T" ends as "T" either way.
  const Row rows[] = {
      {"packet wins", "A", "B", false, true, L"B", L"B"},
      {"Info wins", "A", "B", true, false, L"A", L"A"},
      {"equal", "A", "A", false, false, L"A", L"A"},
      {"no Info title stays absent", std::nullopt, "T", false, false, std::nullopt, L"T"},
      {"no packet title is not created", "A", std::nullopt, false, true, L"A", std::nullopt},
      {"blank Info title differs", "   ", "T", false, true, L"T", L"T"},
      {"blank Info title loses even when preferred", "   ", "T", true, false, L"T", L"T"},
      {"empty packet item takes the Info value", "A", "", false, true, L"A", L"A"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Each row gets its own document and helper, so values written by the fix of one row cannot
    // reach the next.
    Reset();
    if (row.info) doc->SetInfoString("Title", *row.info);
    // An absent title still leaves an empty dc description in the packet. The packet therefore
    // parses, and the row tests a missing property rather than a missing packet.
    Open(XmpMeta(DcDesc(row.packet ? LangAlt("dc:title", *row.packet) : std::string())));
    ASSERT_TRUE(helper->MatchDocInfoToMetadata(true, row.preferDocInfo));
    // The whole list is compared, so a second or unexpected finding fails the row as well as a
    // missing one.
    EXPECT_EQ(helper->findings, row.reported ? NotSync(2, L"Title", L"dc:title") : Findings{});
    Reparse();
    EXPECT_EQ(Info("Title"), row.infoAfter);
    EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), row.packetAfter);
  }
}

TEST_F(MetadataSyncTest, AuthorIsWrittenToInfoEvenWhenAbsentAndNeedsExactlyOneCreator) {
  using Items = std::vector<std::wstring>;
  struct Row {
    const char* label;
    std::optional<std::string> info;
    std::optional<std::vector<std::string>> creators;  // nullopt: no dc:creator
    bool preferDocInfo;
    bool reported;
    std::optional<std::wstring> infoAfter;
    std::optional<Items> creatorsAfter;
  };
  const Row rows[] = {
      {"Info gains the packet author", std::nullopt, std::vector<std::string>{"C"}, false, false, L"C", Items{L"C"}},
      {"nothing on either side", std::nullopt, std::nullopt, false, false, std::nullopt, std::nullopt},
      {"one equal creator", "X", std::vector<std::string>{"X"}, false, false, L"X", Items{L"X"}},
      {"several creators, first equal: joined", "X", std::vector<std::string>{"X", "Y", "Z"}, false, true, L"X, Y, Z",
       Items{L"X, Y, Z"}},
      {"empty sequence", "X", std::vector<std::string>{}, false, true, L"X", Items{L"X"}},
      {"empty sequence against a blank author", "  ", std::vector<std::string>{}, false, true, std::nullopt,
       std::nullopt},
      // Info names nobody of the list: writing it over the list would drop
      // both names.
      {"Info preferred over several creators", "X", std::vector<std::string>{"Y", "Z"}, true, false, L"X",
       Items{L"Y", L"Z"}},
      {"packet creator wins", "X", std::vector<std::string>{"Y"}, false, true, L"Y", Items{L"Y"}},
      // Nothing reported, so nothing is dropped: Info gains no Author that
      // would name only the first of several creators.
      {"several creators, no Info author", std::nullopt, std::vector<std::string>{"A", "B"}, false, false,
       std::nullopt, Items{L"A", L"B"}},
      {"empty sequence, no Info author", std::nullopt, std::vector<std::string>{}, false, false, std::nullopt,
       Items{}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    if (row.info) doc->SetInfoString("Author", *row.info);
    Open(XmpMeta(DcDesc(row.creators ? Creators(*row.creators) : std::string())));
    helper->MatchDocInfoToMetadata(true, row.preferDocInfo);
    EXPECT_EQ(helper->findings, row.reported ? NotSync(2, L"Author", L"dc:creator") : Findings{});
    Reparse();
    EXPECT_EQ(Info("Author"), row.infoAfter);
    EXPECT_EQ(CreatorItems(), row.creatorsAfter);
  }
}

// No name is ever dropped from a creator sequence of several items. Where
// Info Author must equal a one-item dc:creator (PDF/A-1), the names are
// joined into one item and Info Author, in their order; elsewhere both
// sides stay and the difference stays a warning. A refused difference
// changes nothing.
TEST_F(MetadataSyncTest, SeveralCreatorsAreJoinedOrKeptButNeverCut) {
  using Items = std::vector<std::wstring>;
  struct Row {
    const char* label;
    eFileValidationMode mode;
    const char* info;
    std::vector<std::string> creators;
    bool preferDocInfo;
    bool refused;
    std::wstring infoAfter;
    Items creatorsAfter;
  };
  const std::vector<std::string> abc = {"A1", "B2", "C3"};
  const Items kept = {L"A1", L"B2", L"C3"};
  const Items joined = {L"A1, B2, C3"};
  const Row rows[] = {
      {"2b: kept", ePDFA2b, "A1", abc, false, false, L"A1", kept},
      {"2b, Info preferred: kept", ePDFA2b, "A1", abc, true, false, L"A1", kept},
      {"3u: kept", ePDFA3u, "Someone", abc, false, false, L"Someone", kept},
      {"1b: joined", ePDFA1b, "A1", abc, false, false, L"A1, B2, C3", joined},
      {"1a: Info of another name: joined", ePDFA1a, "Z9", abc, false, false, L"A1, B2, C3", joined},
      {"1b, Info preferred, one of the names: joined", ePDFA1b, "B2", abc, true, false, L"A1, B2, C3", joined},
      {"1b, Info preferred, the join itself", ePDFA1b, "A1, B2, C3", abc, true, false, L"A1, B2, C3", joined},
      {"1b, Info preferred, nobody of the list: kept", ePDFA1b, "Z9", abc, true, false, L"Z9", kept},
      {"1b: blank items name nobody", ePDFA1b, "A1", {"A1", " ", "C3"}, false, false, L"A1, C3", {L"A1, C3"}},
      {"1b: refused", ePDFA1b, "A1", abc, false, true, L"A1", kept},
      // One item is synchronised as any text: nothing is shortened.
      {"2b: one item", ePDFA2b, "X", {"Y"}, false, false, L"Y", {L"Y"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    doc->SetInfoString("Author", row.info);
    Open(XmpMeta(DcDesc(Creators(row.creators))), row.mode);
    if (row.refused) helper->Refuse(ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync);
    helper->MatchDocInfoToMetadata(true, row.preferDocInfo);
    const int severity = row.mode <= ePDFA1a ? 2 : 1;
    EXPECT_EQ(helper->findings, row.preferDocInfo ? Findings{} : NotSync(severity, L"Author", L"dc:creator"));
    Reparse();
    EXPECT_EQ(Info("Author"), std::optional<std::wstring>(row.infoAfter));
    EXPECT_EQ(CreatorItems(), std::optional<Items>(row.creatorsAfter));

    // A joined or synchronised pair agrees; a kept list differs as before.
    helper->ClearFindings();
    helper->m_bFixing = false;
    helper->MatchDocInfoToMetadata(true, false);
    const bool agrees = row.creatorsAfter.size() == 1 && row.creatorsAfter[0] == row.infoAfter;
    EXPECT_EQ(helper->findings, agrees ? Findings{} : NotSync(severity, L"Author", L"dc:creator"));
  }
}

// Entries that are neither strings nor null differ from any packet value. A
// check leaves them; a consented fix replaces them with the text written to
// the packet (or removes them when the packet has none), so that the next
// check finds nothing.
TEST_F(MetadataSyncTest, InfoEntriesOfOtherKindsDifferAndTheFixReplacesThem) {
  using Make = std::function<CPdfItem*(pdfxmp_test::TestDocument&)>;
  struct Row {
    const char* label;
    const char* key;
    const wchar_t* property;
    Make make;
    bool reported;
    int kindAfterCheck;
    std::optional<std::wstring> infoAfterFix;
    int kindAfterFix;
  };
  // The packet has a title, a creator, a creation date and keywords but no dc:description. The
  // Subject row depends on that gap to show an entry being removed.
  const std::string packet = XmpMeta(DcDesc(LangAlt("dc:title", "T") + Creators({"C"})) +
                                     XmpDesc(Elem("xmp:CreateDate", "2011-05-03T10:20:30Z")) +
                                     PdfDesc(Elem("pdf:Keywords", "k")));
  // The object is created while the table is built and handed to the database when the maker runs.
  // A maker of this kind therefore serves one row and one document.
  auto indirect = [](CPdfItem* object) {
    return [object](pdfxmp_test::TestDocument& d) {
      return new CPdfReferenceObject(d.db.GetReference(d.db.AddObject(object)));
    };
  };
  // Kinds are those of the resolved object. The integer 20110503 looks like a date but is no
  // string, so it is reported and replaced by D:20110503102030Z. Null and a dangling reference
  // count as absent: no report, and the fix leaves them as they are, since an absent title is not
  // created.
  const Row rows[] = {
      {"name title", "Title", L"dc:title", [](auto&) { return new CPdfNamedObject("Foo"); }, true, ePdfItemName,
       L"T", ePdfItemString},
      {"number author", "Author", L"dc:creator", [](auto&) { return new CPdfIntegerObject(5); }, true,
       ePdfItemInteger, L"C", ePdfItemString},
      {"array keywords", "Keywords", L"pdf:Keywords", [](auto&) { return new CPdfArrayObject; }, true, ePdfItemArray,
       L"k", ePdfItemString},
      {"stream title through a reference", "Title", L"dc:title",
       [](pdfxmp_test::TestDocument& d) {
         return new CPdfReferenceObject(
             d.db.GetReference(d.db.AddObject(d.db.MakeStream(new CPdfDictionary, "T", eStreamReadInMemory))));
       },
       true, ePdfItemStream, L"T", ePdfItemString},
      {"number creation date", "CreationDate", L"xmp:CreateDate",
       [](auto&) { return new CPdfIntegerObject(20110503); }, true, ePdfItemInteger, L"D:20110503102030Z",
       ePdfItemString},
      {"number subject, no packet value: removed", "Subject", L"dc:description",
       [](auto&) { return new CPdfIntegerObject(1); }, true, ePdfItemInteger, std::nullopt, -1},
      {"null title is absent", "Title", L"dc:title", [](auto&) { return new CPdfNullObject; }, false, ePdfItemNull,
       std::nullopt, ePdfItemNull},
      {"dangling reference is absent", "Title", L"dc:title", [](auto&) { return new CPdfReferenceObject(999, 0); },
       false, -1, std::nullopt, -1},
      {"reference to an equal string", "Title", L"dc:title", indirect(new CPdfStringObject("T")), false,
       ePdfItemString, L"T", ePdfItemString},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    doc->Info()->AddDictionaryItem(row.key, row.make(*doc));
    // Widening character by character is enough because the keys are plain ASCII.
    const std::wstring key(row.key, row.key + std::strlen(row.key));
    const Findings expected = row.reported ? NotSync(2, key.c_str(), row.property) : Findings{};

    // A check without fixing reports the entry and changes nothing.
    Open(packet, ePDFA1b, false);
    helper->MatchDocInfoToMetadata(true, false);
    EXPECT_EQ(helper->findings, expected);
    EXPECT_EQ(InfoKind(row.key), row.kindAfterCheck);

    // The consented fix replaces it with the packet's text.
    helper->ClearFindings();
    helper->m_bFixing = true;
    helper->MatchDocInfoToMetadata(true, false);
    // The fixing mode changes what is written, not what is reported, so the list is the same as in
    // the check.
    EXPECT_EQ(helper->findings, expected);
    EXPECT_EQ(InfoKind(row.key), row.kindAfterFix);
    EXPECT_EQ(Info(row.key), row.infoAfterFix);
    Reparse();
    // The packet is the source in this run, so its values must come through unchanged whichever
    // Info entry was replaced.
    EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), std::optional<std::wstring>(L"T"));
    EXPECT_EQ(Xmp(MetadataNodesToSet::eKeywords), std::optional<std::wstring>(L"k"));

    // The next check finds nothing.
    helper->ClearFindings();
    helper->m_bFixing = false;
    helper->MatchDocInfoToMetadata(true, false);
    EXPECT_EQ(helper->findings, Findings{});
  }
}

// A refused report leaves an entry of another kind in place.
TEST_F(MetadataSyncTest, InfoEntryOfAnotherKindStaysWhenTheFixIsRefused) {
  doc->Info()->AddDictionaryItem("Title", new CPdfIntegerObject(5));
  Open(XmpMeta(DcDesc(LangAlt("dc:title", "T"))));
  // The helper goes on recording this message but answers it with a refusal. The finding is
  // therefore expected below although the integer stays.
  helper->Refuse(ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync);
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, NotSync(2, L"Title", L"dc:title"));
  EXPECT_EQ(InfoKind("Title"), ePdfItemInteger);
}

// --- Characters XML cannot hold -------------------------------------------------------

// UTF-16BE PDF text string of `before`, one code unit, then `after` (ASCII).
std::string Utf16WithUnit(const std::string& before, uint16_t unit, const std::string& after) {
  std::string s = Utf16(before);
  // The high byte goes first, as UTF-16BE asks: 0xD800 becomes D8 00. No check is made that the
  // unit is valid, which is what lets tests build broken text.
  s.push_back(static_cast<char>(unit >> 8));
  s.push_back(static_cast<char>(unit & 0xFF));
  // Utf16 puts a byte order mark before its text, so the one of the second part is cut off; left
  // in, it would add a U+FEFF in the middle of the string.
  return s + Utf16(after).substr(2);
}

// An Info string may hold code units XML forbids (producers often end a
// UTF-16 title with 00 00). Whichever way the value travels, the sync writes
// the text without them to both sides: the written stream parses, holds the
// rest of the text, and the next check finds nothing.
TEST_F(MetadataSyncTest, InfoTextWithCharactersXmlCannotHoldRoundTripsThroughTheWrittenPacket) {
  // The control characters sit next to the ones XML 1.0 allows below U+0020, namely tab, line feed
  // and carriage return: 0008, 000B, 000C and 000E are their nearest forbidden neighbours. A lone
  // surrogate is different: decoding turns it into U+FFFD, which XML can hold, so that character
  // is kept.
  const struct {
    const char* label;
    uint16_t unit;
    const wchar_t* kept;  // what the decoder makes of the unit and keeps
  } units[] = {
      {"U+0000", 0x0000, L""},         {"U+0001", 0x0001, L""},         {"U+0008", 0x0008, L""},
      {"U+000B", 0x000B, L""},         {"U+000C", 0x000C, L""},         {"U+000E", 0x000E, L""},
      {"U+001F", 0x001F, L""},         {"U+FFFE", 0xFFFE, L""},         {"U+FFFF", 0xFFFF, L""},
      {"lone high surrogate", 0xD800, L"\uFFFD"}, {"lone low surrogate", 0xDFFF, L"\uFFFD"},
  };
  // On the first route the Info value replaces "old" in an existing packet; on the second there is
  // no packet, and the value goes into the template without any preference.
  const struct {
    const char* label;
    bool withPacket;  // else the template stands in
    bool preferDocInfo;
  } routes[] = {{"into the document's packet", true, true}, {"into the template", false, false}};
  // A unit at the end would also vanish by mere trimming, so the same units are tried inside the
  // word, where "Ti" and "tle" have to join up again.
  const struct {
    const char* label;
    std::string before;
    std::string after;
  } places[] = {{"at the end", "Title", ""}, {"inside", "Ti", "tle"}};
  // Two routes, eleven units and two places give 44 documents, each with its own trace text.
  for (const auto& route : routes) {
    for (const auto& unit : units) {
      for (const auto& place : places) {
        SCOPED_TRACE(std::string(route.label) + ", " + unit.label + " " + place.label);
        Reset();
        doc->SetInfoString("Title", Utf16WithUnit(place.before, unit.unit, place.after));
        if (route.withPacket) doc->SetMetadataStream(WrapPacket(XmpMeta(DcDesc(LangAlt("dc:title", "old")))));
        // The whole run is called on the database, without a test helper, so that what follows
        // reads the stream as it was written and not nodes still in memory.
        ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, route.preferDocInfo));

        // For U+0000 both places give "Title"; for a lone surrogate the results are "Title"
        // followed by U+FFFD, and "Ti", U+FFFD, "tle".
        const std::wstring expected = pdfxmp_test::Widen(place.before) + unit.kept + pdfxmp_test::Widen(place.after);
        // The metadata entry is asked for after the run, because on the template route the
        // document had none before it.
        helper = std::make_unique<CRecordingHelper>(&doc->db, doc->MetadataEntry(), ePDFA1b);
        ASSERT_TRUE(helper->LoadMetaData(doc->MetadataEntry()));
        // This is checked before the comparison below adds to the list, so a complaint about
        // loading the written stream shows up here.
        EXPECT_EQ(helper->findings, Findings{});
        ASSERT_NE(0, CMetadataHelperBase::ParseMetadata(helper->m_pMetadataDoc, &helper->m_metadataNodes));
        EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), std::optional<std::wstring>(expected));
        EXPECT_EQ(Info("Title"), std::optional<std::wstring>(expected));
        helper->MatchDocInfoToMetadata(true, false);
        EXPECT_EQ(helper->findings, Findings{});
      }
    }
  }
}

// The same for a property written as an attribute of its description.
TEST_F(MetadataSyncTest, InfoTextWithCharactersXmlCannotHoldRoundTripsIntoAnAttribute) {
  // The units are P, 0000, Q, FFFF behind a single byte order mark, so one forbidden unit lies
  // inside the text and one at its end. What is left is "PQ".
  doc->SetInfoString("Producer", Utf16WithUnit("P", 0x0000, "Q") + Utf16WithUnit("", 0xFFFF, "").substr(2));
  doc->SetMetadataStream(WrapPacket(
      XmpMeta(Desc("xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"old\"", ""))));
  ASSERT_TRUE(SyncMetadataDocInfo(&doc->db, true));

  helper = std::make_unique<CRecordingHelper>(&doc->db, doc->MetadataEntry(), ePDFA1b);
  ASSERT_TRUE(helper->LoadMetaData(doc->MetadataEntry()));
  EXPECT_EQ(helper->findings, Findings{});
  ASSERT_NE(0, CMetadataHelperBase::ParseMetadata(helper->m_pMetadataDoc, &helper->m_metadataNodes));
  const MetadataNodesToSet::NodeEntry& producer = helper->m_metadataNodes.entries[MetadataNodesToSet::eProducer];
  // The value must still be an attribute after the write; a run that moved it into an element of
  // its own would fail here even with the right text.
  EXPECT_EQ(producer.pNode, producer.pDesc);
  EXPECT_EQ(Xmp(MetadataNodesToSet::eProducer), std::optional<std::wstring>(L"PQ"));
  EXPECT_EQ(Info("Producer"), std::optional<std::wstring>(L"PQ"));
}

// No packet value can equal an Info string holding such a character, so a
// check reports it; the fix writes the packet's text to Info.
TEST_F(MetadataSyncTest, InfoTextWithCharactersXmlCannotHoldDiffersUntilFixed) {
  doc->SetInfoString("Title", Utf16WithUnit("Title", 0x0000, ""));
  // The visible text is "Title" on both sides, so the trailing U+0000 alone makes the difference.
  // Fixing is off here to show that the check reports it without cleaning Info.
  Open(XmpMeta(DcDesc(LangAlt("dc:title", "Title"))), ePDFA1b, false);
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, NotSync(2, L"Title", L"dc:title"));

  helper->ClearFindings();
  helper->m_bFixing = true;
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, NotSync(2, L"Title", L"dc:title"));
  EXPECT_EQ(Info("Title"), std::optional<std::wstring>(L"Title"));

  helper->ClearFindings();
  helper->m_bFixing = false;
  // The character is gone from Info after the fix, so the same comparison that reported twice is
  // now silent.
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, Findings{});
}

// Nothing but such characters, or nothing else but spaces: what is left is
// empty, as Info reads a blank text, so the packet's value stands on both
// sides even when Info is preferred (as for a blank Info text).
TEST_F(MetadataSyncTest, InfoTextOfOnlyCharactersXmlCannotHoldCountsAsEmpty) {
  // The first row leaves nothing once the units 0000 and 0001 are dropped. The second leaves three
  // spaces, one before and two after the unit, and those count as blank.
  const struct {
    const char* label;
    std::string info;
  } rows[] = {
      {"controls only", Utf16WithUnit("", 0x0000, "") + Utf16WithUnit("", 0x0001, "").substr(2)},
      {"spaces around U+0000", Utf16WithUnit(" ", 0x0000, "  ")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    doc->SetInfoString("Title", row.info);
    Open(XmpMeta(DcDesc(LangAlt("dc:title", "old"))));
    // Info is preferred on purpose: only because its text counts as empty does "old" win.
    helper->MatchDocInfoToMetadata(true, true);
    Reparse();
    EXPECT_EQ(Info("Title"), std::optional<std::wstring>(L"old"));
    EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), std::optional<std::wstring>(L"old"));
  }
}

// --- Dates ----------------------------------------------------------------------------------

TEST_F(MetadataSyncTest, DatesAreComparedAsInstants) {
  struct Row {
    const char* label;
    std::optional<std::string> info;  // Info bytes; nullopt: a name object
    std::optional<std::string> xmp;   // packet text; nullopt: no property
    bool reported;
  };
  const Row rows[] = {
      {"UTC with zero offset after Z", "D:20110503102030Z00'00'", "2011-05-03T10:20:30Z", false},
      {"UTC with zero offset after Z, last apostrophe left out", "D:20110503102030Z00'00", "2011-05-03T10:20:30Z",
       false},
      {"UTC with an apostrophe after Z", "D:20110503102030Z'", "2011-05-03T10:20:30Z", false},
      {"UTC with an apostrophe after Z against an offset", "D:20270103044549Z'", "2027-01-03T05:45:49+01:00", false},
      {"offset, last apostrophe left out", "D:20110503122030+02'00", "2011-05-03T10:20:30Z", false},
      {"offset in hours only", "D:20110503052030-05", "2011-05-03T10:20:30Z", false},
      {"offset against the same moment in UTC", "D:20110503122030+02'00'", "2011-05-03T10:20:30Z", false},
      {"same text form", "D:20110503102030+02'00'", "2011-05-03T10:20:30+02:00", false},
      {"packet offset against Info UTC", "D:20110503082030Z", "2011-05-03T10:20:30+02:00", false},
      {"no D: prefix", "20110503102030", "2011-05-03T10:20:30Z", false},
      {"missing parts are midnight", "D:20150310", "2015-03-10T00:00:00Z", false},
      {"same wall clock, other zone", "D:20110503102030+02'00'", "2011-05-03T10:20:30Z", true},
      {"one second apart", "D:20110503102031Z", "2011-05-03T10:20:30Z", true},
      {"Info written in XMP syntax", "2011-05-03T10:20:30Z", "2011-05-03T10:20:30Z", true},
      {"packet date missing", "D:20110503102030Z", std::nullopt, true},
      {"packet date unreadable", "D:20110503102030Z", "yesterday", true},
      {"Info date is a name", std::nullopt, "2011-05-03T10:20:30Z", true},
  };
  struct Pair {
    const char* key;
    const wchar_t* wideKey;
    const char* property;
    const wchar_t* wideProperty;
  };
  const Pair pairs[] = {{"CreationDate", L"CreationDate", "xmp:CreateDate", L"xmp:CreateDate"},
                        {"ModDate", L"ModDate", "xmp:ModifyDate", L"xmp:ModifyDate"}};
  for (const Pair& pair : pairs) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(pair.key) + ": " + row.label);
      Reset();
      if (row.info) {
        doc->SetInfoString(pair.key, *row.info);
      } else {
        doc->Info()->AddDictionaryItem(pair.key, CPdfNamedObject("D:20110503102030Z"));
      }
      Open(XmpMeta(XmpDesc(row.xmp ? Elem(pair.property, *row.xmp) : std::string())), ePDFA1b, false);
      helper->MatchDocInfoToMetadata(true, false);
      EXPECT_EQ(helper->findings, row.reported ? NotSync(2, pair.wideKey, pair.wideProperty) : Findings{});
    }
  }
}

TEST_F(MetadataSyncTest, DateAttributeUnderTheOldPrefixIsCompared) {
  // The walk takes "xap:CreateDate" for xmp:CreateDate; the comparison must
  // read that attribute, not look for one named "xmp:CreateDate".
  doc->SetInfoString("CreationDate", "D:20110503102030Z");
  // The description is written out by hand because the test needs the xap prefix on the attribute
  // itself.
  Open(XmpMeta("<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" "
               "xap:CreateDate=\"2011-05-03T10:20:30Z\"/>"),
       ePDFA1b, false);
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, Findings{});

  // The second half moves Info by one second, from 30 to 31. The report shows that the silence
  // above came from comparing the attribute's value and not from passing over the pair.
  Reset();
  doc->SetInfoString("CreationDate", "D:20110503102031Z");
  Open(XmpMeta("<rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" "
               "xap:CreateDate=\"2011-05-03T10:20:30Z\"/>"),
       ePDFA1b, false);
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, NotSync(2, L"CreationDate", L"xmp:CreateDate"));
}

TEST_F(MetadataSyncTest, UnicodeInfoDateIsReportedWhetherOrNotComparing) {
  struct Row {
    const char* label;
    bool fromDocumentPacket;
    bool preferDocInfo;
  };
  // The instants are equal, so the encoding finding stands alone even in the row that compares.
  // The other two rows compare nothing and must raise it all the same.
  const Row rows[] = {{"comparing", true, false}, {"Info preferred", true, true}, {"template", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    doc->SetInfoString("CreationDate", Utf16("D:20110503102030Z"));
    Open(row.fromDocumentPacket ? XmpMeta(XmpDesc(Elem("xmp:CreateDate", "2011-05-03T10:20:30Z"))) : std::string());
    // The first argument has to match what was opened: true with the document's packet, false when
    // the template takes its place.
    helper->MatchDocInfoToMetadata(row.fromDocumentPacket, row.preferDocInfo);
    EXPECT_EQ(helper->findings,
              (Findings{Issue(2, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding,
                              {L"CreationDate", nullptr, nullptr})}));
    // The fix writes the date back as 8-bit text.
    EXPECT_EQ(Info("CreationDate"), std::optional<std::wstring>(L"D:20110503102030Z"));
    // The flag starts as true, so the test passes only if the call really sets it to false.
    bool isUnicode = true;
    std::wstring v;
    helper->GetDocInfoField("CreationDate", v, &isUnicode);
    EXPECT_FALSE(isUnicode);
  }
}

TEST_F(MetadataSyncTest, UnreadableModDateWithoutPacketDateBecomesNow) {
  doc->SetInfoString("ModDate", "garbage");
  doc->Catalog()->AddDictionaryItem("PieceInfo", CPdfDictionary());
  PdfItemCast<CPdfDictionary>(doc->Catalog()->GetDictionaryItem("PieceInfo"))
      ->AddDictionaryItem("LastModified", CPdfStringObject("D:19990101000000Z"));
  Open(XmpMeta(XmpDesc(Elem("xmp:ModifyDate", "") + Elem("xmp:MetadataDate", "2001-01-01T00:00:00Z"))));
  helper->MatchDocInfoToMetadata(true, false);

  // One finding for the one fault: the date that is no date.
  const Findings expected = {
      Issue(2, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_ProhibitedValue, {L"garbage", L"ModDate", nullptr, nullptr})};
  EXPECT_EQ(helper->findings, expected);
  Reparse();
  EXPECT_EQ(Info("ModDate"), std::optional<std::wstring>(kNowPdf));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eModifyDate), std::optional<std::wstring>(kNowXmp));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eMetadataDate), std::optional<std::wstring>(kNowXmp));
  auto* last = PdfItemCast<CPdfStringObject>(
      PdfItemCast<CPdfDictionary>(doc->Catalog()->GetDictionaryItem("PieceInfo"))->GetDictionaryItem("LastModified"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetValue(), "D:20240601123456Z");
}

// The winning date keeps its wall clock and its zone on both sides: the
// packet's text stays as written, and Info gets the same offset in PDF
// notation (an Info date in an unusual form gets the usual one).
TEST_F(MetadataSyncTest, CreationDateFixKeepsTheInstantAndBothSidesAgree) {
  struct Row {
    const char* label;
    std::optional<std::string> info;
    std::optional<std::string> packet;
    bool preferDocInfo;
    std::wstring xmpAfter;
    std::optional<std::wstring> infoAfter;  // nullopt: not compared
  };
  const Row rows[] = {
      {"packet wins", "D:19990101000000Z", "2011-05-03T10:20:30+02:00", false, L"2011-05-03T10:20:30+02:00",
       L"D:20110503102030+02'00'"},
      {"Info wins", "D:20110503102030+02'00'", "1999-01-01T00:00:00Z", true, L"2011-05-03T10:20:30+02:00",
       L"D:20110503102030+02'00'"},
      {"negative offset", "D:19990101000000Z", "2011-05-03T22:20:30-05:00", false, L"2011-05-03T22:20:30-05:00",
       L"D:20110503222030-05'00'"},
      {"fractions of a second stay in the packet", "D:19990101000000Z", "2011-05-03T10:20:30.25+01:00", false,
       L"2011-05-03T10:20:30.25+01:00", L"D:20110503102030+01'00'"},
      {"UTC stays", "D:19990101000000Z", "2011-05-03T10:20:30Z", false, L"2011-05-03T10:20:30Z",
       L"D:20110503102030Z"},
      // A winning Info date in PDF syntax stays as written.
      {"Info offset without minutes", "D:20110503102030-05", "", true, L"2011-05-03T10:20:30-05:00",
       L"D:20110503102030-05"},
      {"Info UTC with an apostrophe", "D:20110503102030Z'", "", true, L"2011-05-03T10:20:30Z",
       L"D:20110503102030Z'"},
      {"Info date without D: prefix", "20110503102030", "", true, L"2011-05-03T10:20:30Z", L"20110503102030"},
      // Equal dates keep both texts, whichever side is preferred.
      {"equal, written in other zones", "D:20110503122030+02'00'", "2011-05-03T10:20:30Z", false,
       L"2011-05-03T10:20:30Z", L"D:20110503122030+02'00'"},
      {"equal, Info preferred", "D:20110503102030Z", "2011-05-03T12:20:30+02:00", true, L"2011-05-03T12:20:30+02:00",
       L"D:20110503102030Z"},
      {"packet time without zone stays", "D:19990101000000Z", "2011-05-03T10:20:30", false, L"2011-05-03T10:20:30",
       L"D:20110503102030Z"},
      // An Info text that names no date does not win over a packet date.
      {"unreadable Info date loses even when preferred", "someday", "2011-05-03T10:20:30+02:00", true,
       L"2011-05-03T10:20:30+02:00", L"D:20110503102030+02'00'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    if (row.info) doc->SetInfoString("CreationDate", *row.info);
    Open(XmpMeta(XmpDesc(row.packet ? Elem("xmp:CreateDate", *row.packet) : std::string())));
    helper->MatchDocInfoToMetadata(true, row.preferDocInfo);
    Reparse();
    EXPECT_EQ(Xmp(MetadataNodesToSet::eCreateDate), std::optional<std::wstring>(row.xmpAfter));
    if (row.infoAfter) {
      EXPECT_EQ(Info("CreationDate"), row.infoAfter);
    }
    if (row.info) {
      // The Info side holds the same instant in PDF notation.
      const std::optional<std::wstring> info = Info("CreationDate");
      ASSERT_TRUE(info.has_value());
      long long infoSeconds = 0;
      long long xmpSeconds = 1;
      EXPECT_TRUE(PdfDateToInstant(pdfxmp_test::Narrow(*info), infoSeconds));
      EXPECT_TRUE(XmpDateToInstant(pdfxmp_test::Narrow(row.xmpAfter), xmpSeconds));
      EXPECT_EQ(infoSeconds, xmpSeconds);
    } else {
      EXPECT_EQ(Info("CreationDate"), std::nullopt);
    }
  }
}

// No creation date is made up: when neither side names one, the packet is
// left without (a blank packet date, no date either, goes), and an Info
// entry that names no date (reported) is removed. The next check finds
// nothing.
TEST_F(MetadataSyncTest, NoCreationDateIsMadeUpWhenNeitherSideHasOne) {
  const Findings differ = NotSync(2, L"CreationDate", L"xmp:CreateDate");
  const Findings prohibited = {Issue(2, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_ProhibitedValue,
                                     {L"someday", L"CreationDate", nullptr, nullptr})};
  struct Row {
    const char* label;
    std::optional<std::string> info;    // nullopt: absent
    std::optional<std::string> packet;  // xmp:CreateDate text; nullopt: absent
    bool preferDocInfo;
    Findings findings;
    std::optional<std::wstring> packetAfter;
  };
  const Row rows[] = {
      {"nothing anywhere", std::nullopt, std::nullopt, false, {}, std::nullopt},
      {"empty packet date", std::nullopt, "", false, {}, std::nullopt},
      {"blank packet date", std::nullopt, "  ", false, {}, std::nullopt},
      {"packet text that is no date stays", std::nullopt, "someday", false, {}, L"someday"},
      {"empty Info date", "", std::nullopt, false, differ, std::nullopt},
      // The date that is no date is the one finding, not a difference too.
      {"unreadable Info date", "someday", std::nullopt, false, prohibited, std::nullopt},
      {"unreadable Info date, preferred", "someday", "", true, prohibited, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    if (row.info) doc->SetInfoString("CreationDate", *row.info);
    Open(XmpMeta(DcDesc(LangAlt("dc:title", "T")) +
                 XmpDesc(row.packet ? Elem("xmp:CreateDate", *row.packet) : std::string())));
    helper->MatchDocInfoToMetadata(true, row.preferDocInfo);
    EXPECT_EQ(helper->findings, row.findings);
    Reparse();
    EXPECT_EQ(Xmp(MetadataNodesToSet::eCreateDate), row.packetAfter);
    EXPECT_EQ(InfoKind("CreationDate"), -1);

    helper->ClearFindings();
    helper->m_bFixing = false;
    helper->MatchDocInfoToMetadata(true, false);
    EXPECT_EQ(helper->findings, Findings{});
  }

  // The template, standing in for a missing packet, keeps no placeholder.
  Reset();
  doc->SetInfoString("Title", "T");
  Open("");
  helper->MatchDocInfoToMetadata(false, false);
  MetadataNodesToSet& t = helper->m_templateNodes;
  t.initNodeSet();
  CMetadataHelperBase::ParseMetadata(helper->GetTemplateSchemasDoc(), &t);
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eCreateDate), std::nullopt);
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eModifyDate), std::optional<std::wstring>(kNowXmp));
}

// Every XMP date form is a date: a short one names the start of its period.
// It is never replaced by the current time; the packet keeps a date without
// a time of day as written, and an Info CreationDate receives the PDF date
// of its instant. The next check finds nothing.
TEST_F(MetadataSyncTest, ShortPacketCreationDateKeepsItsTextAndGivesInfoItsInstant) {
  struct Row {
    const char* label;
    const char* packet;
    std::optional<std::string> info;
    bool preferDocInfo;
    std::optional<std::wstring> infoAfter;
    std::wstring packetAfter;
  };
  const Row rows[] = {
      {"month, no Info date", "2019-05", std::nullopt, false, std::nullopt, L"2019-05"},
      {"month wins over Info", "2019-05", "D:19990101000000Z", false, L"D:20190501000000Z", L"2019-05"},
      {"year", "2019", "D:19990101000000Z", false, L"D:20190101000000Z", L"2019"},
      {"day", "2019-05-03", "D:19990101000000Z", false, L"D:20190503000000Z", L"2019-05-03"},
      {"blanks around a month", " 2019-05 ", "D:19990101000000Z", false, L"D:20190501000000Z", L" 2019-05 "},
      {"minutes with an offset", "2019-05-03T10:20+02:00", "D:19990101000000Z", false, L"D:20190503102000+02'00'",
       L"2019-05-03T10:20+02:00"},
      {"month, Info preferred", "2019-05", "D:20110503102030Z", true, L"D:20110503102030Z",
       L"2011-05-03T10:20:30Z"},
      {"month, Info empty", "2019-05", "", false, L"D:20190501000000Z", L"2019-05"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    if (row.info) doc->SetInfoString("CreationDate", *row.info);
    Open(XmpMeta(XmpDesc(Elem("xmp:CreateDate", row.packet))));
    helper->MatchDocInfoToMetadata(true, row.preferDocInfo);
    const bool differs = row.info && !row.preferDocInfo;
    EXPECT_EQ(helper->findings, differs ? NotSync(2, L"CreationDate", L"xmp:CreateDate") : Findings{});
    Reparse();
    EXPECT_EQ(Info("CreationDate"), row.infoAfter);
    EXPECT_EQ(Xmp(MetadataNodesToSet::eCreateDate), std::optional<std::wstring>(row.packetAfter));

    helper->ClearFindings();
    helper->m_bFixing = false;
    helper->MatchDocInfoToMetadata(true, false);
    EXPECT_EQ(helper->findings, Findings{});
  }
}

// --- Whole runs --------------------------------------------------------------------------------

// Every pair differs: the reports come in processing order, with the
// severity of the target, and after the fix a second comparison finds
// nothing.
TEST_F(MetadataSyncTest, AllPairsReportInOrderWithTheTargetsSeverityAndAgreeAfterFixing) {
  for (int mode = ePDFA1b; mode <= ePDFA3u; ++mode) {
    SCOPED_TRACE(mode);
    Reset();
    doc->SetInfoString("Author", "a");
    doc->SetInfoString("Title", "t");
    doc->SetInfoString("Subject", "s");
    doc->SetInfoString("CreationDate", Utf16("D:20000101000000Z"));
    doc->SetInfoString("ModDate", "garbage");
    doc->SetInfoString("Creator", "c");
    doc->SetInfoString("Keywords", "k");
    doc->SetInfoString("Producer", "p");
    Open(XmpMeta(DcDesc(Creators({"A"}) + LangAlt("dc:title", "T") + LangAlt("dc:description", "S")) +
                 XmpDesc(Elem("xmp:CreateDate", "2011-05-03T10:20:30Z") + Elem("xmp:ModifyDate", "") +
                         Elem("xmp:MetadataDate", "") + Elem("xmp:CreatorTool", "C")) +
                 PdfDesc(Elem("pdf:Keywords", "K") + Elem("pdf:Producer", "P")) + MMDesc(Elem("xmpMM:DocumentID", ""))),
         static_cast<eFileValidationMode>(mode));
    helper->MatchDocInfoToMetadata(true, false);

    const int sev = mode <= ePDFA1a ? 2 : 1;
    Findings expected;
    auto add = [&](Findings f) { expected.insert(expected.end(), f.begin(), f.end()); };
    add(NotSync(sev, L"Author", L"dc:creator"));
    add(NotSync(sev, L"Title", L"dc:title"));
    add(NotSync(sev, L"Subject", L"dc:description"));
    expected.push_back(Issue(sev, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding,
                             {L"CreationDate", nullptr, nullptr}));
    add(NotSync(sev, L"CreationDate", L"xmp:CreateDate"));
    expected.push_back(Issue(sev, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_ProhibitedValue,
                             {L"garbage", L"ModDate", nullptr, nullptr}));
    add(NotSync(sev, L"Creator", L"xmp:CreatorTool"));
    add(NotSync(sev, L"Keywords", L"pdf:Keywords"));
    add(NotSync(sev, L"Producer", L"pdf:Producer"));
    EXPECT_EQ(helper->findings, expected);

    Reparse();
    EXPECT_EQ(Info("Author"), std::optional<std::wstring>(L"A"));
    EXPECT_EQ(Info("Subject"), std::optional<std::wstring>(L"S"));
    EXPECT_EQ(Info("CreationDate"), std::optional<std::wstring>(L"D:20110503102030Z"));
    EXPECT_EQ(Info("ModDate"), std::optional<std::wstring>(kNowPdf));
    EXPECT_EQ(Info("Producer"), std::optional<std::wstring>(L"P"));
    // A kept packet gains no identifier: its empty slot stays.
    EXPECT_EQ(Xmp(MetadataNodesToSet::eDocumentID), std::optional<std::wstring>(L""));

    helper->ClearFindings();
    helper->m_bFixing = false;
    helper->MatchDocInfoToMetadata(true, false);
    EXPECT_EQ(helper->findings, Findings{});
  }
}

// A real packet with three creators against its own Info dictionary, whose
// title was changed: the creator list and the title are reported, the dates
// (same instant, written alike) are not.
TEST_F(MetadataSyncTest, CorpusPacketAgainstMismatchingInfo) {
  const std::string packet = pdfxmp_test::ReadXmpSample("vp-1b-6-7-3-t03-fail-a");
  ASSERT_FALSE(packet.empty());
  doc->SetInfoString("Author", "veraPDF Consortium");
  doc->SetInfoString("CreationDate", "D:20150310171921+01'00'");
  doc->SetInfoString("Creator", "veraPDF Test Builder");
  doc->SetInfoString("Keywords", "Test keywords");
  doc->SetInfoString("ModDate", "D:20150310161921Z");
  doc->SetInfoString("Producer", "veraPDF Test Builder 1.0 ");
  doc->SetInfoString("Subject", "Test description");
  doc->SetInfoString("Title", "Another title");
  doc->SetMetadataStream(packet);
  OpenRaw();

  helper->MatchDocInfoToMetadata(true, false);
  Findings expected = NotSync(2, L"Author", L"dc:creator");
  expected.push_back(NotSync(2, L"Title", L"dc:title")[0]);
  EXPECT_EQ(helper->findings, expected);

  Reparse();
  // PDF/A-1: the three names become the one item, in their order.
  EXPECT_EQ(CreatorItems(), (std::optional<std::vector<std::wstring>>{
                                {L"veraPDF Consortium, second author, third author"}}));
  EXPECT_EQ(Info("Author"), std::optional<std::wstring>(L"veraPDF Consortium, second author, third author"));
  EXPECT_EQ(Info("Title"), std::optional<std::wstring>(L"Test title"));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eCreatorTool), std::optional<std::wstring>(L"veraPDF Test Builder"));
  helper->ClearFindings();
  helper->m_bFixing = false;
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, Findings{});
}

// Without a usable packet the template takes the Info values; nothing is
// compared, and absent entries remove the template's placeholders.
TEST_F(MetadataSyncTest, TemplateTakesInfoValues) {
  doc->SetInfoString("Title", "T");
  doc->SetInfoString("Producer", "P");
  doc->SetInfoString("CreationDate", "D:20110503102030Z");
  Open("");
  // The template is checked before the run, because its nodes are what the run fills and what the
  // rest of the test reads.
  ASSERT_NE(helper->GetTemplateSchemasDoc(), nullptr);
  helper->MatchDocInfoToMetadata(false, false);
  EXPECT_EQ(helper->findings, Findings{});

  MetadataNodesToSet& t = helper->m_templateNodes;
  // Reparse serves the document's packet alone, so the template's slots are emptied and walked
  // again here.
  t.initNodeSet();
  CMetadataHelperBase::ParseMetadata(helper->GetTemplateSchemasDoc(), &t);
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eTitle), std::optional<std::wstring>(L"T"));
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eProducer), std::optional<std::wstring>(L"P"));
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eCreateDate), std::optional<std::wstring>(L"2011-05-03T10:20:30Z"));
  // Info has no ModDate, so the template gets the current time for both modification dates.
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eModifyDate), std::optional<std::wstring>(kNowXmp));
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eMetadataDate), std::optional<std::wstring>(kNowXmp));
  EXPECT_EQ(RawText(t, MetadataNodesToSet::eDocumentID), std::optional<std::wstring>(kFixedUuid));
  for (int absent : {MetadataNodesToSet::eCreator, MetadataNodesToSet::eDescription, MetadataNodesToSet::eKeywords,
                     MetadataNodesToSet::eCreatorTool}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(RawText(t, absent), std::nullopt);
  }
  // Values travel only from Info to the template here: neither Author nor ModDate appears in Info
  // afterwards, although the template now has a modification date.
  EXPECT_EQ(Info("Author"), std::nullopt);
  EXPECT_EQ(Info("CreationDate"), std::optional<std::wstring>(L"D:20110503102030Z"));
  EXPECT_EQ(Info("ModDate"), std::nullopt);
}

// --- Consent ------------------------------------------------------------------------------------

TEST_F(MetadataSyncTest, RefusedDifferenceStopsWritesUntilALaterConsent) {
  const std::string packet = XmpMeta(DcDesc(Creators({"A"}) + LangAlt("dc:title", "T")) +
                                     XmpDesc(Elem("xmp:ModifyDate", "") + Elem("xmp:MetadataDate", "")) +
                                     MMDesc(Elem("xmpMM:DocumentID", "")));

  // Every report refused: nothing is written anywhere.
  doc->SetInfoString("Author", "a");
  doc->SetInfoString("Title", "t");
  Open(packet);
  helper->Refuse(ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync);
  helper->MatchDocInfoToMetadata(true, false);
  Findings expected = NotSync(2, L"Author", L"dc:creator");
  expected.push_back(NotSync(2, L"Title", L"dc:title")[0]);
  EXPECT_EQ(helper->findings, expected);
  Reparse();
  EXPECT_EQ(Info("Author"), std::optional<std::wstring>(L"a"));
  EXPECT_EQ(Info("Title"), std::optional<std::wstring>(L"t"));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), std::optional<std::wstring>(L"T"));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eModifyDate), std::optional<std::wstring>(L""));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eDocumentID), std::optional<std::wstring>(L""));

  // A later report answered true lets the rest of the run write again.
  Reset();
  doc->SetInfoString("Author", "a");
  doc->SetInfoString("ModDate", "garbage");
  Open(packet);
  helper->Refuse(ids::PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync);
  helper->MatchDocInfoToMetadata(true, false);
  expected = NotSync(2, L"Author", L"dc:creator");
  expected.push_back(
      Issue(2, ids::V_MetaDocInfoSync, ids::PDFA_LOG_MSG_ProhibitedValue, {L"garbage", L"ModDate", nullptr, nullptr}));
  EXPECT_EQ(helper->findings, expected);
  Reparse();
  EXPECT_EQ(Info("Author"), std::optional<std::wstring>(L"a"));
  EXPECT_EQ(Info("ModDate"), std::optional<std::wstring>(kNowPdf));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eModifyDate), std::optional<std::wstring>(kNowXmp));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eMetadataDate), std::optional<std::wstring>(kNowXmp));
}

TEST_F(MetadataSyncTest, NothingIsWrittenWithoutFixingMode) {
  doc->SetInfoString("Title", "t");
  // The empty identifier is there to catch a write that happens without a report; the differing
  // title alone would not show it.
  Open(XmpMeta(DcDesc(LangAlt("dc:title", "T")) + MMDesc(Elem("xmpMM:DocumentID", ""))), ePDFA1b, false);
  helper->MatchDocInfoToMetadata(true, false);
  EXPECT_EQ(helper->findings, NotSync(2, L"Title", L"dc:title"));
  Reparse();
  EXPECT_EQ(Info("Title"), std::optional<std::wstring>(L"t"));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eTitle), std::optional<std::wstring>(L"T"));
  EXPECT_EQ(Xmp(MetadataNodesToSet::eDocumentID), std::optional<std::wstring>(L""));
}

// --- Document identifier --------------------------------------------------------------------------

// No target requires a document identifier: a kept packet gains none and
// keeps the one it has; a packet made from the template gets a new one.
TEST_F(MetadataSyncTest, DocumentIdentifierIsMadeOnlyForTheTemplate) {
  struct Row {
    const char* label;
    std::string packet;  // empty: none, the template stands in
    std::optional<std::wstring> idAfter;  // L"new": a fresh random identifier
  };
  const Row rows[] = {
      {"attribute kept", XmpMeta(Desc("xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" xmpMM:DocumentID=\"uuid:kept\"", "")),
       L"uuid:kept"},
      {"empty slot stays empty", XmpMeta(MMDesc(Elem("xmpMM:DocumentID", ""))), L""},
      {"none is added", XmpMeta(DcDesc(LangAlt("dc:title", "T"))), std::nullopt},
      {"template", "", L"new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    // The platform's own generator: canonical form, upper-case letters.
    pdfxmp::SetUuidProvider(nullptr);
    Open(row.packet);
    const bool own = !row.packet.empty();
    helper->MatchDocInfoToMetadata(own, false);
    MetadataNodesToSet& nodes = own ? helper->m_metadataNodes : helper->m_templateNodes;
    nodes.initNodeSet();
    CMetadataHelperBase::ParseMetadata(own ? helper->m_pMetadataDoc : helper->GetTemplateSchemasDoc(), &nodes);
    const std::optional<std::wstring> id = RawText(nodes, MetadataNodesToSet::eDocumentID);
    if (row.idAfter == std::optional<std::wstring>(L"new")) {
      ASSERT_TRUE(id.has_value());
      EXPECT_TRUE(IsRandomUuidIdentifier(*id)) << pdfxmp_test::Narrow(*id);
    } else {
      EXPECT_EQ(id, row.idAfter);
    }
  }
}

// --- PieceInfo ------------------------------------------------------------------------------------

TEST_F(MetadataSyncTest, ChangeLastModificationDateReplacesOnlyAnExistingString) {
  struct Row {
    const char* label;
    std::function<void(pdfxmp_test::TestDocument&)> build;
    bool result;
  };
  // A null second argument builds a PieceInfo without LastModified, which is a case of its own in
  // the table.
  auto pieceInfo = [](pdfxmp_test::TestDocument& d, CPdfItem* lastModified) {
    auto* piece = new CPdfDictionary;
    if (lastModified) piece->AddDictionaryItem("LastModified", lastModified);
    d.Catalog()->AddDictionaryItem("PieceInfo", piece);
  };
  const Row rows[] = {
      {"no PieceInfo", [](auto&) {}, false},
      {"PieceInfo is a name",
       [](pdfxmp_test::TestDocument& d) { d.Catalog()->AddDictionaryItem("PieceInfo", new CPdfNamedObject("X")); },
       false},
      {"no LastModified", [&](pdfxmp_test::TestDocument& d) { pieceInfo(d, nullptr); }, false},
      {"LastModified is a name", [&](pdfxmp_test::TestDocument& d) { pieceInfo(d, new CPdfNamedObject("D")); }, false},
      {"direct string", [&](pdfxmp_test::TestDocument& d) { pieceInfo(d, new CPdfStringObject("old")); }, true},
      {"both through references",
       [](pdfxmp_test::TestDocument& d) {
         // Both the string and the dictionary are indirect here, so the method has to resolve a
         // reference at each of the two levels to succeed.
         CPdfIndirectObject* str = d.db.AddObject(new CPdfStringObject("old"));
         auto* piece = new CPdfDictionary;
         piece->AddDictionaryItem("LastModified", d.db.GetReference(str));
         d.Catalog()->AddDictionaryItem("PieceInfo", d.db.GetReference(d.db.AddObject(piece)));
       },
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset();
    row.build(*doc);
    // The entries are in place before the helper is made, and no packet is needed because the call
    // works on the catalog.
    Open("");
    EXPECT_EQ(helper->ChangeLastModificationDate("D:20240601123456Z"), row.result);
    // References are resolved at both levels here too, so direct and indirect rows can share the
    // checks below.
    auto* piece = PdfItemCast<CPdfDictionary>(doc->db.GetDirectObject(doc->Catalog()->GetDictionaryItem("PieceInfo")));
    CPdfItem* last = piece ? doc->db.GetDirectObject(piece->GetDictionaryItem("LastModified")) : nullptr;
    auto* str = PdfItemCast<CPdfStringObject>(last);
    if (row.result) {
      ASSERT_NE(str, nullptr);
      // The date is written as given; the method itself does not ask the clock.
      EXPECT_EQ(str->GetValue(), "D:20240601123456Z");
    } else if (str != nullptr) {
      EXPECT_EQ(str->GetValue(), "old");
    }
  }

  // A catalog that is not a dictionary.
  Reset();
  // With a name in place of the catalog dictionary there is nowhere to look for PieceInfo, and the
  // method must answer false. Making the helper must also cope with such a catalog, as Open runs
  // after the change.
  doc->catalog->SetDirectValue(new CPdfNamedObject("Catalog"));
  Open("");
  EXPECT_FALSE(helper->ChangeLastModificationDate("D:20240601123456Z"));
}

}  // namespace
