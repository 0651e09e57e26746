// The XMP packet wrapper check: encoding, "<?xpacket" header, trailer and
// padding, run on the raw bytes of a metadata stream before they are parsed.
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataNodeEdit_internal.h"
#include "pdfxmp/host/platform/qpal_internal.h"
#include "pdfxmp/util/StringHelpers.h"
#include "pdfxmp/util/StringTokenize_internal.h"

namespace ids = pdfxmp::ids;
using pdfxmp::AppendUtf8;

namespace {

// The packet identifier every XMP header must carry.
const char kPacketId[] = "W5M0MpCehiHzreSzNTczkc9d";
const wchar_t kPacketIdW[] = L"W5M0MpCehiHzreSzNTczkc9d";
// The byte-order mark U+FEFF in UTF-8: the one non-empty `begin` value.
const char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr size_t kUtf8BomLength = 3;
// Put in place of the header, so that the parser always reads UTF-8.
const char kXmlDeclaration[] = "<?xml version='1.0' encoding='utf-8'?>";
// Attribute values are quoted with either quote character.
const char kQuotes[] = "'\"";

// The header's "?>" must start at this position or earlier (counted from the
// first byte after any byte-order mark and leading white space): a header
// is a short line at the very start of the packet.
constexpr size_t kMaxHeaderEnd = 100;
// Longest excerpt of a broken header passed with the finding.
constexpr size_t kMaxHeaderExcerpt = 100;
// Recommended padding: at least this many bytes of XML white space before
// the trailer, in any arrangement (spaces, tabs, line ends).
constexpr size_t kMinPaddingLength = 1000;

// --- Encoding --------------------------------------------------------------------

enum class EPacketEncoding { eUtf8, eUtf16BE, eUtf16LE, eUtf32BE, eUtf32LE };

// The name passed with the finding for a packet that is not UTF-8.
const wchar_t* EncodingName(EPacketEncoding enc) {
  switch (enc) {
    case EPacketEncoding::eUtf16BE: return L"UTF-16BE";
    case EPacketEncoding::eUtf16LE: return L"UTF-16LE";
    case EPacketEncoding::eUtf32BE: return L"UTF-32BE";
    case EPacketEncoding::eUtf32LE: return L"UTF-32LE";
    case EPacketEncoding::eUtf8: break;
  }
  return L"UTF-8";
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::string_view(text.data(), prefix.size()) == prefix;
}

// The encoding from the byte-order mark, or else from where the zero bytes
// of the first (ASCII) characters sit, e.g. "<?" as 00 3C 00 3F. Anything
// else is taken as UTF-8.
EPacketEncoding DetectEncoding(std::string_view p) {
  using namespace std::string_view_literals;
  if (StartsWith(p, "\x00\x00\xFE\xFF"sv)) return EPacketEncoding::eUtf32BE;
  if (StartsWith(p, "\xFF\xFE\x00\x00"sv)) return EPacketEncoding::eUtf32LE;
  if (StartsWith(p, "\xFE\xFF"sv)) return EPacketEncoding::eUtf16BE;
  if (StartsWith(p, "\xFF\xFE"sv)) return EPacketEncoding::eUtf16LE;
  if (p.size() < 4) return EPacketEncoding::eUtf8;
  const bool z0 = p[0] == 0, z1 = p[1] == 0, z2 = p[2] == 0, z3 = p[3] == 0;
  if (z0 && z1 && z2 && !z3) return EPacketEncoding::eUtf32BE;
  if (!z0 && z1 && z2 && z3) return EPacketEncoding::eUtf32LE;
  if (z0 && !z1 && z2 && !z3) return EPacketEncoding::eUtf16BE;
  if (!z0 && z1 && !z2 && z3) return EPacketEncoding::eUtf16LE;
  return EPacketEncoding::eUtf8;
}

constexpr uint32_t kReplacementChar = 0xFFFD;

// Reads the 4-byte code unit at `i` (i + 4 <= size).
uint32_t Utf32Unit(std::string_view in, size_t i, bool bigEndian) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const size_t at = bigEndian ? i + k : i + 3 - k;
    v = (v << 8) | static_cast<unsigned char>(in[at]);
  }
  return v;
}

// UTF-16 to UTF-8. Unpaired surrogates and an odd trailing byte become
// U+FFFD; a byte-order mark is kept as U+FEFF.
std::string Utf16ToUtf8(std::string_view in, bool bigEndian) {
  std::string out;
  out.reserve(in.size() + in.size() / 2);
  pdfxmp::DecodeUtf16(in, bigEndian, [&out](uint32_t cp) { AppendUtf8(cp, out); });
  return out;
}

// UTF-32 to UTF-8. Surrogates, values above U+10FFFF and 1-3 trailing bytes
// become U+FFFD.
std::string Utf32ToUtf8(std::string_view in, bool bigEndian) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  for (; i + 4 <= in.size(); i += 4) AppendUtf8(Utf32Unit(in, i, bigEndian), out);
  if (i < in.size()) AppendUtf8(kReplacementChar, out);
  return out;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Brings the packet to UTF-8 text that starts at its first significant
// byte: transcodes UTF-16/32 into `transcoded`, then drops a leading
// byte-order mark and the white space before the header. On return `packet`
// views the UTF-8 text, inside `transcoded` or inside the bytes it viewed
// (UTF-8 is not copied). Returns the packet's original encoding.
EPacketEncoding NormalisePacket(std::string_view& packet, std::string& transcoded) {
  const EPacketEncoding enc = DetectEncoding(packet);
  switch (enc) {
    case EPacketEncoding::eUtf16BE: transcoded = Utf16ToUtf8(packet, true); break;
    case EPacketEncoding::eUtf16LE: transcoded = Utf16ToUtf8(packet, false); break;
    case EPacketEncoding::eUtf32BE: transcoded = Utf32ToUtf8(packet, true); break;
    case EPacketEncoding::eUtf32LE: transcoded = Utf32ToUtf8(packet, false); break;
    case EPacketEncoding::eUtf8: break;
  }
  if (enc != EPacketEncoding::eUtf8) packet = transcoded;
  size_t start = StartsWith(packet, kUtf8Bom) ? kUtf8BomLength : 0;
  while (start < packet.size() && IsXmlSpace(packet[start])) ++start;
  packet.remove_prefix(start);
  return enc;
}

// --- Header ------------------------------------------------------------------------


std::wstring FromUtf8(std::string_view text) { return ConvertMultiBytesToWC(std::string(text)); }

// The characters of `text` as code points ("U+FEFF U+FEFF") when one of
// them is no printable ASCII (a mark, or a mark decoded twice, shows as
// nothing or as other letters); empty otherwise.
std::wstring CodePoints(const std::wstring& text) {
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c > 0x20 && c < 0x7F; })) return std::wstring();
  std::wstring out;
  for (const wchar_t c : text) {
    wchar_t code[16];
    swprintf(code, 16, L"%lsU+%04X", out.empty() ? L"" : L" ", static_cast<unsigned>(c));
    out += code;
  }
  return out;
}

// The quoted value of an attribute token name='value'; false when the token
// has no value part.
bool QuotedValue(std::string_view token, std::string_view& value) {
  size_t parts = 0;
  pdfxmp::TokenizeViews(token, kQuotes, [&](std::string_view part) {
    if (parts++ == 1) value = part;
  });
  return parts >= 2;
}

// The next run of non-white bytes in `text` from `pos` on, with `pos` moved
// past it; empty at the end of the text.
std::string_view NextSpaceToken(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !IsXmlSpace(text[pos])) ++pos;
  return text.substr(start, pos - start);
}

// Walks the attributes of a usable header (the text between "<?" and "?>")
// and reports what is wrong with them.
void CheckHeaderAttributes(CMetadataHelperBase& helper, std::string_view inner) {
  bool seenBegin = false;
  bool seenId = false;
  std::string unexpected;
  // Attributes are separated by runs of XML white space, not only by spaces.
  // Tokens after the first are attributes, when the first is "xpacket".
  size_t pos = 0;
  if (NextSpaceToken(inner, pos) != "xpacket") pos = inner.size();
  for (std::string_view token = NextSpaceToken(inner, pos); !token.empty(); token = NextSpaceToken(inner, pos)) {
    std::string_view value;
    if (StartsWith(token, "begin")) {
      if (seenId) {
        helper.ReportIssue(2, ids::V_MetaXMPPacketStructure,
                           ids::PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet, {nullptr, nullptr},
                           CIssueDetail());
      }
      // The value is empty or the byte-order mark; anything else breaks the
      // format's recommendation but does not hinder reading the packet.
      if (QuotedValue(token, value) && !value.empty() && value != kUtf8Bom) {
        const std::wstring found = FromUtf8(value);
        const std::wstring codes = CodePoints(found);
        CIssueDetail detail;
        detail.found = found;
        helper.ReportIssue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NotUTF8,
                           {found.c_str(), codes.empty() ? nullptr : codes.c_str(), nullptr}, detail);
      }
      seenBegin = true;
    } else if (StartsWith(token, "id")) {
      if (QuotedValue(token, value) && value != kPacketId) {
        CIssueDetail detail;
        detail.found = FromUtf8(value);
        detail.expected = kPacketIdW;
        helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectPacketID,
                           {kPacketIdW, nullptr, nullptr}, detail);
      }
      seenId = true;
    } else {
      if (!unexpected.empty()) unexpected += ' ';
      unexpected.append(token.substr(0, token.find('=')));
    }
  }

  if (!unexpected.empty()) {
    const std::wstring names = FromUtf8(unexpected);
    CIssueDetail detail;
    detail.found = names;
    helper.ReportIssue(2, ids::V_MetaXMPPacketAttributes, ids::PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes,
                       {names.c_str(), nullptr, nullptr}, detail);
  }
  if (!seenBegin) {
    helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute,
                       {L"begin", nullptr, nullptr}, CIssueDetail());
  }
  if (!seenId) {
    helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute,
                       {L"id", nullptr, nullptr}, CIssueDetail());
  }
}

// Reports a header that is missing or not at the start, with the first
// bytes of the packet up to the first "?>" at `end` (at most
// kMaxHeaderExcerpt bytes; one byte when there is no "?>").
void ReportMisplacedHeader(CMetadataHelperBase& helper, std::string_view packet, size_t end) {
  const size_t excerptLength =
      end == std::string_view::npos ? std::min<size_t>(1, packet.size()) : std::min(end + 2, kMaxHeaderExcerpt);
  const std::wstring excerpt = FromUtf8(packet.substr(0, excerptLength));
  CIssueDetail detail;
  detail.found = excerpt;
  helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader,
                     {excerpt.c_str(), nullptr, nullptr}, detail);
}

// True when the processing instruction that starts `packet` and whose "?>"
// is at `end` is an xpacket one: its first word, as the attribute walk
// reads it, is "xpacket".
bool IsXpacketInstruction(std::string_view packet, size_t end) {
  constexpr std::string_view kTarget = "xpacket";
  std::string_view inner = packet.substr(2, end - 2);
  while (!inner.empty() && IsXmlSpace(inner.front())) inner.remove_prefix(1);
  return StartsWith(inner, kTarget) && (inner.size() == kTarget.size() || IsXmlSpace(inner[kTarget.size()]));
}

// Position of an xpacket header that follows the processing instruction
// ending at `end` (an XML declaration, say) after white space only, and of
// its "?>"; false (both left unchanged) when none follows. Its "?>" must
// come as early as at the start of a packet, so that an unterminated header
// never reaches into the body.
bool FindFollowingHeader(std::string_view packet, size_t end, size_t& start, size_t& headerEnd) {
  size_t at = end + 2;
  while (at < packet.size() && IsXmlSpace(packet[at])) ++at;
  const size_t close = packet.find("?>", at + 2);
  if (close == std::string_view::npos || close - at > kMaxHeaderEnd ||
      !IsXpacketInstruction(packet.substr(at), close - at)) {
    return false;
  }
  start = at;
  headerEnd = close;
  return true;
}

// Checks the header and takes it off the view. Without a usable header,
// reports it and takes off the text in front of the root element; false
// when there is no x:xmpmeta element to fall back on.
bool CheckHeader(CMetadataHelperBase& helper, std::string_view& packet) {
  const bool opens = StartsWith(packet, "<?");
  // The "?>" that closes "<?" cannot share its "?".
  const size_t end = packet.find("?>", opens ? 2 : 0);
  if (opens && end != std::string_view::npos && end <= kMaxHeaderEnd) {
    // Another instruction first (an XML declaration): the header is not at
    // the start, and the attributes checked are those of the one after it.
    size_t start = 0;
    size_t headerEnd = end;
    if (!IsXpacketInstruction(packet, end) && FindFollowingHeader(packet, end, start, headerEnd)) {
      ReportMisplacedHeader(helper, packet, end);
    }
    CheckHeaderAttributes(helper, packet.substr(start + 2, headerEnd - start - 2));
    packet.remove_prefix(headerEnd + 2);
    return true;
  }

  ReportMisplacedHeader(helper, packet, end);
  const size_t root = packet.find("x:xmpmeta");
  if (root != std::string_view::npos) {
    // Keep the character in front of the name: normally the "<" of the tag;
    // whole, when it is one of several bytes, so the text stays UTF-8.
    if (root > 0) {
      size_t keep = root - 1;
      for (int back = 0; back < 3 && keep > 0 && IsUtf8Continuation(packet[keep]); ++back) --keep;
      packet.remove_prefix(keep);
    }
    return true;
  }
  packet.remove_prefix(end == std::string_view::npos ? packet.size() : end);
  return false;
}

// --- Trailer and padding -------------------------------------------------------------

// The position of the first `needle` (not empty) in `text`, or npos. The
// search skips ahead by the needle's bytes instead of stopping at every
// copy of its first byte ("/" is in every URI and end tag).
size_t FindText(std::string_view text, std::string_view needle) {
  if (text.size() < needle.size()) return std::string_view::npos;  // also keeps a null data pointer away
  const void* hit = memmem(text.data(), text.size(), needle.data(), needle.size());
  return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// `found`: the trailer as written, unset when there is none.
void ReportIncorrectTrailer(CMetadataHelperBase& helper, std::optional<std::wstring> found = std::nullopt) {
  CIssueDetail detail;
  detail.found = std::move(found);
  detail.expected = L"<?xpacket end=\"w\"?>";
  helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectTrailer,
                     {nullptr, nullptr}, detail);
}

// The trailer's text for a finding, up to its "?>" (at most
// kMaxHeaderExcerpt bytes).
std::wstring TrailerExcerpt(std::string_view trailer, size_t close) {
  const size_t end = close == std::string_view::npos ? trailer.size() : close + 2;
  return FromUtf8(trailer.substr(0, std::min(end, kMaxHeaderExcerpt)));
}

// True when `text` is padding of the recommended length: XML white space
// only, and at least kMinPaddingLength bytes of it.
bool IsRecommendedPadding(std::string_view text) {
  return text.size() >= kMinPaddingLength && std::all_of(text.begin(), text.end(), IsXmlSpace);
}

// Checks the trailer "<?xpacket end='w'?>" that starts `trailer`.
void CheckTrailerText(CMetadataHelperBase& helper, std::string_view trailer) {
  // A wrong target name is one finding; the end attribute is still checked
  // and may give a second one.
  const bool isXpacket = StartsWith(trailer.substr(2), "xpacket");
  const size_t close = trailer.find("?>", 2);
  if (!isXpacket) ReportIncorrectTrailer(helper, TrailerExcerpt(trailer, close));
  if (close == std::string_view::npos) {
    // An unterminated trailer would also make the XML unreadable (reported
    // once, together with a wrong target name).
    if (isXpacket) ReportIncorrectTrailer(helper, TrailerExcerpt(trailer, close));
    return;
  }
  // Only the first two parts matter: the text before the quote and the value.
  std::string_view parts[2];
  size_t count = 0;
  const int quote = pdfxmp::TokenizeViews(trailer.substr(0, close + 2), kQuotes, [&](std::string_view part) {
    if (count < 2) parts[count] = part;
    ++count;
  });
  if (quote < 0) return;  // nothing quoted
  const std::string_view value = count > 1 ? parts[1] : std::string_view();
  const bool named = count > 0 && parts[0].size() >= 4 && parts[0].substr(parts[0].size() - 4) == "end=";
  if (named && value == "w") return;
  if (named && value == "r") {
    CIssueDetail detail;
    detail.found = TrailerExcerpt(trailer, close);
    detail.expected = L"<?xpacket end=\"w\"?>";
    helper.ReportIssue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_ReadOnlyTrailer,
                       {nullptr, nullptr}, detail);
    return;
  }
  ReportIncorrectTrailer(helper, TrailerExcerpt(trailer, close));
}

// Checks what follows the root element: padding, then the trailer.
void CheckTrailerAndPadding(CMetadataHelperBase& helper, std::string_view packet) {
  static constexpr std::string_view kRootNames[] = {"/x:xmpmeta", "/rdf:RDF"};
  size_t tailStart = std::string_view::npos;
  for (const std::string_view name : kRootNames) {
    const size_t slash = FindText(packet, name);
    if (slash != std::string_view::npos) {
      // Skip "/", the name and the closing ">".
      tailStart = std::min(packet.size(), slash + name.size() + 1);
      break;
    }
  }
  if (tailStart == std::string_view::npos) {
    ReportIncorrectTrailer(helper);
    return;
  }

  const std::string_view tail = packet.substr(tailStart);
  // The padding is the text before the trailer; without a trailer it is the
  // whole tail.
  std::string_view padding = tail;
  const size_t p = tail.find("<?");
  if (p == std::string_view::npos) {
    ReportIncorrectTrailer(helper);
  } else {
    CheckTrailerText(helper, tail.substr(p));
    padding = tail.substr(0, p);
  }
  if (!IsRecommendedPadding(padding)) {
    // How many bytes of white space there are; unset when other text
    // stands there.
    CIssueDetail detail;
    if (std::all_of(padding.begin(), padding.end(), IsXmlSpace)) detail.found = std::to_wstring(padding.size());
    helper.ReportIssue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad,
                       {nullptr, nullptr}, detail);
  }
}

}  // namespace

bool pdfxmp::detail::CheckPacketWrapper(CMetadataHelperBase& helper, std::string_view& packet,
                                        std::string& transcoded) {
  const EPacketEncoding encoding = NormalisePacket(packet, transcoded);
  // PDF/A-2 and PDF/A-3 require a UTF-8 packet; PDF/A-1 takes every
  // encoding the packet format allows.
  if (encoding != EPacketEncoding::eUtf8 && helper.m_mode >= ePDFA2b) {
    CIssueDetail detail;
    detail.found = EncodingName(encoding);
    detail.expected = L"UTF-8";
    helper.ReportIssue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NotUTF8,
                       {EncodingName(encoding), nullptr, nullptr}, detail);
  }
  const bool parse = CheckHeader(helper, packet);
  // The declaration put in front of the text does not change what the
  // trailer search finds.
  CheckTrailerAndPadding(helper, packet);
  return parse;
}

std::string_view pdfxmp::detail::PacketDeclaration() { return kXmlDeclaration; }

bool CMetadataHelperBase::CheckPacketProperties(std::string& packet) {
  std::string transcoded;
  std::string_view text = packet;
  const bool parse = pdfxmp::detail::CheckPacketWrapper(*this, text, transcoded);
  std::string rewritten;
  rewritten.reserve(sizeof kXmlDeclaration - 1 + text.size());
  rewritten.append(kXmlDeclaration).append(text);
  packet.swap(rewritten);
  return parse;
}
