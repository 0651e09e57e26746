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

// The prefixes used by the names at and below `node`, xml excepted.
void UsedPrefixes(const CQueltXmlNode* node, std::set<std::wstring>& used) {
  if (node->m_type != eElementNode) return;
  used.insert(PrefixOf(node->m_name));
  for (CQueltXmlAttribute* a = node->m_pFirstAttr; a; a = a->m_pNext) {
    if (DeclaredPrefix(a).empty() && a->m_name != L"xmlns") used.insert(PrefixOf(a->m_name));
  }
  for (const CQueltXmlNode* c = node->m_pFirstChild; c; c = c->m_pNext) UsedPrefixes(c, used);
}

// Moves the prefixed namespace declarations of `doc` down as pikepdf
// writes them: each top-level property element declares what it and its
// value use, each top-level description what its own attributes use; the
// frame keeps x and rdf. False where MoveDeclarationsUp refuses.
bool MoveDeclarationsDown(CQueltXmlDocument& doc) {
  if (!MoveDeclarationsUp(doc)) return false;
  CQueltXmlNode* root = doc.GetRoot();
  std::map<std::wstring, std::wstring> bindings;
  std::vector<std::wstring> names;
  for (CQueltXmlAttribute* a = root->m_pFirstAttr; a; a = a->m_pNext) {
    const std::wstring prefix(DeclaredPrefix(a));
    if (prefix.empty() || prefix == L"x" || prefix == L"rdf") continue;
    bindings[prefix] = a->m_value;
    names.push_back(a->m_name);
  }
  for (const std::wstring& name : names) root->DeleteAttribute(name);
  auto declare = [&bindings](CQueltXmlNode* holder, const std::set<std::wstring>& used) {
    for (const std::wstring& prefix : used) {
      auto it = bindings.find(prefix);
      if (it != bindings.end()) holder->AddAttribute(L"xmlns:" + prefix, it->second);
    }
  };
  std::vector<CQueltXmlNode*> elements;
  Elements(root, elements);
  for (CQueltXmlNode* desc : elements) {
    if (desc->m_name != L"rdf:Description" || !desc->m_pParent || desc->m_pParent->m_name != L"rdf:RDF") continue;
    std::set<std::wstring> own;
    for (CQueltXmlAttribute* a = desc->m_pFirstAttr; a; a = a->m_pNext) {
      if (DeclaredPrefix(a).empty()) own.insert(PrefixOf(a->m_name));
    }
    declare(desc, own);
    for (CQueltXmlNode* property = desc->m_pFirstChild; property; property = property->m_pNext) {
      if (property->m_type != eElementNode) continue;
      std::set<std::wstring> used;
      UsedPrefixes(property, used);
      declare(property, used);
    }
  }
  // Whatever stands elsewhere (an rdf:RDF that is the root, say) keeps its
  // declarations at the root.
  std::set<std::wstring> left;
  for (CQueltXmlNode* e : elements) {
    for (const std::wstring& prefix : std::vector<std::wstring>{PrefixOf(e->m_name)}) {
      if (!prefix.empty() && prefix != L"xml" && !pdfxmp::NamespaceInScope(e, prefix)) left.insert(prefix);
    }
    for (CQueltXmlAttribute* a = e->m_pFirstAttr; a; a = a->m_pNext) {
      const std::wstring prefix = PrefixOf(a->m_name);
      if (DeclaredPrefix(a).empty() && !prefix.empty() && prefix != L"xml" && prefix != L"xmlns" &&
          !pdfxmp::NamespaceInScope(e, prefix)) {
        left.insert(prefix);
      }
    }
  }
  declare(root, left);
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

// Every corpus packet whose declarations can be moved without changing
// what a name means, laid out by `relayout`: the pairs (id, flavour, the
// packet written as it came, the packet laid out).
struct Relaid {
  std::string id;
  pdfxmp::Flavour flavour;
  std::string before;
  std::string after;
};
std::vector<Relaid> RelaidCorpus(bool (*relayout)(CQueltXmlDocument&)) {
  std::vector<Relaid> out;
  for (const CorpusFile& file : ReadManifest()) {
    if (!file.hasMetadata) continue;
    const std::string packet = PacketOf(file.path);
    if (packet.empty()) continue;
    pdfxmp::Flavour flavour = pdfxmp::Flavour::Auto;
    pdfxmp::ParseFlavour(file.flavour, flavour);
    std::istringstream in(packet);
    CQueltXmlDocument doc(in);
    if (!doc.GetRoot()) continue;
    // Both go through the same writer, so that only the declarations differ.
    const std::string before = Saved(doc);
    if (!relayout(doc)) continue;
    out.push_back({file.id, flavour, before, Saved(doc)});
  }
  return out;
}

// Declarations on each property element, as pikepdf writes them.
TEST(QpdfLayouts, DeclarationsOnThePropertyElementsGiveTheSameRequirementFindings) {
  if (!HaveCorpus()) GTEST_SKIP() << "corpus absent";
  const std::vector<Relaid> packets = RelaidCorpus(MoveDeclarationsDown);
  for (const Relaid& p : packets) {
    EXPECT_EQ(Requirements(p.after, p.flavour), Requirements(p.before, p.flavour)) << p.id << "\n" << p.after;
  }
  // The corpus is there: most of its packets can be compared.
  EXPECT_GT(packets.size(), 500u);
}

TEST(QpdfLayouts, DeclarationsMovedUpGiveTheSameRequirementFindings) {
  if (!HaveCorpus()) GTEST_SKIP() << "corpus absent";
  const std::vector<Relaid> packets = RelaidCorpus(MoveDeclarationsUp);
  for (const Relaid& p : packets) {
    EXPECT_EQ(Requirements(p.after, p.flavour), Requirements(p.before, p.flavour)) << p.id << "\n" << p.after;
  }
  // The corpus is there: most of its packets can be compared.
  EXPECT_GT(packets.size(), 500u);
}

}  // namespace
