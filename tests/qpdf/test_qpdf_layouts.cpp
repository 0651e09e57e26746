// The verdict depends on the XMP data model, not on where the namespace
// declarations stand: every corpus packet, written again with its
// declarations moved up to the root element, gives the same requirement
// (severity 2) findings as the packet as it came.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "metadata_test_support.h"
#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/QueltXmlLib/QueltXml_internal.h"
#include "pdfxmp/api/Metadata.h"
#include "qpdf_test_support.h"
#include "schema_test_support.h"

namespace {

using namespace qpdf_test;

// The decoded bytes of the catalog's /Metadata stream; empty when there is
// none or it cannot be read.
std::string PacketOf(const std::string& path) {
  try {
    std::unique_ptr<QPDF> qpdf = Load(path);
    QPDFObjectHandle metadata = qpdf->getRoot().getKey("/Metadata");
    if (!metadata.isStream()) return std::string();
    return Bytes(metadata.getStreamData(qpdf_dl_generalized));
  } catch (const std::exception&) {
    return std::string();
  }
}

std::wstring_view DeclaredPrefix(const CQueltXmlAttribute* a) {
  const std::wstring_view name = a->m_name;
  if (name.substr(0, 6) != L"xmlns:") return std::wstring_view();
  return name.substr(6);
}

std::wstring PrefixOf(const std::wstring& name) {
  const size_t colon = name.find(L':');
  return colon == std::wstring::npos ? std::wstring() : name.substr(0, colon);
}

void Elements(CQueltXmlNode* node, std::vector<CQueltXmlNode*>& out) {
  if (node->m_type != eElementNode) return;
  out.push_back(node);
  for (CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) Elements(c, out);
}

// Moves every prefixed namespace declaration of `doc` to its root element
// (those of the rdf prefix to rdf:RDF, where the packet's frame wants them).
// False when that would change what a name means: one prefix bound to two
// namespaces, or a prefix used where nothing binds it.
bool MoveDeclarationsUp(CQueltXmlDocument& doc) {
  CQueltXmlNode* root = doc.GetRoot();
  if (!root) return false;
  std::vector<CQueltXmlNode*> elements;
  Elements(root, elements);
  CQueltXmlNode* rdf = nullptr;
  std::map<std::wstring, std::wstring> bindings;
  for (CQueltXmlNode* e : elements) {
    if (!rdf && e->m_name == L"rdf:RDF") rdf = e;
    std::vector<std::wstring> used = {PrefixOf(e->m_name)};
    for (CQueltXmlAttribute* a = e->m_pFirstAttr; a; a = a->m_pNext) {
      const std::wstring prefix(DeclaredPrefix(a));
      if (!prefix.empty()) {
        auto [it, added] = bindings.emplace(prefix, a->m_value);
        if (!added && it->second != a->m_value) return false;
      } else if (a->m_name != L"xmlns") {
        used.push_back(PrefixOf(a->m_name));
      }
    }
    for (const std::wstring& prefix : used) {
      if (!prefix.empty() && prefix != L"xml" && !pdfxmp::NamespaceInScope(e, prefix)) return false;
    }
  }
  for (CQueltXmlNode* e : elements) {
    std::vector<std::wstring> names;
    for (CQueltXmlAttribute* a = e->m_pFirstAttr; a; a = a->m_pNext) {
      if (!DeclaredPrefix(a).empty()) names.push_back(a->m_name);
    }
    for (const std::wstring& name : names) e->DeleteAttribute(name);
  }
  for (const auto& [prefix, uri] : bindings) {
    CQueltXmlNode* holder = prefix == L"rdf" && rdf ? rdf : root;
    holder->AddAttribute(L"xmlns:" + prefix, uri);
  }
  return true;
}

std::string Saved(const CQueltXmlDocument& doc) {
  std::ostringstream out;
  doc.Save(out, -1);
  return out.str();
}

// The requirement findings of `packet` checked against `flavour`, with
// their arguments.
std::set<std::string> Requirements(const std::string& packet, pdfxmp::Flavour flavour) {
  pdfxmp_test::TestDocument doc;
  doc.SetMetadataStream(packet);
  pdfxmp::Options options;
  options.flavour = flavour;
  std::set<std::string> found;
  for (const pdfxmp::Finding& f : pdfxmp::Check(doc.db, options).findings) {
    if (f.severity < 2) continue;
    std::string line = f.message;
    for (const std::string& a : f.arguments) line += " " + a;
    found.insert(line);
  }
  return found;
}

TEST(QpdfLayouts, DeclarationsMovedUpGiveTheSameRequirementFindings) {
  if (!HaveCorpus()) GTEST_SKIP() << "corpus absent";
  size_t compared = 0;
  for (const CorpusFile& file : ReadManifest()) {
    if (!file.hasMetadata) continue;
    const std::string packet = PacketOf(file.path);
    if (packet.empty()) continue;
    pdfxmp::Flavour flavour = pdfxmp::Flavour::Auto;
    pdfxmp::ParseFlavour(file.flavour, flavour);
    std::istringstream in(packet);
    CQueltXmlDocument asWritten(in);
    if (!asWritten.GetRoot()) continue;
    // Both go through the same writer, so that only the declarations differ.
    const std::string before = Saved(asWritten);
    if (!MoveDeclarationsUp(asWritten)) continue;
    const std::string after = Saved(asWritten);
    ++compared;
    EXPECT_EQ(Requirements(after, flavour), Requirements(before, flavour)) << file.id << "\n" << after;
  }
  // The corpus is there: most of its packets can be compared.
  EXPECT_GT(compared, 500u);
}

}  // namespace
