// The XMP packet wrapper check: encoding, header, trailer and padding, the
// findings it reports and the text it hands to the XML parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/host/pdf/MemoryPdfObjectDataBase.h"
#include "metadata_test_support.h"
#include "xml_test_support.h"
#include "pdfxmp/util/StringHelpers.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::WrittenPacket;
using pdfxmp_test::WrittenPadding;

// The check puts exactly this declaration in place of the packet header, and the tests compare
// whole strings, so the single quotes and the lower-case utf-8 have to match byte for byte.
const std::string kDeclaration = "<?xml version='1.0' encoding='utf-8'?>";
// U+FEFF in UTF-8. It appears in two roles: in front of the whole packet, and as the value of the
// header's begin attribute.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kTrailerW = "<?xpacket end='w'?>";

// --- Expected findings ---------------------------------------------------------

Finding MissingHeader(const std::wstring& excerpt) {
  // The excerpt is the piece of packet text quoted in the finding. Severity 2 does not imply that
  // the check returns false: many rows expect this finding together with ok == true.
  return Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader,
               {excerpt.c_str(), nullptr, nullptr});
}
// `codes`: the code points of a begin value that is not plain ASCII.
Finding NotUtf8(int severity, const wchar_t* arg, const wchar_t* codes = nullptr) {
  // One message serves two cases. Severity 1 goes with a begin value that is not a byte-order
  // mark, and `arg` is that value. Severity 2 goes with a packet stored in UTF-16 or UTF-32 under
  // PDF/A-2 or -3, and `arg` is the encoding's name.
  return Issue(severity, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NotUTF8, {arg, codes, nullptr});
}
Finding MissingAttribute(const wchar_t* name) {
  // One finding per missing attribute. When both are missing, begin is expected before id,
  // whatever the header looks like.
  return Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute,
               {name, nullptr, nullptr});
}
Finding Unexpected(const wchar_t* names) {
  // All surplus attributes of a header share one finding, their names joined by a space in the
  // order they appear, such as "a b".
  return Issue(2, ids::V_MetaXMPPacketAttributes, ids::PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes,
               {names, nullptr, nullptr});
}
// Reported when id stands in front of begin. It does not end the check of the header, so a bad
// begin value adds its own finding after it.
const Finding kWrongOrder = Issue(2, ids::V_MetaXMPPacketStructure,
                                  ids::PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet, {nullptr, nullptr});
// The argument is the id the packet should have, not the one found, so a wrong id and an empty id
// give the same finding.
const Finding kWrongId = Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectPacketID,
                               {L"W5M0MpCehiHzreSzNTczkc9d", nullptr, nullptr});
// Covers a trailer that is absent, has no end mark, has another target name or has an unknown end
// value. Because the target name and the end value are judged separately, it can occur twice for
// one packet.
const Finding kBadTrailer =
    Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectTrailer, {nullptr, nullptr});
// An end value of 'r' is well formed, so it gets severity 1 and not the trailer error.
const Finding kReadOnly =
    Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_ReadOnlyTrailer, {nullptr, nullptr});
// Needs a root element whose end was found, since padding is measured from there. Packets without
// a root are expected to lack this finding.
const Finding kBadPadding =
    Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, {nullptr, nullptr});

// --- Packets -------------------------------------------------------------------

// What follows the header in the hand-made packets: the element, padding and
// a writable trailer.
std::string Body() { return "\n" + std::string(pdfxmp_test::kMinimalXmp) + "\n" + pdfxmp_test::PacketPadding() + kTrailerW; }

// Findings hold wide text while the packets here are UTF-8 bytes, so expected excerpts go through
// this conversion.
std::wstring Wide(const std::string& utf8) { return ConvertMultiBytesToWC(utf8); }

// --- Encodings -----------------------------------------------------------------

enum class Enc { kUtf16BE, kUtf16LE, kUtf32BE, kUtf32LE };

// Appends the low `width` bytes of `unit` in the given order. For 0xD83D and width 2, big-endian
// gives D8 3D and little-endian gives 3D D8.
void PutUnit(uint32_t unit, int width, bool bigEndian, std::string& out) {
  for (int k = 0; k < width; ++k) {
    // Big-endian starts with the highest byte: for width 4 the shifts are 24, 16, 8, 0.
    // Little-endian runs through 0, 8, 16, 24.
    const int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
    out += static_cast<char>((unit >> shift) & 0xFF);
  }
}

// `utf8` re-encoded, with a leading byte-order mark when `bom`.
std::string Encode(const std::string& utf8, Enc enc, bool bom) {
  const bool be = enc == Enc::kUtf16BE || enc == Enc::kUtf32BE;
  const bool wide32 = enc == Enc::kUtf32BE || enc == Enc::kUtf32LE;
  std::wstring text = Wide(utf8);
  // The mark is added as a character before encoding, so it takes on the width and byte order of
  // the text: FE FF, FF FE, 00 00 FE FF or FF FE 00 00.
  if (bom) text.insert(text.begin(), L'\xFEFF');
  std::string out;
  for (wchar_t wc : text) {
    // Each wchar_t is taken as one whole code point, which holds where wchar_t has 32 bits. That
    // is why UTF-16 output has to split the large ones itself.
    const uint32_t cp = static_cast<uint32_t>(wc);
    if (wide32) {
      PutUnit(cp, 4, be, out);
    } else if (cp >= 0x10000) {
      // Code points from U+10000 up become a surrogate pair. For U+1F600 the offset is 0xF600: its
      // upper ten bits, 0x3D, give D83D, and its lower ten bits, 0x200, give DE00.
      PutUnit(0xD800 + ((cp - 0x10000) >> 10), 2, be, out);
      PutUnit(0xDC00 + ((cp - 0x10000) & 0x3FF), 2, be, out);
    } else {
      PutUnit(cp, 2, be, out);
    }
  }
  return out;
}

// The name does double duty: it labels the trace and is the argument expected in the severity 2
// NotUtf8 finding, so it must be spelled as the check reports it.
struct EncodingRow {
  Enc enc;
  const wchar_t* name;
};
const EncodingRow kEncodings[] = {
    {Enc::kUtf16BE, L"UTF-16BE"},
    {Enc::kUtf16LE, L"UTF-16LE"},
    {Enc::kUtf32BE, L"UTF-32BE"},
    {Enc::kUtf32LE, L"UTF-32LE"},
};

// --- Fixture -------------------------------------------------------------------

class MetadataPacketTest : public ::testing::Test {
 protected:
  // Everything the tests look at after one run of the check: the return value, the rewritten text
  // and the findings in the order they were reported.
  struct Outcome {
    bool ok = false;
    std::string packet;  // the text as rewritten for the parser
    Findings findings;
  };

  // Runs the wrapper check on `packet` with a helper over an empty document.
  static Outcome Check(std::string packet, eFileValidationMode mode = ePDFA1b) {
    // Declared before the helper, which is given its address, so that the database outlives the
    // helper.
    CMemoryPdfObjectDataBase db;
    pdfxmp_test::CRecordingHelper helper(&db, nullptr, mode);
    Outcome out;
    // The check rewrites its argument in place. `packet` is a by-value parameter, so the caller's
    // string stays as it was and the same text can be checked again in another mode.
    out.ok = helper.CheckPacketProperties(packet);
    out.packet = packet;
    out.findings = helper.findings;
    return out;
  }

  // Success means that the parser delivered a root element. Text that consists of the declaration
  // alone, or is not well formed, gives false.
  static bool Parses(const std::string& text) {
    auto doc = pdfxmp_test::ParseXml(text);
    return doc->GetRoot() != nullptr;
  }
};

// --- Header ----------------------------------------------------------------------

TEST_F(MetadataPacketTest, WrittenPacketPassesSilently) {
  const std::string xml = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
  const Outcome out = Check(WrittenPacket(xml));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.findings, Findings{});
  // The header is replaced by the declaration, while element, padding and trailer follow
  // unchanged.
  EXPECT_EQ(out.packet, kDeclaration + xml + WrittenPadding() + kTrailerW);
  EXPECT_TRUE(Parses(out.packet));
}

// The rows differ only in the header. The body has enough padding and a writable trailer, so each
// finding listed comes from the header.
TEST_F(MetadataPacketTest, HeaderAttributes) {
  const std::string id = "id='W5M0MpCehiHzreSzNTczkc9d'";
  struct Row {
    const char* label;
    std::string header;
    Findings findings;
  };
  // The findings are compared in order. In "mark encoded twice" the bytes EF BB BF were read as
  // three characters and encoded again, which yields U+00EF, U+00BB and U+00BF. Attributes without
  // a value count as present and their values are not judged. A first instruction with another
  // target name is still examined as the header, so it lacks both attributes.
  const Row rows[] = {
      {"empty begin", "<?xpacket begin='' " + id + "?>", {}},
      {"double quotes", "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>", {}},
      {"byte-order mark", "<?xpacket begin='" + kBom + "' " + id + "?>", {}},
      {"other begin value", "<?xpacket begin='abc' " + id + "?>", {NotUtf8(1, L"abc")}},
      {"mark encoded twice", "<?xpacket begin='\xC3\xAF\xC2\xBB\xC2\xBF' " + id + "?>",
       {NotUtf8(1, L"\u00EF\u00BB\u00BF", L"U+00EF U+00BB U+00BF")}},
      {"id before begin", "<?xpacket " + id + " begin=''?>", {kWrongOrder}},
      {"id before a bad begin", "<?xpacket " + id + " begin='x'?>", {kWrongOrder, NotUtf8(1, L"x")}},
      {"extra attribute", "<?xpacket begin='' " + id + " bytes='1024'?>", {Unexpected(L"bytes")}},
      {"two extra attributes", "<?xpacket a='1' begin='' " + id + " b?>", {Unexpected(L"a b")}},
      {"no id", "<?xpacket begin=''?>", {MissingAttribute(L"id")}},
      {"no begin", "<?xpacket " + id + "?>", {MissingAttribute(L"begin")}},
      {"no attributes", "<?xpacket?>", {MissingAttribute(L"begin"), MissingAttribute(L"id")}},
      {"wrong id", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9e'?>", {kWrongId}},
      {"empty id", "<?xpacket begin='' id=''?>", {kWrongId}},
      {"values without quotes", "<?xpacket begin id?>", {}},
      {"runs of spaces", "<?xpacket   begin=''    " + id + "   ?>", {}},
      {"tabs and line breaks", "<?xpacket\tbegin=''\r\n  " + id + "\n?>", {}},
      {"not an xpacket instruction", "<?xml version='1.0'?>",
       {MissingAttribute(L"begin"), MissingAttribute(L"id")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(row.header + Body());
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
    // Whatever is wrong with the header, it is removed as a whole. The line feed that starts the
    // body stays, since the cut is made directly behind the header's end mark.
    EXPECT_EQ(out.packet, kDeclaration + Body());
  }
}

// An XML declaration before the header: the header is not at the start,
// and the attributes checked are those of the header that follows it.
TEST_F(MetadataPacketTest, XmlDeclarationBeforeTheHeader) {
  // Spelled with a capital UTF-8, so it differs from kDeclaration. If the packet's own declaration
  // stayed in the text, the comparison with the rewritten packet would fail.
  const std::string decl = "<?xml version='1.0' encoding='UTF-8'?>";
  // The quoted excerpt runs up to and including the declaration's end mark. A byte-order mark in
  // front and a line break behind are not part of it.
  const std::wstring excerpt = Wide(decl);
  const std::string id = "id='W5M0MpCehiHzreSzNTczkc9d'";
  struct Row {
    const char* label;
    std::string lead;  // what comes before the body
    Findings findings;
  };
  // MissingHeader comes first in each row, followed by the findings for the real header. These
  // have the same order as without a declaration, for example a wrong id before unexpected
  // attributes.
  const Row rows[] = {
      {"header right after", decl + "<?xpacket begin='' " + id + "?>", {MissingHeader(excerpt)}},
      {"line break between", decl + "\r\n<?xpacket begin='" + kBom + "' " + id + "?>", {MissingHeader(excerpt)}},
      {"byte-order mark first", kBom + decl + "\n<?xpacket begin='' " + id + "?>", {MissingHeader(excerpt)}},
      {"header without id", decl + "<?xpacket begin=''?>", {MissingHeader(excerpt), MissingAttribute(L"id")}},
      {"header with a wrong id and an extra attribute",
       decl + "<?xpacket begin='' id='x' bytes='1'?>", {MissingHeader(excerpt), kWrongId, Unexpected(L"bytes")}},
      {"header with another begin value", decl + "<?xpacket begin='abc' " + id + "?>",
       {MissingHeader(excerpt), NotUtf8(1, L"abc")}},
      {"header without attributes", decl + "<?xpacket?>",
       {MissingHeader(excerpt), MissingAttribute(L"begin"), MissingAttribute(L"id")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(row.lead + Body());
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
    // Declaration, line break and header are all gone, and the parser gets a single declaration at
    // the very start, where XML requires it.
    EXPECT_EQ(out.packet, kDeclaration + Body());
    EXPECT_TRUE(Parses(out.packet));
  }

  // An xpacket header without its end is no header: the body is kept, and
  // the declaration is taken for the header as before.
  const std::string unterminated = "<?xpacket begin='' " + id;
  const Outcome out = Check(decl + unterminated + Body());
  EXPECT_TRUE(out.ok);
  // There is no MissingHeader here: the declaration itself passes as the header, and it has
  // neither a begin nor an id attribute.
  EXPECT_EQ(out.findings, (Findings{MissingAttribute(L"begin"), MissingAttribute(L"id")}));
  EXPECT_EQ(out.packet, kDeclaration + unterminated + Body());
}

// The header's "?>" may start at position 100, counted from the first byte
// after a byte-order mark and white space, but not at 101.
TEST_F(MetadataPacketTest, HeaderEndLimit) {
  // This is 48 bytes long, and the rows pad it with spaces before the end mark: 52 spaces bring
  // the mark to position 100, 53 bring it to 101.
  const std::string start = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'";
  struct Row {
    const char* label;
    std::string lead;
    size_t end;
    bool usable;
  };
  // The blanks in `lead` must not count. In the third row they take 3 + 2 + 60 = 65 bytes, so the
  // end mark is at offset 165 of the packet and still at 100 by the check's count.
  const Row rows[] = {
      {"at the limit", "", 100, true},
      {"one past", "", 101, false},
      {"at the limit after blanks", kBom + "\r\n" + std::string(60, ' '), 100, true},
      {"one past after blanks", "\t\t\n", 101, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string header = start + std::string(row.end - start.size(), ' ') + "?>";
    // Guards the row's own arithmetic. If `start` were edited, the limit would otherwise be tested
    // at the wrong position without notice.
    ASSERT_EQ(header.find("?>"), row.end);
    const Outcome out = Check(row.lead + header + Body());
    EXPECT_TRUE(out.ok);
    if (row.usable) {
      EXPECT_EQ(out.findings, Findings{});
      EXPECT_EQ(out.packet, kDeclaration + Body());
    } else {
      // The excerpt is cut to 100 bytes, so it ends before the end mark.
      EXPECT_EQ(out.findings, Findings{MissingHeader(Wide(header.substr(0, 100)))});
      // With no usable header the text is cut at the root element instead of behind the header.
      // The line feed in front of the root is therefore lost, hence substr(1).
      EXPECT_EQ(out.packet, kDeclaration + Body().substr(1));
    }
  }
}

// Covers both ways on from a missing header: with a root element the text is cut down to it and
// the check succeeds, without one it fails.
TEST_F(MetadataPacketTest, MissingHeader) {
  const std::string xml = pdfxmp_test::kMinimalXmp;
  const std::string wrapped = pdfxmp_test::WrapPacket(xml);
  const std::string tail = "\n" + pdfxmp_test::PacketPadding() + kTrailerW;
  // The next end mark after this opening is far beyond position 100, so the opening does not count
  // as a header.
  const std::string unterminated = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'" + Body();
  struct Row {
    const char* label;
    std::string packet;
    bool ok;
    std::string rewritten;
    Findings findings;
  };
  // Without any end mark the excerpt is just the first character. With one within reach it runs
  // through that mark, as in "abc ?>", and with a later one it stops at 100 bytes. In "<?>" the
  // question mark belongs to the opening and cannot also begin the end mark. Rows without a root
  // have no padding finding.
  const Row rows[] = {
      {"element first", xml, true, kDeclaration + xml, {MissingHeader(L"<"), kBadTrailer, kBadPadding}},
      {"text before the element", "Some text " + xml, true, kDeclaration + xml,
       {MissingHeader(L"S"), kBadTrailer, kBadPadding}},
      {"element first, padded trailer", xml + tail, true, kDeclaration + xml + tail,
       {MissingHeader(Wide((xml + tail).substr(0, 100)))}},
      {"header without its end", unterminated, true, kDeclaration + Body().substr(1),
       {MissingHeader(Wide(unterminated.substr(0, 100)))}},
      {"header sharing its question mark", "<?>" + xml, true, kDeclaration + xml,
       {MissingHeader(L"<"), kBadTrailer, kBadPadding}},
      {"header too late", std::string(120, 'x') + wrapped, true,
       kDeclaration + wrapped.substr(wrapped.find("<x:xmpmeta")),
       {MissingHeader(Wide(std::string(100, 'x')))}},
      {"plain text", "just some words", false, kDeclaration, {MissingHeader(L"j"), kBadTrailer}},
      {"plain text with an end mark", "abc ?> def", false, kDeclaration + "?> def",
       {MissingHeader(L"abc ?>"), kBadTrailer}},
      {"empty", "", false, kDeclaration, {MissingHeader(L""), kBadTrailer}},
      {"byte-order mark only", kBom, false, kDeclaration, {MissingHeader(L""), kBadTrailer}},
      {"blanks only", "\r\n \t", false, kDeclaration, {MissingHeader(L""), kBadTrailer}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(row.packet);
    EXPECT_EQ(out.ok, row.ok);
    EXPECT_EQ(out.packet, row.rewritten);
    EXPECT_EQ(out.findings, row.findings);
    // Rows that fail have no root element left in the rewritten text, so there is nothing to
    // parse.
    if (row.ok) {
      EXPECT_TRUE(Parses(out.packet));
    }
  }
}

// Without a header the text is cut in front of the root element's name,
// keeping the character before it whole even when it is not the "<" of a
// tag: the text handed to the parser stays UTF-8 (and, here, fails to parse).
TEST_F(MetadataPacketTest, CharacterInFrontOfTheRootNameStaysWhole) {
  // With the "<" gone, the root's name is still found, but the character in front of it is now
  // whatever the loop puts there.
  const std::string xml = std::string(pdfxmp_test::kMinimalXmp).substr(1);  // without its "<"
  // Stray continuation bytes: at most four bytes, the longest character.
  for (const char* character : {"\xC3\xA9", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\x80\x80\x80\x80"}) {
    SCOPED_TRACE(character);
    // The 0x80 in front tests how far back the cut may go. In the last case five continuation
    // bytes precede the name and only four are kept, and in the others the character's lead byte
    // ends the search.
    const Outcome out = Check("ab\x80" + std::string(character) + xml);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.packet, kDeclaration + character + xml);
    EXPECT_EQ(out.findings, (Findings{MissingHeader(L"a"), kBadTrailer, kBadPadding}));
    EXPECT_FALSE(Parses(out.packet));
  }
}

// Packets of corpus files. The first two have a byte-order mark or a line
// break in front of a valid header.
TEST_F(MetadataPacketTest, CorpusPackets) {
  // Real packets, each checked in the mode of the PDF/A part it was made for, in contrast to the
  // constructed packets above.
  struct Row {
    const char* id;
    eFileValidationMode mode;
    Findings findings;
  };
  const Row rows[] = {
      {"vp-1b-6-7-2-t07-pass-a", ePDFA1b, {kBadPadding}},
      {"vp-1b-6-1-12-t03-fail-c", ePDFA1b, {kBadPadding}},
      {"vp-1b-6-1-3-t02-pass-a", ePDFA1b, {}},
      {"vp-1b-6-7-3-t05-pass-a", ePDFA1b, {NotUtf8(1, L"\u00EF\u00BB\u00BF", L"U+00EF U+00BB U+00BF"), kBadPadding}},
      {"vp-2a-6-2-11-7-3-t01-pass-c", ePDFA2a, {NotUtf8(1, L"\u00EF\u00BB\u00BF", L"U+00EF U+00BB U+00BF")}},
      {"vp-2b-6-6-2-1-t01-fail-c", ePDFA2b, {Unexpected(L"encoding"), kBadPadding}},
      {"bfo-pdfa2-6-1-5-t01-pass", ePDFA2b, {kReadOnly, kBadPadding}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const std::string packet = pdfxmp_test::ReadXmpSample(row.id);
    // Ends the test if a sample cannot be read, because the comparison below indexes into the
    // packet.
    ASSERT_FALSE(packet.empty());
    const Outcome out = Check(packet, row.mode);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
    // Compares the declaration plus one character: the one directly behind the packet's first end
    // mark. That shows the header was removed and nothing after it was skipped, without spelling
    // out the whole sample.
    EXPECT_EQ(out.packet.compare(0, kDeclaration.size() + 1, kDeclaration + packet[packet.find("?>") + 2]), 0);
    EXPECT_TRUE(Parses(out.packet));
  }
}

// --- Encoding ----------------------------------------------------------------------

// A packet in UTF-16 or UTF-32, with or without byte-order mark, reads as
// its UTF-8 form. PDF/A-1 accepts it; PDF/A-2 and -3 require UTF-8.
TEST_F(MetadataPacketTest, Utf16And32PacketsAreTranscoded) {
  const std::string utf8 = pdfxmp_test::ReadXmpSample("vp-1b-6-1-3-t02-pass-a");
  ASSERT_FALSE(utf8.empty());
  // The UTF-8 form is the yardstick. It must be free of findings, so that any finding in the loop
  // can only come from the encoding.
  const Outcome reference = Check(utf8);
  ASSERT_EQ(reference.findings, Findings{});
  for (const EncodingRow& row : kEncodings) {
    for (bool bom : {true, false}) {
      // The names are plain ASCII, so narrowing them one wchar_t at a time loses nothing.
      SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)) + (bom ? " with mark" : " without mark"));
      const std::string encoded = Encode(utf8, row.enc, bom);
      const Outcome pdfa1 = Check(encoded, ePDFA1b);
      EXPECT_TRUE(pdfa1.ok);
      EXPECT_EQ(pdfa1.findings, Findings{});
      EXPECT_EQ(pdfa1.packet, reference.packet);
      const Outcome pdfa2 = Check(encoded, ePDFA2u);
      EXPECT_TRUE(pdfa2.ok);
      // The encoding is reported, yet the text is transcoded all the same: the rewritten packet
      // equals the one from UTF-8.
      EXPECT_EQ(pdfa2.findings, Findings{NotUtf8(2, row.name)});
      EXPECT_EQ(pdfa2.packet, reference.packet);
    }
  }
}

TEST_F(MetadataPacketTest, LoadingParsesTheCheckedTextWhereverTheStreamHoldsIt) {
  // LoadMetaData checks and parses the stream's bytes where they are held:
  // same findings, same tree and declaration names as the check followed by
  // a parse of the text it rewrites, and the stream left as it was. Its
  // nodes' lines are the stream's: behind the line breaks the check takes
  // off in front of the text it rewrites.
  const std::string header = pdfxmp_test::PacketHeader();
  const std::string good = header + Body();
  const struct {
    const char* label;
    std::string packet;
    // Line breaks in front of the rewritten text that the check drops. "mark and line breaks in
    // front" loses two, and "junk" loses the one that starts the body.
    int linesTakenOff;
  } rows[] = {
      {"written packet", good, 0},
      {"mark and line breaks in front", kBom + "\n\n" + good, 2},
      {"UTF-16LE", Encode(good, Enc::kUtf16LE, true), 0},
      {"UTF-32BE", Encode(good, Enc::kUtf32BE, false), 0},
      {"declaration before the header", kDeclaration + "\n" + good, 1},
      {"no header, bare element", "junk" + Body(), 1},
      {"not XML", header + "<x:xmpmeta><a></x:xmpmeta>" + kTrailerW, 0},
      {"nothing to parse", "plain text", 0},
  };
  // A lambda cannot call itself by name, so it is handed to itself as `self`. It loops over
  // siblings and recurses into children, which keeps the recursion as deep as the tree and not as
  // long as its sibling lists.
  auto moveLines = [](CQueltXmlNode* node, int lines, auto& self) -> void {
    for (; node != nullptr; node = node->m_pNext) {
      // Nodes whose m_line is zero or less keep that value, since adding to it would give them a
      // line they do not have.
      if (node->m_line > 0) node->m_line += lines;
      self(node->m_pFirstChild, lines, self);
    }
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome expected = Check(row.packet, ePDFA2b);
    const std::unique_ptr<CQueltXmlDocument> expectedDoc = pdfxmp_test::ParseXml(expected.packet);
    // The expected tree comes from the shortened text, so its lines are shifted to those of the
    // stream. The walk starts below the document node and leaves that node alone.
    if (expectedDoc->m_pDocNode) moveLines(expectedDoc->m_pDocNode->m_pFirstChild, row.linesTakenOff, moveLines);
    // Held in a named string for the whole row, as the finding built in the loop takes its
    // c_str().
    const std::wstring reason = ConvertMultiBytesToWC(expectedDoc->m_loadError);
    // The bytes may be held in memory or come through the content, and both ways must give the
    // same result.
    for (const EStreamReadPath path : {eStreamReadInMemory, eStreamReadThroughContent}) {
      SCOPED_TRACE(path == eStreamReadInMemory ? "in memory" : "through content");
      pdfxmp_test::TestDocument doc;
      CPdfStreamObj* stream = doc.SetMetadataStream(row.packet, path);
      pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA2b);
      const bool loaded = helper.LoadMetaData(doc.MetadataEntry());
      Findings findings = expected.findings;
      // The corrupted-XML finding is due only when the check succeeded and the parse then failed.
      // If the check fails, as for "plain text", its own findings are all that is reported.
      if (expected.ok && expectedDoc->GetRoot() == nullptr) {
        findings.push_back(
            Issue(2, ids::V_MetaXMLCorrect, ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, {reason.c_str(), nullptr}));
      }
      EXPECT_EQ(helper.findings, findings);
      // Loading needs both steps: a check that returned true and a parse that found a root
      // element.
      EXPECT_EQ(loaded, expectedDoc->GetRoot() != nullptr && expected.ok);
      if (loaded) {
        EXPECT_EQ(pdfxmp_test::Dump(helper.m_pMetadataDoc->m_pDocNode, true),
                  pdfxmp_test::Dump(expectedDoc->m_pDocNode, true));
        EXPECT_EQ(helper.m_pMetadataDoc->m_version, expectedDoc->m_version);
        EXPECT_EQ(helper.m_pMetadataDoc->m_encoding, expectedDoc->m_encoding);
      }
      // The stream's own bytes are compared here, since this is the path where checking and
      // parsing in place could have changed them.
      if (path == eStreamReadInMemory) {
        EXPECT_EQ(stream->getStreamContentData().getBytes(), row.packet);
      }
    }
  }
}

TEST_F(MetadataPacketTest, NotUtf8DependsOnTarget) {
  const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp);
  const eFileValidationMode modes[] = {ePDFA1b, ePDFA1a, ePDFA2b, ePDFA2a, ePDFA2u, ePDFA3b, ePDFA3a, ePDFA3u};
  for (eFileValidationMode mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    EXPECT_EQ(Check(packet, mode).findings, Findings{});
    // A byte-order mark in front of a UTF-8 packet is accepted in each mode, even where UTF-8 is
    // required.
    EXPECT_EQ(Check(kBom + packet, mode).findings, Findings{});
    // Relies on the order of the enumerators: the PDF/A-1 modes must come before ePDFA2b and those
    // of parts 2 and 3 from there on.
    const Findings expected = mode >= ePDFA2b ? Findings{NotUtf8(2, L"UTF-16LE")} : Findings{};
    EXPECT_EQ(Check(Encode(packet, Enc::kUtf16LE, true), mode).findings, expected);
  }
}

TEST_F(MetadataPacketTest, TranscodingKeepsEveryCharacter) {
  // The characters take one to four bytes in UTF-8, and U+1F600 also needs a surrogate pair in
  // UTF-16. The literal is split before "e" because that letter is a hex digit and would be read
  // as part of \x9F.
  const std::string title = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";  // ü ß € and U+1F600
  const std::string packet = pdfxmp_test::WrapPacket(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">" + title + "</rdf:li></rdf:Alt></dc:title></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>");
  const Outcome reference = Check(packet);
  for (const EncodingRow& row : kEncodings) {
    SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
    const Outcome out = Check(Encode(packet, row.enc, false));
    EXPECT_EQ(out.packet, reference.packet);
    // Equality with the reference would also hold if both runs lost the same character, so the
    // title is looked for as well.
    EXPECT_NE(out.packet.find(title), std::string::npos);
  }
}

// Ill-formed code units become U+FFFD; nothing is read past the end.
TEST_F(MetadataPacketTest, IllFormedUnitsBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::string before = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">A";
  const std::string after = "B</x:xmpmeta>\n" + pdfxmp_test::PacketPadding() + kTrailerW;
  // A bad unit turns into exactly one U+FFFD, and the "B" behind it survives. A decoder that
  // swallowed the unit after a lone high surrogate would lose that letter.
  const std::string expected = kDeclaration + "\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">A" + fffd + after;
  struct Row {
    const char* label;
    Enc enc;
    std::string units;  // raw bytes put between A and B
  };
  // The lengths are given explicitly because some units contain zero bytes, which would end a
  // plain literal. 00 11 00 00 is 0x110000, the first value above U+10FFFF, and 00 D8 00 00 in
  // little-endian order is the surrogate 0xD800.
  const Row rows[] = {
      {"UTF-16BE high surrogate alone", Enc::kUtf16BE, std::string("\xD8\x3D", 2)},
      {"UTF-16BE low surrogate alone", Enc::kUtf16BE, std::string("\xDE\x00", 2)},
      {"UTF-16LE high surrogate alone", Enc::kUtf16LE, std::string("\x3D\xD8", 2)},
      {"UTF-32BE beyond U+10FFFF", Enc::kUtf32BE, std::string("\x00\x11\x00\x00", 4)},
      {"UTF-32LE surrogate", Enc::kUtf32LE, std::string("\x00\xD8\x00\x00", 4)},
      {"UTF-32BE far too large", Enc::kUtf32BE, std::string("\xFF\xFF\xFF\xFF", 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Only the first part carries a mark. A second one in the middle would be an ordinary U+FEFF
    // character and would spoil the comparison.
    const Outcome out = Check(Encode(before, row.enc, true) + row.units + Encode(after, row.enc, false));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.packet, expected);
    EXPECT_EQ(out.findings, Findings{});
  }
}

TEST_F(MetadataPacketTest, TruncatedCodeUnitsAtTheEnd) {
  const std::string packet = pdfxmp_test::WrapPacket(pdfxmp_test::kMinimalXmp);
  // An incomplete unit at the end counts as one ill-formed character, whether one, two or three
  // bytes are left over.
  const std::string expected = Check(packet).packet + "\xEF\xBF\xBD";
  struct Row {
    Enc enc;
    size_t extra;
  };
  // `extra` is smaller than the unit's width: one byte for UTF-16, one to three for UTF-32.
  const Row rows[] = {{Enc::kUtf16BE, 1}, {Enc::kUtf16LE, 1}, {Enc::kUtf32BE, 1},
                      {Enc::kUtf32LE, 2}, {Enc::kUtf32BE, 3}};
  for (const Row& row : rows) {
    // Packs both values into one number for the trace: UTF-32LE with 2 extra bytes shows as 32.
    SCOPED_TRACE(static_cast<int>(row.enc) * 10 + static_cast<int>(row.extra));
    const Outcome out = Check(Encode(packet, row.enc, true) + std::string(row.extra, 'x'));
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.packet, expected);
  }
}

TEST_F(MetadataPacketTest, ShortNonUtf8Packets) {
  struct Row {
    const char* label;
    std::string packet;
    const wchar_t* encoding;
    std::wstring excerpt;
  };
  // FF FE starts both little-endian marks, so the next two bytes decide. FF FE 00 is too short for
  // UTF-32LE and is read as UTF-16LE with half a unit left, while FF FE 00 00 is UTF-32LE. The
  // last row has no mark and is recognised by its zero bytes around "<?".
  const Row rows[] = {
      {"UTF-16BE mark only", std::string("\xFE\xFF", 2), L"UTF-16BE", L""},
      {"UTF-16LE mark and one byte", std::string("\xFF\xFE\x00", 3), L"UTF-16LE", L"\uFFFD"},
      {"UTF-32BE mark only", std::string("\x00\x00\xFE\xFF", 4), L"UTF-32BE", L""},
      {"UTF-32LE mark and three bytes", std::string("\xFF\xFE\x00\x00" "abc", 7), L"UTF-32LE", L"\uFFFD"},
      {"UTF-16BE '<?' without mark", std::string("\x00<\x00?", 4), L"UTF-16BE", L"<"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome pdfa1 = Check(row.packet, ePDFA1b);
    EXPECT_FALSE(pdfa1.ok);
    EXPECT_EQ(pdfa1.findings, (Findings{MissingHeader(row.excerpt), kBadTrailer}));
    const Outcome pdfa3 = Check(row.packet, ePDFA3b);
    // The encoding finding comes before those of header and trailer. Otherwise the list equals
    // that of PDF/A-1.
    EXPECT_EQ(pdfa3.findings, (Findings{NotUtf8(2, row.encoding), MissingHeader(row.excerpt), kBadTrailer}));
  }
}

// --- Trailer and padding --------------------------------------------------------------

TEST_F(MetadataPacketTest, Trailer) {
  // Enough padding to avoid the padding finding, so rows that start with it test the trailer
  // alone.
  const std::string pad = pdfxmp_test::PacketPadding();
  struct Row {
    const char* label;
    std::string afterRoot;
    Findings findings;
  };
  // Quotes decide whether the end value is judged: end=w without them passes, and <?php?> is
  // reported for its name only. A trailer without its end mark gives one finding, whatever its
  // name. Trailer findings come before the padding finding.
  const Row rows[] = {
      {"writable", pad + kTrailerW, {}},
      {"double quotes", pad + "<?xpacket end=\"w\"?>", {}},
      {"read-only", pad + "<?xpacket end='r'?>", {kReadOnly}},
      {"other value", pad + "<?xpacket end='x'?>", {kBadTrailer}},
      {"empty value", pad + "<?xpacket end=''?>", {kBadTrailer}},
      {"without quotes", pad + "<?xpacket end=w?>", {}},
      {"other attribute", pad + "<?xpacket ending='w'?>", {kBadTrailer}},
      {"other instruction", pad + "<?php end='w'?>", {kBadTrailer}},
      // The target name and the end attribute are two separate findings.
      {"other instruction, other attribute", pad + "<?php x='y'?>", {kBadTrailer, kBadTrailer}},
      {"other instruction, read-only", pad + "<?php end='r'?>", {kBadTrailer, kReadOnly}},
      {"other instruction, no quotes", pad + "<?php?>", {kBadTrailer}},
      {"other instruction, unterminated", pad + "<?php end='w'", {kBadTrailer}},
      {"unterminated", pad + "<?xpacket end='w'", {kBadTrailer}},
      {"unterminated without quotes", pad + "<?xpacket end=", {kBadTrailer}},
      {"no trailer, padded", pad, {kBadTrailer}},
      {"no trailer, short padding", "\n   \n", {kBadTrailer, kBadPadding}},
      {"nothing after the root", "", {kBadTrailer, kBadPadding}},
      {"trailer right after the root", kTrailerW, {kBadPadding}},
      {"trailer after a line break", "\n" + kTrailerW, {kBadPadding}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string packet = pdfxmp_test::PacketHeader() + pdfxmp_test::kMinimalXmp + row.afterRoot;
    const Outcome out = Check(packet);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
  }
}

TEST_F(MetadataPacketTest, TrailerFollowsTheRootElement) {
  const std::string rdf = "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"></rdf:RDF>";
  const std::string pad = pdfxmp_test::PacketPadding();
  struct Row {
    const char* label;
    std::string xml;
    Findings findings;
  };
  // Padding and trailer are looked for behind the closing tag of the outermost element. Without
  // that tag there is no place to search from, so the trailer counts as bad although it is there,
  // and padding is not reported.
  const Row rows[] = {
      {"rdf:RDF root", rdf + pad + kTrailerW, {}},
      // The padding must follow x:xmpmeta, not the rdf:RDF inside it.
      {"padding inside x:xmpmeta", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + rdf + pad + "</x:xmpmeta>" + kTrailerW,
       {kBadPadding}},
      {"no closing root tag", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + pad + kTrailerW, {kBadTrailer}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(pdfxmp_test::PacketHeader() + row.xml);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
  }
}

// Padding: at least 1000 bytes of XML white space before the trailer, in
// any arrangement.
TEST_F(MetadataPacketTest, PaddingLimits) {
  // Builds `count` lines of `spaces` blanks plus a line feed, which counts as padding too:
  // lines(100, 10) is 10 * 101 = 1010 bytes.
  auto lines = [](size_t spaces, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += std::string(spaces, ' ') + "\n";
    return s;
  };
  struct Row {
    const char* label;
    std::string padding;
    bool reported;
  };
  // Only the amount of white space matters, not the length of its runs or the kind of character.
  // The last row is 1000 bytes long but holds 999 bytes of white space around the "x", so
  // measuring the distance to the trailer would not be enough.
  const Row rows[] = {
      {"500 spaces", std::string(500, ' '), true},
      {"10 lines of 100 spaces", lines(100, 10), false},
      {"999 bytes", std::string(999, ' '), true},
      {"1000 bytes", std::string(1000, ' '), false},
      {"runs of 90 spaces", lines(90, 30), false},
      {"runs of 91 spaces", lines(91, 30), false},
      {"2100 line feeds", std::string(2100, '\n'), false},
      {"40 lines of 60 spaces", lines(60, 40), false},
      {"CR LF lines", [] { std::string s; for (int i = 0; i < 30; ++i) s += std::string(40, ' ') + "\r\n"; return s; }(), false},
      {"tabs", std::string(1200, '\t'), false},
      {"999 line feeds", std::string(999, '\n'), true},
      {"text among the white space", std::string(600, ' ') + "x" + std::string(399, ' '), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(pdfxmp_test::PacketHeader() + pdfxmp_test::kMinimalXmp + row.padding + kTrailerW);
    EXPECT_EQ(out.findings, row.reported ? Findings{kBadPadding} : Findings{});
  }
}

// --- Bad input ------------------------------------------------------------------------

constexpr size_t kHugePacket = 50u << 20;

TEST_F(MetadataPacketTest, LargeGarbage) {
  // 50 MiB, so time and memory that grow faster than the input show up here.
  std::string garbage(kHugePacket, '\0');
  // A fixed start value gives the same bytes in each run, so a failure can be repeated. The
  // unsigned arithmetic wraps modulo 2^32 by definition.
  uint32_t state = 0x9E3779B9u;
  for (char& c : garbage) {
    state = state * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(state >> 24);
  }
  garbage[0] = 'G';  // not a byte-order mark or a zero-byte pattern
  const Outcome out = Check(garbage);
  EXPECT_FALSE(out.ok);
  ASSERT_FALSE(out.findings.empty());
  // Only the message is compared: the excerpt depends on the generated bytes. The first and last
  // findings are fixed, and what might lie between them is left open.
  EXPECT_EQ(out.findings.front().message, ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader);
  EXPECT_EQ(out.findings.back(), kBadTrailer);
}

// Inputs that a quadratic search would take hours over.
TEST_F(MetadataPacketTest, PathologicalRepetitions) {
  const size_t size = 8u << 20;
  // Repeats whole units until at least `size` bytes are reached, so the result may exceed it by
  // less than one unit. The reserve covers that and avoids reallocations.
  auto repeat = [size](const std::string& unit) {
    std::string s;
    s.reserve(size + unit.size());
    while (s.size() < size) s += unit;
    return s;
  };
  const std::string root = pdfxmp_test::PacketHeader() + pdfxmp_test::kMinimalXmp;
  struct Row {
    const char* label;
    std::string packet;
    bool ok;
    Findings findings;
  };
  // Each row feeds one search with near matches: white space runs that are too short, question
  // marks with no ">" behind them, a root name lacking its last letter, and trailer openings that
  // do not lead to a trailer.
  const Row rows[] = {
      {"runs of 90 spaces", root + repeat(std::string(90, ' ') + "x") + kTrailerW, true, {kBadPadding}},
      {"question marks", "<" + repeat("?"), false, {MissingHeader(L"<"), kBadTrailer}},
      {"almost a root name", repeat("/x:xmpmet"), false, {MissingHeader(L"/"), kBadTrailer}},
      {"many trailer openings", root + " " + repeat("<?"), true, {kBadTrailer, kBadPadding}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const Outcome out = Check(row.packet);
    EXPECT_EQ(out.ok, row.ok);
    EXPECT_EQ(out.findings, row.findings);
  }
}

// --- Through LoadMetaData -------------------------------------------------------------

TEST_F(MetadataPacketTest, Utf16PacketLoadsAndParses) {
  const std::string packet = pdfxmp_test::WrapPacket(
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>");
  for (const EncodingRow& row : kEncodings) {
    SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
    pdfxmp_test::TestDocument doc;
    doc.SetMetadataStream(Encode(packet, row.enc, true));
    pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
    // Stops the test on failure, since the lines below use the document that loading creates.
    ASSERT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
    EXPECT_EQ(helper.findings, Findings{});
    // Fills m_metadataNodes from the parsed document. GetTitle reads those nodes, so this call has
    // to come first.
    ASSERT_NE(CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes), 0);
    std::wstring title;
    EXPECT_TRUE(GetTitle(helper.m_metadataNodes, title));
    EXPECT_EQ(title, L"Gr\u00FC\u00DFe \U0001F600");
  }
}

TEST_F(MetadataPacketTest, MarkAndLineBreakBeforeHeaderLoad) {
  // The samples with a byte-order mark or a line break before the header, this time through the
  // whole load. A plain `ids` here would hide the namespace alias.
  const char* const ids_[] = {"vp-1b-6-7-2-t07-pass-a", "vp-1b-6-1-12-t03-fail-c"};
  for (const char* id : ids_) {
    SCOPED_TRACE(id);
    pdfxmp_test::TestDocument doc;
    doc.SetMetadataStream(pdfxmp_test::ReadXmpSample(id));
    pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA1b);
    EXPECT_TRUE(helper.LoadMetaData(doc.MetadataEntry()));
    // Same result as from the bare check: the mark or line break in front adds no finding, and
    // short padding does not stop the load.
    EXPECT_EQ(helper.findings, Findings{kBadPadding});
    EXPECT_NE(helper.m_pMetadataDoc, nullptr);
  }
}

}  // namespace
