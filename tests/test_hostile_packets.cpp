// Hostile packets through the loading and parsing entry points: the XML
// loader, the wrapper check and load of the metadata stream, and the
// extension-schema and property walks in fixing mode with consent to
// everything. Each input must give a clear outcome (a finding, a refusal)
// and never a crash, a hang or unbounded memory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/Shared/Common/Metadata/XMPSchemas.h"
#include "schema_test_support.h"

namespace {

namespace ids = pdfxmp::ids;
using pdfxmp_test::ExtensionCarrier;
using pdfxmp_test::FieldItem;
using pdfxmp_test::Finding;
using pdfxmp_test::Findings;
using pdfxmp_test::Issue;
using pdfxmp_test::PropertyItem;
using pdfxmp_test::SchemaItem;
using pdfxmp_test::ValueTypeItem;
using pdfxmp_test::WrapPacket;
using pdfxmp_test::XmpMeta;

const char kRdfNs[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char kDc[] = " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

// A packet the parser refuses, with the parser's reason.
Finding XmlCorrupted(const wchar_t* reason) {
  return Issue(2, ids::V_MetaXMLCorrect, ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, {reason, nullptr});
}
const Finding kInvalidToken = XmlCorrupted(L"not well-formed (invalid token)");

std::string Repeat(const std::string& unit, size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// What LoadMetaData made of a metadata stream holding `bytes`.
struct Loaded {
  bool ok = false;
  Findings findings;
  std::string saved;  // the parsed packet serialised (empty without one)
};

Loaded LoadStream(const std::string& bytes) {
  pdfxmp_test::TestDocument doc;
  doc.SetMetadataStream(bytes, eStreamReadThroughContent);
  pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA2b);
  Loaded out;
  out.ok = helper.LoadMetaData(doc.MetadataEntry());
  out.findings = helper.findings;
  if (helper.m_pMetadataDoc != nullptr) out.saved = pdfxmp_test::Serialize(*helper.m_pMetadataDoc);
  return out;
}

// A packet whose root x:xmpmeta/rdf:RDF/rdf:Description holds `content`.
std::string DcPacket(const std::string& content, const std::string& descAttrs = "") {
  return WrapPacket(XmpMeta("<rdf:Description rdf:about=\"\"" + std::string(kDc) + descAttrs + ">" + content +
                            "</rdf:Description>"));
}

// --- Nesting -------------------------------------------------------------------

// A packet whose elements nest exactly `depth` deep: x:xmpmeta, rdf:RDF,
// rdf:Description, then dc:x elements down to the text.
std::string NestedPacket(int depth) {
  const int inner = depth - 3;  // below x:xmpmeta, rdf:RDF, rdf:Description
  return WrapPacket(XmpMeta("<rdf:Description rdf:about=\"\"" + std::string(kDc) + ">" + Repeat("<dc:x>", inner) +
                            "v" + Repeat("</dc:x>", inner) + "</rdf:Description>"));
}

TEST(HostilePackets, NestingAtTheLoadersBoundLoadsAndOverItIsCorrupt) {
  const Loaded at = LoadStream(NestedPacket(kMaxXmlNestingDepth));
  EXPECT_TRUE(at.ok);
  EXPECT_EQ(at.findings, Findings{});
  EXPECT_NE(at.saved.find(Repeat("<dc:x>", kMaxXmlNestingDepth - 3) + "v</dc:x>"), std::string::npos);

  for (int depth : {kMaxXmlNestingDepth + 1, 100000}) {
    SCOPED_TRACE(depth);
    const Loaded over = LoadStream(NestedPacket(depth));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.findings, Findings{XmlCorrupted(L"elements are nested too deeply")});
    EXPECT_EQ(over.saved, "");
  }
}

// --- Entities ------------------------------------------------------------------

// The classic ten levels of ten references each: 10^10 copies of "lol".
std::string Laughs() {
  std::string dtd = "<!ENTITY l0 \"lol\">";
  for (int level = 1; level <= 10; ++level) {
    dtd += "<!ENTITY l" + std::to_string(level) + " \"" + Repeat("&l" + std::to_string(level - 1) + ";", 10) + "\">";
  }
  return "<!DOCTYPE x:xmpmeta [" + dtd + "]>";
}

TEST(HostilePackets, BillionLaughsIsNeitherExpandedNorAccepted) {
  const std::string rdf = "<rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) + "\">";
  // References in content and in attribute values are both expanded: the
  // amplification bound refuses the packet either way.
  const std::string rows[] = {
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + rdf + "<rdf:Description rdf:about=\"\"" + kDc +
          "><dc:format>a&l10;b</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>",
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + rdf + "<rdf:Description rdf:about=\"\"" + kDc +
          " dc:format=\"&l10;\"/></rdf:RDF></x:xmpmeta>",
  };
  // The packet's only other fault is its missing padding.
  const Finding noPad =
      Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, {nullptr, nullptr});
  for (const std::string& body : rows) {
    SCOPED_TRACE(body);
    const Loaded out = LoadStream(pdfxmp_test::PacketHeader() + Laughs() + body + "<?xpacket end='w'?>");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.findings,
              (Findings{noPad, XmlCorrupted(L"limit on input amplification factor (from DTD and entities) breached")}));
    EXPECT_EQ(out.saved, "");
  }
}

// A document type declaration, which XMP does not allow, is reported
// whatever it declares; references to its internal entities are read as
// the text they stand for, in content as in attribute values, so that
// nothing of the packet vanishes.
TEST(HostilePackets, DocumentTypeIsReportedAndItsInternalEntitiesAreRead) {
  const Finding noPad =
      Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, {nullptr, nullptr});
  const Finding doctype =
      Issue(2, ids::V_MetaXMLCorrect, ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, {L"DOCTYPE", nullptr});
  const struct {
    const char* label;
    std::string doctype;
    std::string content;
    Findings findings;
    const char* saved;
  } rows[] = {
      {"entity in content", "<!DOCTYPE x:xmpmeta [<!ENTITY t \"Annual report\">]>", "<dc:format>&t; 2026</dc:format>",
       {noPad, doctype}, "<dc:format>Annual report 2026</dc:format>"},
      {"entity holding markup", "<!DOCTYPE x:xmpmeta [<!ENTITY f \"<dc:format>x</dc:format>\">]>", "&f;",
       {noPad, doctype}, "<dc:format>x</dc:format>"},
      {"entity in an attribute", "<!DOCTYPE x:xmpmeta [<!ENTITY t \"v\">]>", "<dc:format dc:a=\"&t;\">y</dc:format>",
       {noPad, doctype}, "dc:a=\"v\""},
      {"declaration without entities", "<!DOCTYPE x:xmpmeta>", "<dc:format>y</dc:format>", {noPad, doctype},
       "<dc:format>y</dc:format>"},
      {"no declaration", "", "<dc:format>&amp;&#65;</dc:format>", {noPad}, "<dc:format>&amp;A</dc:format>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Loaded out = LoadStream(pdfxmp_test::PacketHeader() + row.doctype +
                                  XmpMeta("<rdf:Description rdf:about=\"\"" + std::string(kDc) + ">" + row.content +
                                          "</rdf:Description>") +
                                  "<?xpacket end='w'?>");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.findings, row.findings);
    EXPECT_NE(out.saved.find(row.saved), std::string::npos) << out.saved;
    EXPECT_EQ(out.saved.find("DOCTYPE"), std::string::npos) << out.saved;
  }
}

// A temporary file removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char pattern[] = "/tmp/pdfxmp-hostileXXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) {
      m_path = pattern;
      const ssize_t n = write(fd, content.data(), content.size());
      (void)n;
      close(fd);
    }
  }
  ~TempFile() {
    if (!m_path.empty()) unlink(m_path.c_str());
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A listening socket on an unused local port; Contacted() tells whether
// anyone connected to it.
class Listener {
 public:
  Listener() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(m_fd, 4) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    m_port = ntohs(addr.sin_port);
  }
  ~Listener() {
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }
  bool Contacted() const {
    const int client = accept(m_fd, nullptr, nullptr);
    if (client < 0) return false;
    close(client);
    return true;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

TEST(HostilePackets, ExternalEntitiesAreNeverReadNorFetched) {
  const TempFile secret("SECRET-CONTENT");
  const TempFile dtd("<!ENTITY e \"SECRET-DTD\">");
  ASSERT_FALSE(secret.Path().empty());
  ASSERT_FALSE(dtd.Path().empty());
  const Listener server;
  ASSERT_NE(server.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/x";
  const std::string body = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(kRdfNs) +
                           "\"><rdf:Description rdf:about=\"\"" + kDc + "><dc:format>a&e;b</dc:format>"
                           "</rdf:Description></rdf:RDF></x:xmpmeta>";
  const struct {
    const char* label;
    std::string doctype;
  } rows[] = {
      {"file entity", "<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM \"file://" + secret.Path() + "\">]>"},
      {"plain path entity", "<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM \"" + secret.Path() + "\">]>"},
      {"http entity", "<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM \"" + url + "\">]>"},
      {"external subset", "<!DOCTYPE x:xmpmeta SYSTEM \"" + dtd.Path() + "\">"},
      {"external subset over http", "<!DOCTYPE x:xmpmeta SYSTEM \"" + url + "\">"},
      {"parameter entity", "<!DOCTYPE x:xmpmeta [<!ENTITY % p SYSTEM \"" + dtd.Path() + "\"> %p;]>"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Loaded out = LoadStream(pdfxmp_test::PacketHeader() + row.doctype + body + "<?xpacket end='w'?>");
    EXPECT_TRUE(out.ok);
    // Not read, and not silently: the finding names the missing entity.
    EXPECT_EQ(out.findings,
              (Findings{Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad,
                              {nullptr, nullptr}),
                        Issue(2, ids::V_MetaXMLCorrect, ids::PDFA_LOG_MSG_Metadata_XMLCorrupted, {L"DOCTYPE", L"e"})}));
    EXPECT_NE(out.saved.find("<dc:format>ab</dc:format>"), std::string::npos) << out.saved;
    EXPECT_EQ(out.saved.find("SECRET"), std::string::npos);
    EXPECT_FALSE(server.Contacted());
  }
}

// --- Size ----------------------------------------------------------------------

// Peak resident memory since the last ResetPeakRss, and the current
// resident memory, in bytes (from /proc/self/status); -1 when unknown.
long long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, std::char_traits<char>::length(key), key) == 0) {
      return std::atoll(line.c_str() + std::char_traits<char>::length(key)) * 1024;
    }
  }
  return -1;
}
bool ResetPeakRss() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// A packet of about `size` bytes: a bag of keywords of 100 characters each.
std::string BigPacket(size_t size) {
  std::string items;
  items.reserve(size + 256);
  const std::string filler(80, 'k');
  for (size_t i = 0; items.size() < size; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%010zu", i);
    items += "<rdf:li>" + filler + number + "</rdf:li>\n";
  }
  return DcPacket("<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>");
}

// Loads and walks a packet of about `size` bytes in a child process (so
// that the peak is the load's alone) and returns the growth of the peak
// resident memory over the memory held before the load, divided by the
// packet size; negative when it could not be measured or the load failed.
double LoadMemoryRatio(size_t size) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    double ratio = -1;
    {
      pdfxmp_test::TestDocument doc;
      size_t bytes = 0;
      {
        const std::string packet = BigPacket(size);
        bytes = packet.size();
        doc.SetMetadataStream(packet, eStreamReadThroughContent);
      }
      const long long before = StatusKb("VmRSS:");
      if (ResetPeakRss() && before > 0) {
        pdfxmp_test::CRecordingHelper helper(&doc.db, doc.MetadataEntry(), ePDFA2b);
        const bool loaded = helper.LoadMetaData(doc.MetadataEntry()) &&
                            CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes) != 0;
        const long long peak = StatusKb("VmHWM:");
        if (loaded && peak > 0) ratio = static_cast<double>(peak - before) / static_cast<double>(bytes);
      }
    }
    const ssize_t n = write(fds[1], &ratio, sizeof ratio);
    _exit(n == sizeof ratio ? 0 : 1);
  }
  close(fds[1]);
  double ratio = -1;
  if (read(fds[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ratio : -1;
}

// Each byte of markup becomes at most one wide character (4 bytes) in the
// tree, plus the nodes and the copies of the text on its way to the parser.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory and quarantine would dominate a 100 MB
// load, so a smaller packet shows the same bound; its redzones around each
// of the many small allocations and the quarantine of freed blocks about
// triple the footprint.
constexpr size_t kHugePacketSize = 10u << 20;
constexpr double kMaxMemoryPerInputByte = 36.0;
#else
constexpr size_t kHugePacketSize = 100u << 20;
constexpr double kMaxMemoryPerInputByte = 12.0;
#endif

TEST(HostilePackets, HugePacketLoadsInMemoryBoundedByItsSize) {
  const double ratio = LoadMemoryRatio(kHugePacketSize);
  ASSERT_GT(ratio, 0.0) << "the load failed or memory could not be measured";
  EXPECT_LT(ratio, kMaxMemoryPerInputByte);
}

// --- Wide elements ----------------------------------------------------------------

// A served validating helper in fixing mode that consents to everything,
// the tests' predefined schemas, and a packet walked as the packet parse
// walks it: extension schemas first, then every top-level description.
class HostileWalk : public ::testing::Test {
 protected:
  // Returns the serialised packet after the walk (empty when it did not
  // load).
  std::string Walk(const std::string& xml) {
    m_host.helper.ClearFindings();
    m_host.helper.m_rdf.Reset();
    m_host.Serve(true);
    m_doc = pdfxmp_test::ParseXml(xml);
    if (m_doc->GetRoot() == nullptr) return std::string();
    CXMPSchemas& reg = XMPSchemas();
    std::vector<CQueltXmlNode*> descriptions = pdfxmp_test::TopLevelDescriptions(*m_doc);
    if (!descriptions.empty()) m_host.helper.m_rdf.m_pRDFNode = descriptions.front()->m_pParent;
    pdfxmp_test::ParseAllExtensionSchemas(*m_doc);
    reg.CleanDuplicatedCustomSchemaProperties();
    for (CQueltXmlNode* desc : descriptions) {
      if (!reg.ParsePropertyDescription(desc, nullptr, false)) reg.RemoveNode(desc);
    }
    return pdfxmp_test::Serialize(*m_doc);
  }
  Findings& findings() { return m_host.helper.findings; }

  pdfxmp_test::SchemaHost m_host{ePDFA2b};
  pdfxmp_test::ScopedPredefinedSchemas m_predefined;
  std::unique_ptr<CQueltXmlDocument> m_doc;
};

constexpr size_t kManyItems = 100000;

TEST_F(HostileWalk, HundredThousandAttributesOnOneElement) {
  std::string attrs;
  for (size_t i = 0; i < kManyItems; ++i) attrs += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  // On the root x:xmpmeta they are loaded and kept; on a description they
  // are unknown properties without a namespace.
  const std::string onRoot = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"" + attrs + "><rdf:RDF xmlns:rdf=\"" +
                             std::string(kRdfNs) + "\"/></x:xmpmeta>";
  const Loaded loaded = LoadStream(WrapPacket(onRoot));
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.findings, Findings{});
  EXPECT_NE(loaded.saved.find(" a99999=\"99999\""), std::string::npos);

  const std::string saved = Walk(XmpMeta("<rdf:Description rdf:about=\"\"" + attrs + "/>"));
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(findings().size(), kManyItems) << (findings().empty() ? std::string() : ::testing::PrintToString(findings().front()));
  // In fixing mode with consent the unknown attributes are dropped.
  EXPECT_EQ(saved.find(" a0="), std::string::npos) << saved.substr(0, 400);
}

TEST_F(HostileWalk, HundredThousandListItems) {
  std::string items;
  for (size_t i = 0; i < kManyItems; ++i) items += "<rdf:li>k" + std::to_string(i) + "</rdf:li>";
  const std::string packet = DcPacket("<dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject>");
  const Loaded loaded = LoadStream(packet);
  EXPECT_TRUE(loaded.ok);
  EXPECT_EQ(loaded.findings, Findings{});

  const std::string saved = Walk(XmpMeta("<rdf:Description rdf:about=\"\"" + std::string(kDc) +
                                         "><dc:subject><rdf:Bag>" + items + "</rdf:Bag></dc:subject></rdf:Description>"));
  EXPECT_EQ(findings(), Findings{});
  EXPECT_NE(saved.find("<rdf:Bag>" + items + "</rdf:Bag>"), std::string::npos);
}

// --- Bad characters ---------------------------------------------------------------

// `ascii` as UTF-16BE (the UTF-8 byte-order mark of the header becoming
// U+FEFF), with `units` (big-endian code units) in place of every "@".
std::string Utf16(const std::string& ascii, const std::string& units) {
  std::string out;
  for (size_t i = 0; i < ascii.size(); ++i) {
    if (ascii.compare(i, 3, "\xEF\xBB\xBF") == 0) {
      out += "\xFE\xFF";
      i += 2;
    } else if (ascii[i] == '@') {
      out += units;
    } else {
      out += '\0';
      out += ascii[i];
    }
  }
  return out;
}

// Text that is not well-formed is refused by the parser with one finding;
// ill-formed UTF-16 is transcoded with replacement characters (reported as
// not UTF-8), which load as text but not in names; NUL bytes are refused
// wherever the parser sees them.
TEST(HostilePackets, BadCharactersInTextAndNames) {
  const std::string lone("\xD8\x00", 2);
  const std::string lowFirst("\xDC\x00\xD8\x00", 4);
  const Finding notUtf8 =
      Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NotUTF8, {L"UTF-16BE", nullptr, nullptr});
  const Finding noHeader = Issue(2, ids::V_MetaXMPPacketStructure,
                                 ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader, {L"", nullptr, nullptr});
  const Finding badTrailer =
      Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectTrailer, {nullptr, nullptr});
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    const char* label;
    std::string packet;
    Findings findings;
    std::string text;  // expected in the loaded packet; empty: it does not load
  } rows[] = {
      {"utf-8 stray continuation in text", DcPacket("<dc:format>a\x80" "b</dc:format>"), {kInvalidToken}, ""},
      {"utf-8 overlong in text", DcPacket("<dc:format>a\xC0\xAF" "b</dc:format>"), {kInvalidToken}, ""},
      {"utf-8 encoded surrogate in text", DcPacket("<dc:format>a\xED\xA0\x80" "b</dc:format>"), {kInvalidToken}, ""},
      {"utf-8 sequence cut by markup", DcPacket("<dc:format>a\xE2\x82</dc:format>"), {kInvalidToken}, ""},
      {"utf-8 invalid byte in a name", DcPacket("<dc:for\xFFmat>a</dc:for\xFFmat>"), {kInvalidToken}, ""},
      {"utf-8 invalid byte in an attribute name", DcPacket("", " dc:f\xFEo=\"x\""), {kInvalidToken}, ""},
      {"character reference to a surrogate", DcPacket("<dc:format>&#xD800;</dc:format>"),
       {XmlCorrupted(L"reference to invalid character number")}, ""},
      {"utf-16 lone high surrogate in text", Utf16(DcPacket("<dc:format>a@b</dc:format>"), lone), {notUtf8},
       "<dc:format>a" + replacement + "b</dc:format>"},
      {"utf-16 low surrogate before a high one", Utf16(DcPacket("<dc:format>a@b</dc:format>"), lowFirst), {notUtf8},
       "<dc:format>a" + replacement + replacement + "b</dc:format>"},
      {"utf-16 lone surrogate in a name", Utf16(DcPacket("<dc:f@>a</dc:f@>"), lone), {notUtf8, kInvalidToken}, ""},
      {"utf-16 lone surrogate after the trailer", Utf16(DcPacket(""), "") + lone, {notUtf8, kInvalidToken}, ""},
      {"nul in text", DcPacket(std::string("<dc:format>a\0b</dc:format>", 26)), {kInvalidToken}, ""},
      {"nul in a name", DcPacket(std::string("<dc:f\0o>a</dc:f\0o>", 18)), {kInvalidToken}, ""},
      {"nul after the trailer", DcPacket("") + std::string(3, '\0'), {kInvalidToken}, ""},
      // The wrapper check sees no header and starts the text at x:xmpmeta.
      {"nul before the header", std::string("\0", 1) + DcPacket(""), {noHeader}, "<rdf:Description rdf:about=\"\""},
      {"only nuls", std::string(4096, '\0'), {noHeader, badTrailer}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Loaded out = LoadStream(row.packet);
    EXPECT_EQ(out.findings, row.findings);
    EXPECT_EQ(out.ok, !row.text.empty());
    if (!row.text.empty()) {
      EXPECT_NE(out.saved.find(row.text), std::string::npos) << out.saved;
    }
  }
}

// --- Wrapper ----------------------------------------------------------------------

// A header that never ends is reported, and the text from x:xmpmeta on is
// parsed as when there is no header at all.
TEST(HostilePackets, HeaderWithoutEnd) {
  const std::string body = XmpMeta("<rdf:Description rdf:about=\"\"" + std::string(kDc) + "/>");
  const Finding noTrailer =
      Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectTrailer, {nullptr, nullptr});
  const Finding noPad =
      Issue(1, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_NoOrIncorrectPad, {nullptr, nullptr});
  auto noHeader = [](const std::wstring& excerpt) {
    return Issue(2, ids::V_MetaXMPPacketStructure, ids::PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader,
                 {excerpt.c_str(), nullptr, nullptr});
  };
  const std::wstring longHeader = L"<?xpacket begin=''" + std::wstring(82, L' ');
  const struct {
    const char* label;
    std::string packet;
    bool ok;
    Findings findings;
  } rows[] = {
      {"attributes then the element", "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'" + body, true,
       {noHeader(L"<"), noTrailer, noPad}},
      {"open attribute value", "<?xpacket begin='" + body, true, {noHeader(L"<"), noTrailer, noPad}},
      {"only the header", "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'", false,
       {noHeader(L"<"), noTrailer}},
      {"only the target", "<?xpacket", false, {noHeader(L"<"), noTrailer}},
      {"many unended headers", Repeat("<?xpacket begin='' ", 100000) + body, true, {noHeader(L"<"), noTrailer, noPad}},
      {"header ended after a megabyte", "<?xpacket begin='' " + std::string(1u << 20, ' ') + "?>" + body, true,
       {noHeader(longHeader), noTrailer, noPad}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Loaded out = LoadStream(row.packet);
    EXPECT_EQ(out.ok, row.ok);
    EXPECT_EQ(out.findings, row.findings);
    if (row.ok) {
      EXPECT_NE(out.saved.find("<rdf:Description rdf:about=\"\""), std::string::npos) << out.saved;
    }
  }
}

// --- Extension schemas ---------------------------------------------------------------

const char kCu[] = "http://example.com/ns/custom/";
const char kValidate[] = " xmlns:pdfaValidate=\"http://example.invalid/validate#\"";

// A value type declared in terms of itself, directly or through another
// type, is walked as deep as the value goes and no deeper.
TEST_F(HostileWalk, SelfReferentialValueTypes) {
  const std::string data = "<rdf:Description rdf:about=\"\" xmlns:cu=\"" + std::string(kCu) + "\">";
  const std::string nested = "<cu:root rdf:parseType=\"Resource\"><cu:n rdf:parseType=\"Resource\"><cu:n "
                             "rdf:parseType=\"Resource\"><cu:v>7</cu:v></cu:n></cu:n></cu:root>";
  const std::string nestedSeq = "<cu:root rdf:parseType=\"Resource\"><cu:n><rdf:Seq><rdf:li "
                                "rdf:parseType=\"Resource\"><cu:v>7</cu:v></rdf:li></rdf:Seq></cu:n></cu:root>";
  const std::string leaf = "<cu:root rdf:parseType=\"Resource\"><cu:n rdf:parseType=\"Resource\"><cu:n>x</cu:n></cu:n></cu:root>";
  const Finding leafForNode = Issue(2, ids::V_MetaXMPStructure, ids::PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields,
                                    {L"Node", nullptr, nullptr});
  const struct {
    const char* label;
    std::string types;
    std::string rootType;
    std::string value;
    Findings findings;
    bool kept;  // the value is still in the packet after the walk
  } rows[] = {
      {"field of its own type", ValueTypeItem("Node", "cu", kCu, FieldItem("n", "Node") + FieldItem("v", "Integer")), "Node", nested, {}, true},
      {"a text where the type wants fields", ValueTypeItem("Node", "cu", kCu, FieldItem("n", "Node")), "Node", leaf,
       {leafForNode}, false},
      {"field holding a sequence of its own type", ValueTypeItem("Node", "cu", kCu, FieldItem("n", "seq Node") + FieldItem("v", "Integer")),
       "Node", nestedSeq, {}, true},
      {"two types naming each other",
       ValueTypeItem("A", "cu", kCu, FieldItem("n", "B")) +
           ValueTypeItem("B", "cu", kCu, FieldItem("n", "A") + FieldItem("v", "Integer")),
       "B",
       nested, {}, true},
      {"type named as a container of itself", ValueTypeItem("bag Node", "cu", kCu, FieldItem("n", "bag Node")),
       "bag Node", leaf,
       {Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
              {L"cu:root", L"cu:n", nullptr, nullptr})},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string xml = XmpMeta(ExtensionCarrier(SchemaItem("cu", kCu, PropertyItem("root", row.rootType), row.types)) +
                                    data + row.value + "</rdf:Description>");
    const std::string saved = Walk(xml);
    EXPECT_EQ(findings(), row.findings);
    EXPECT_EQ(saved.find(data + row.value + "</rdf:Description>") != std::string::npos, row.kept) << saved;
    // What is left loads again.
    EXPECT_NE(pdfxmp_test::ParseXml(saved)->GetRoot(), nullptr);
  }
}

// An empty structure two fields deep is a value like any other: the fix
// must not remove it (and with it the structures above, the property and
// the description) without a report. Whatever the fix drops must have been
// reported (and consented to) first.
TEST_F(HostileWalk, EmptyNestedStructureIsNotDroppedSilently) {
  const std::string data = "<rdf:Description rdf:about=\"\" xmlns:cu=\"" + std::string(kCu) +
                           "\"><cu:root rdf:parseType=\"Resource\"><cu:n rdf:parseType=\"Resource\"><cu:n "
                           "rdf:parseType=\"Resource\"/></cu:n></cu:root>"
                           "</rdf:Description>";
  const std::string saved = Walk(XmpMeta(ExtensionCarrier(SchemaItem(
                                     "cu", kCu, PropertyItem("root", "Node"),
                                     ValueTypeItem("Node", "cu", kCu, FieldItem("n", "Node")))) +
                                 data));
  if (saved.find(data) == std::string::npos) {
    EXPECT_FALSE(findings().empty()) << "the value was removed without a report";
  }
}

// A value-type item whose rdf:parseType is misspelt: the fix adds
// rdf:parseType="Resource" beside the wrong one, and the element ends up
// with two attributes of one name, which no XML parser loads.
TEST_F(HostileWalk, RepairedParseTypeLeavesAPacketThatLoads) {
  std::string valueType = ValueTypeItem("Pt", "cu", kCu, FieldItem("v", "Integer"));
  valueType.replace(valueType.find("\"Resource\""), 10, "\"Resourcg\"");
  const std::string saved =
      Walk(XmpMeta(ExtensionCarrier(SchemaItem("cu", kCu, PropertyItem("root", "Pt"), valueType))));
  ASSERT_FALSE(saved.empty());
  EXPECT_NE(pdfxmp_test::ParseXml(saved)->GetRoot(), nullptr) << saved;
}

// A packet's own schema may restrict its own properties (and, with
// consent, the fix applies the restriction), but it cannot redeclare the
// predefined ones: their values stay whatever its rules say.
TEST_F(HostileWalk, RulesOfAPacketsOwnSchemaThatTryToRemoveEverything) {
  const std::string schemas =
      SchemaItem("dc", "http://purl.org/dc/elements/1.1/",
                 PropertyItem("creator", "seq ProperName", " pdfaValidate:count=\"0\"") +
                     PropertyItem("title", "Lang Alt", " pdfaValidate:constraint=\"^$\" pdfaValidate:default=\"\"",
                                  "external") +
                     PropertyItem("format", "MIMEType", " pdfaValidate:status=\"prohibited\"")) +
      SchemaItem("cu", kCu,
                 PropertyItem("list", "bag Text", " pdfaValidate:count=\"0\"") +
                     PropertyItem("neg", "bag Text", " pdfaValidate:count=\"-5\"") +
                     PropertyItem("huge", "bag Text", " pdfaValidate:count=\"99999999999999999999999\"") +
                     PropertyItem("none", "Text", " pdfaValidate:constraint=\"^$\" pdfaValidate:default=\"\"") +
                     PropertyItem("gone", "Text", " pdfaValidate:status=\"prohibited\" pdfaValidate:subst=\"cu:gone\"") +
                     PropertyItem("range", "Integer", " pdfaValidate:constraint=\"(,]\"") +
                     PropertyItem("empty", "Text", " pdfaValidate:constraint=\"\" pdfaValidate:object=\"\""));
  const std::string predefined =
      "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></dc:title>"
      "<dc:format>application/pdf</dc:format>";
  const std::string twoItems = "<rdf:Bag><rdf:li>1</rdf:li><rdf:li>2</rdf:li></rdf:Bag>";
  const std::string open = "<rdf:Description rdf:about=\"\"" + std::string(kDc) + " xmlns:cu=\"" + kCu + "\">";
  const std::string data = open + predefined + "<cu:list>" + twoItems + "</cu:list><cu:neg>" + twoItems +
                           "</cu:neg><cu:huge>" + twoItems + "</cu:huge><cu:none>v</cu:none><cu:gone>g</cu:gone>"
                           "<cu:range>5</cu:range><cu:empty>e</cu:empty></rdf:Description>";
  const std::string saved =
      Walk(XmpMeta(ExtensionCarrier(schemas, std::string(pdfxmp_test::kExtensionNamespaces) + kValidate) + data));
  // Count 0 and a negative count empty the list; a count past every integer
  // keeps it; a failed constraint takes the default, or without one drops
  // the value; a prohibited property is dropped; an empty constraint passes.
  EXPECT_NE(saved.find(open + predefined +
                       "<cu:list><rdf:Bag/></cu:list><cu:neg><rdf:Bag/></cu:neg><cu:huge>" + twoItems +
                       "</cu:huge><cu:none></cu:none><cu:empty>e</cu:empty></rdf:Description>"),
            std::string::npos)
      << saved;
  auto duplicate = [](const wchar_t* name) {
    return Issue(1, ids::V_MetaXMPDuplicatedSchema, ids::PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne,
                 {name, L"dc", nullptr, nullptr});
  };
  auto restricted = [](const wchar_t* name, const wchar_t* count) {
    return Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted,
                 {name, count, nullptr, nullptr});
  };
  auto incorrect = [](const wchar_t* value, const wchar_t* name) {
    return Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_IncorrectValue, {value, name, L"", L""});
  };
  EXPECT_EQ(findings(),
            (Findings{duplicate(L"creator"), duplicate(L"format"), duplicate(L"title"),
                      // The carrier's declarations are checked with its
                      // description, after the schemas are read.
                      Issue(2, ids::V_MetaSchemaEmbedding, ids::PDFA_LOG_MSG_Metadata_NoSchemaDefinition,
                            {L"pdfaValidate", nullptr, nullptr}),
                      restricted(L"cu:list", L"0"), restricted(L"cu:neg", L"-5"), incorrect(L"v", L"cu:none"),
                      Issue(2, ids::V_MetaXMPValueCheck, ids::PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
                            {L"cu:gone", L"cu:gone", nullptr, nullptr}),
                      incorrect(L"5", L"cu:range")}));
}

}  // namespace
