// Check, Fix and Sync: the calling order of the helper done once, findings
// collected as values.
#include "pdfxmp/api/Metadata.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <exception>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/api/ApiHelper_internal.h"
#include "pdfxmp/api/Changes_internal.h"
#include "pdfxmp/api/FindingFacts_internal.h"

namespace pdfxmp {

using detail::CReportingHelper;
using detail::PacketState;
using detail::ResolvedFlavour;

namespace {

struct FlavourRow {
  Flavour flavour;
  const char* name;
};

const FlavourRow kFlavours[] = {
    {Flavour::Auto, "auto"}, {Flavour::A1a, "1a"}, {Flavour::A1b, "1b"}, {Flavour::A2a, "2a"}, {Flavour::A2b, "2b"},
    {Flavour::A2u, "2u"},    {Flavour::A3a, "3a"}, {Flavour::A3b, "3b"}, {Flavour::A3u, "3u"},
    {Flavour::None, "none"},
};

}  // namespace

bool ParseFlavour(const std::string& text, Flavour& out) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FlavourRow& row : kFlavours) {
    if (lower == row.name) {
      out = row.flavour;
      return true;
    }
  }
  return false;
}

std::string FlavourName(Flavour f) {
  for (const FlavourRow& row : kFlavours) {
    if (row.flavour == f) return row.name;
  }
  return std::string();
}

bool Report::Passed() const {
  for (const Finding& f : findings) {
    if (f.severity >= 2 && !f.fixed) return false;
  }
  return true;
}

namespace {

// Runs `body` so that nothing it throws leaves the library: the report then
// carries the reason.
template <class Body>
Report Guarded(Body body) {
  Report report;
  try {
    body(report);
  } catch (const std::exception& e) {
    report.error = std::string("internal error: ") + e.what();
  } catch (...) {
    report.error = "internal error";
  }
  return report;
}

const char kNoCatalog[] = "the document has no catalog dictionary";

void SetFlavour(Report& report, const ResolvedFlavour& rf) {
  report.flavour = FlavourName(rf.flavour);
  report.flavourReason = rf.reason;
  report.flavourReasonCode = rf.reasonCode;
  report.claim = rf.claim;
}

// Reads the standard property slots of the helper's packet afresh; true
// when the property walk accepts the packet.
bool WalkAgain(CReportingHelper& helper) {
  helper.m_metadataNodes.initNodeSet();
  return CMetadataHelperBase::ParseMetadata(helper.m_pMetadataDoc, &helper.m_metadataNodes) != 0;
}

// True for a finding of a pdfaid value against the level: what the one
// claim finding of ClaimAgainstFlavour stands for.
bool IsClaimValueFinding(const Finding& f) {
  return f.message == "PDFA_LOG_MSG_Metadata_IncorrectValue" && f.arguments.size() > 1 &&
         (f.arguments[1] == "pdfaid:part" || f.arguments[1] == "pdfaid:conformance");
}

// A document checked against a flavour other than its claim: one finding
// naming both ("1b", "pdfaid", "2b") in place of the finding per pdfaid
// value, where the first of them stood. It is about the pdfaid value of
// that first finding, found as the claim and expected as the flavour
// checked, and stands where that value stands.
// A claim that names a part, with or without a level ("1b", "4"); a part
// that is no number is left to the findings about its values.
bool NamesPart(const std::string& claim) {
  const size_t digits = claim.find_first_not_of("0123456789");
  if (digits == 0 || claim.empty()) return false;
  return digits == std::string::npos ||
         (digits + 1 == claim.size() && std::isalpha(static_cast<unsigned char>(claim.back())));
}

void ClaimAgainstFlavour(Flavour flavour, const std::string& documentClaim, std::vector<Finding>& findings) {
  if (flavour == Flavour::None || !NamesPart(documentClaim) || documentClaim == FlavourName(flavour)) return;
  Finding claim;
  claim.severity = 2;
  claim.check = "V_MetaXMPValueCheck";
  claim.message = "PDFA_LOG_MSG_Metadata_IncorrectValue";
  claim.arguments = {documentClaim, "pdfaid", FlavourName(flavour)};
  claim.found = documentClaim;
  claim.expected = FlavourName(flavour);
  size_t at = findings.size();
  std::vector<Finding> kept;
  for (Finding& f : findings) {
    if (IsClaimValueFinding(f)) {
      if (at == findings.size()) {
        at = kept.size();
        claim.property = f.property.empty() ? f.arguments[1] : f.property;
        claim.location = f.location;
      }
      continue;
    }
    kept.push_back(std::move(f));
  }
  // No pdfaid value was checked against the level (the walk refused the
  // claim's values): the findings about them say what is wrong already.
  if (at != findings.size()) {
    claim.text = MessageText(claim);
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(at, kept.size())), claim);
  }
  findings = std::move(kept);
}

// Loading, with `validate` the validation against the flavour's schemas,
// and the Info/XMP comparison, all without fixing. The comparison runs
// against the template when the packet was not walked, as the regeneration
// does, so that a fixing run reports the same findings. The findings get
// their clause and whether a Fix with `options` corrects them.
// A packet shape the walk refused is one fault: when the structure check
// reported it itself (the element or text out of place, a misnamed
// x:xmpmeta), the refusal at `at` is left out. A refusal for a property's
// value (it names the property) always stays.
void DropRefusalTheStructureCheckReported(std::vector<Finding>& findings, size_t at) {
  if (at >= findings.size()) return;
  const Finding& refusal = findings[at];
  if (refusal.message != "PDFA_LOG_MSG_Metadata_WrongStructure" || !refusal.property.empty()) return;
  const auto after = findings.begin() + static_cast<std::ptrdiff_t>(at);
  const bool reported = std::any_of(after + 1, findings.end(), [](const Finding& f) {
    return f.check == "V_MetaXMPStructure" && (f.message == "PDFA_LOG_MSG_Metadata_WrongStructure" ||
                                               f.message == "PDFA_LOG_MSG_Metadata_UnexpectedNode" ||
                                               f.message == "PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta");
  });
  if (reported) findings.erase(after);
}

PacketState RunCheck(IPdfObjectDataBase& db, const ResolvedFlavour& rf, Report& report, bool validate,
                     const Options& options = Options()) {
  SetFlavour(report, rf);
  if (!detail::CatalogDictionary(db)) report.error = kNoCatalog;
  CReportingHelper helper(db, detail::ModeOf(rf.flavour));
  helper.levelFree = rf.flavour == Flavour::None;
  const PacketState state = helper.LoadPacket();
  // LoadPacket reports a refused walk last.
  const size_t refusal = state == PacketState::eUnwalkable ? helper.findings.size() : 0;
  // The claim of the packet as it is now: after a fix, not the one the
  // flavour was resolved against.
  const std::string claim = state == PacketState::eNotLoaded ? std::string() : detail::ClaimOf(helper.m_pMetadataDoc);
  bool walked = state == PacketState::eWalked;
  const detail::PacketProperties properties =
      detail::PacketProperties::Of(state == PacketState::eNotLoaded ? nullptr : helper.m_pMetadataDoc);
  if (validate && state != PacketState::eNotLoaded) {
    helper.ValidateMetadata(true);
    walked = walked && WalkAgain(helper);
  }
  helper.MatchDocInfoToMetadata(walked, false);
  if (refusal != 0) DropRefusalTheStructureCheckReported(helper.findings, refusal - 1);
  report.findings = std::move(helper.findings);
  if (validate) ClaimAgainstFlavour(rf.flavour, claim, report.findings);
  detail::SetFindingFacts(report.findings, rf.flavour, options, properties);
  return state;
}

// What identifies a finding across runs.
using FindingKey = std::tuple<int, std::string, std::string, std::vector<std::string>>;
FindingKey KeyOf(const Finding& f) { return FindingKey(f.severity, f.check, f.message, f.arguments); }

// Marks the findings of `report` that `after` (a check of the corrected
// document) no longer has as fixed, and appends what only `after` found.
void MarkFixed(Report& report, std::vector<Finding> after) {
  std::map<FindingKey, int> stillThere;
  for (const Finding& f : after) ++stillThere[KeyOf(f)];
  std::map<FindingKey, int> before;
  for (Finding& f : report.findings) {
    ++before[KeyOf(f)];
    int& n = stillThere[KeyOf(f)];
    f.fixed = n == 0;
    // What was corrected was correctable, whatever the rule foresaw.
    f.fixable = f.fixable || f.fixed;
    if (n > 0) --n;
  }
  for (Finding& f : after) {
    int& n = before[KeyOf(f)];
    if (n > 0) {
      --n;
    } else {
      report.findings.push_back(std::move(f));
    }
  }
}

const char kUnwalkableNote[] =
    "the packet's structure is not understood, and rewriting it would lose data: nothing was written";
const char kNothingCorrectedNote[] = "no finding could be corrected: nothing was written";

// What the write-back of a packet changes besides the Info dictionary, as it
// is when constructed, put back by Restore: the catalog (its /Metadata
// entry), the metadata stream it refers to (data and dictionary), and the
// catalog's PieceInfo with its LastModified stamp where they are objects of
// their own. Values are put back as copies, so that the database sees them
// equal to what it read. A metadata stream created in between stays in the
// database, but no longer linked.
class WriteBackSnapshot {
 public:
  explicit WriteBackSnapshot(IPdfObjectDataBase& db) : m_db(db) {
    CPdfIndirectObject* catalog = db.GetCatalog();
    Keep(catalog);
    const auto* dict = catalog ? PdfItemCast<CPdfDictionary>(catalog->GetDirectValue()) : nullptr;
    if (dict == nullptr) return;
    Keep(Referenced(dict->GetDictionaryItem("Metadata")));
    CPdfItem* pieceInfo = dict->GetDictionaryItem("PieceInfo");
    Keep(Referenced(pieceInfo));
    if (const auto* pieces = PdfItemCast<CPdfDictionary>(db.Resolve(pieceInfo)))
      Keep(Referenced(pieces->GetDictionaryItem("LastModified")));
  }

  void Restore() {
    for (const Kept& kept : m_kept) {
      if (CPdfIndirectObject* record = m_db.GetObjectByNumber(kept.number, kept.generation))
        record->SetDirectValue(kept.value->Clone());
    }
  }

 private:
  struct Kept {
    unsigned int number;
    unsigned int generation;
    std::unique_ptr<CPdfItem> value;
  };

  CPdfIndirectObject* Referenced(CPdfItem* item) {
    auto* reference = PdfItemCast<CPdfReferenceObject>(item);
    return reference ? m_db.GetObjectByReference(reference) : nullptr;
  }

  void Keep(CPdfIndirectObject* record) {
    if (record == nullptr || record->GetDirectValue() == nullptr) return;
    for (const Kept& kept : m_kept)
      if (kept.number == record->GetObjectNumber() && kept.generation == record->GetGeneration()) return;
    m_kept.push_back({record->GetObjectNumber(), record->GetGeneration(),
                      std::unique_ptr<CPdfItem>(record->GetDirectValue()->Clone())});
  }

  IPdfObjectDataBase& m_db;
  std::vector<Kept> m_kept;
};

bool AnyFixed(const Report& report) {
  for (const Finding& f : report.findings)
    if (f.fixed) return true;
  return false;
}

// The note on the values a fixing run kept because no schema describes
// them and removal was not allowed; empty when there were none.
std::string KeptUndescribedNote(const std::vector<std::pair<std::wstring, std::wstring>>& kept) {
  std::string note;
  for (const auto& [name, what] : kept) {
    note += (note.empty() ? "" : "; ") + detail::Utf8(name) + " is " + detail::Utf8(what) +
            ": --allow-removal removes it";
  }
  return note;
}

// The fixing run, answered by `answer`, then a check of the result that
// marks what was corrected. `report` holds the first check. With `validate`
// the packet is validated in fixing mode first, so that shapes are repaired
// before Info and XMP are reconciled; otherwise the packet is regenerated
// as it is.
void CorrectAndRecheck(IPdfObjectDataBase& db, const ResolvedFlavour& rf, eFileValidationMode mode, bool preferInfo,
                       bool validate, bool writeClaim, std::function<bool(const Finding&)> answer, Report& report,
                       bool allowRemoval = false) {
  detail::InfoSnapshot snapshot(db);
  WriteBackSnapshot writeBack(db);
  auto putBack = [&] {
    writeBack.Restore();
    snapshot.Restore();
  };
  const detail::MetadataSnapshot before = detail::TakeSnapshot(db);
  bool written = false;
  std::string keptNote;
  try {
    CReportingHelper helper(db, mode);
    helper.createMissing = true;
    helper.levelFree = rf.flavour == Flavour::None;
    helper.answer = std::move(answer);
    helper.m_bAllowRemoval = allowRemoval;
    if (!validate) {
      helper.m_bFixing = true;
      written = helper.RegenMetadata(false, preferInfo);
    } else {
      const PacketState state = helper.LoadPacket();
      helper.DoFixing(true);
      bool walked = false;
      if (state != PacketState::eNotLoaded) {
        helper.ValidateMetadata(true);
        walked = WalkAgain(helper);
        if (!walked) {
          // Even the repairs left a packet the walk does not accept.
          snapshot.Restore();
          report.note = kUnwalkableNote;
          return;
        }
      }
      helper.MatchDocInfoToMetadata(walked, preferInfo);
      // Without a usable packet the template is written; it carries the
      // identification of the target only when that claim was asked for.
      if (!walked && !writeClaim) helper.DeletePDFALabel(false);
      CPdfDictionary* catalog = detail::CatalogDictionary(db);
      CPdfItem* item = catalog ? catalog->GetDictionaryItem("Metadata") : nullptr;
      const unsigned int owner = helper.m_pCatalog ? helper.m_pCatalog->GetObjectNumber() : 0;
      written = helper.ApplyMetadataObject(item, owner, walked) != nullptr;
      keptNote = KeptUndescribedNote(helper.m_keptUndescribed);
    }
  } catch (...) {
    putBack();
    throw;
  }
  if (!written) {
    putBack();
    if (report.error.empty()) report.error = "the metadata could not be written back";
    return;
  }
  Report after;
  RunCheck(db, rf, after, validate);
  std::vector<Finding> first = report.findings;
  MarkFixed(report, std::move(after.findings));
  if (!AnyFixed(report)) {
    // Only findings without a correction: the rewrite would change nothing
    // but the dates of the edit, so the document is put back as it was.
    putBack();
    report.findings = std::move(first);
    // What the fixing run kept undescribed is still said.
    report.note = std::string(kNothingCorrectedNote) + (keptNote.empty() ? "" : "; " + keptNote);
    return;
  }
  report.changed = true;
  report.changes = detail::CompareSnapshots(before, detail::TakeSnapshot(db));
  if (!keptNote.empty()) report.note += (report.note.empty() ? "" : "; ") + keptNote;
}

// A claim asked for: a PDF/A flavour (Auto and None ask for none).
bool ClaimAsked(const Options& options) {
  return options.claim != Flavour::Auto && options.claim != Flavour::None;
}

// The flavour of a run: the claim asked for wins over the flavour.
ResolvedFlavour FlavourOfRun(IPdfObjectDataBase& db, const Options& options) {
  ResolvedFlavour rf = detail::ResolveFlavour(db, ClaimAsked(options) ? options.claim : options.flavour);
  if (ClaimAsked(options)) rf.reasonCode = "claim-asked";
  return rf;
}

// Why a finding about the claims was left: the claims are changed only on
// request. Empty when no such finding remains.
std::string ClaimNote(const ResolvedFlavour& rf, const Report& report) {
  bool pdfaid = false;
  bool pdfuaid = false;
  for (const Finding& f : report.findings) {
    if (f.fixed || !detail::TouchesClaim(f)) continue;
    for (const std::string& a : f.arguments) {
      pdfaid = pdfaid || a == "pdfaid" || a.rfind("pdfaid:", 0) == 0;
      pdfuaid = pdfuaid || a == "pdfuaid" || a.rfind("pdfuaid:", 0) == 0;
    }
  }
  std::string note;
  const std::string flavour = rf.flavour == Flavour::None ? std::string("FLAVOUR") : FlavourName(rf.flavour);
  if (pdfaid) {
    note = report.claim.empty() ? "the document claims no PDF/A level, and none is written unasked; --claim " + flavour +
                                      " writes one"
                                : "the pdfaid claim " + report.claim + " was left as it is; --claim " + flavour +
                                      " rewrites it";
  }
  if (pdfuaid) note += std::string(note.empty() ? "" : "; ") + "the pdfuaid properties were left as they are";
  return note;
}

}  // namespace

Report Check(IPdfObjectDataBase& db, const Options& options) {
  return Guarded(
      [&](Report& report) { RunCheck(db, FlavourOfRun(db, options), report, /*validate=*/true, options); });
}

Report Fix(IPdfObjectDataBase& db, const Options& options) {
  return Guarded([&](Report& report) {
    const bool writeClaim = ClaimAsked(options);
    const ResolvedFlavour rf = FlavourOfRun(db, options);
    const PacketState state = RunCheck(db, rf, report, /*validate=*/true, options);
    if (!report.error.empty() || report.findings.empty()) return;

    // Consent is asked once per finding of the first check; the fixing run
    // meets the same findings again and gets the same answers. A finding
    // about the claims is answered by whether a claim was asked for: the
    // host is not asked.
    std::map<FindingKey, bool> decisions;
    auto decide = [&](const Finding& f) {
      auto it = decisions.find(KeyOf(f));
      if (it != decisions.end()) return it->second;
      if (detail::TouchesClaim(f)) {
        decisions.emplace(KeyOf(f), writeClaim);
        return writeClaim;
      }
      bool yes = options.refused.count(f.message) == 0;
      try {
        yes = yes && (!options.consent || options.consent(f));
      } catch (...) {
        yes = false;  // a callback that throws refuses
      }
      decisions.emplace(KeyOf(f), yes);
      return yes;
    };
    bool anyConsent = false;
    bool anyOther = false;
    for (const Finding& f : report.findings) {
      // A claim left as it is stops nothing else.
      if (!writeClaim && detail::TouchesClaim(f)) continue;
      anyOther = true;
      const bool yes = decide(f);
      anyConsent = anyConsent || yes;
      const char* why = yes ? nullptr : detail::WhyRefusalStopsTheFix(f, options.preferInfo);
      if (why) {
        report.note = "consent was refused for " + f.message + ", but " + why + ": nothing was written";
        return;
      }
    }
    if (!anyOther) {
      report.note = ClaimNote(rf, report) + ": nothing was written";
      return;
    }
    if (!anyConsent) {
      // A packet the walk refuses stays refused: that is the reason to give.
      report.note = state == PacketState::eUnwalkable ? kUnwalkableNote
                                                      : "consent was refused for every finding: nothing was written";
      return;
    }
    CorrectAndRecheck(db, rf, detail::ModeOf(rf.flavour), options.preferInfo, /*validate=*/true, writeClaim, decide,
                      report, options.allowRemoval);
    // A written fix may already note the values it kept undescribed.
    if (report.error.empty() && !writeClaim && (report.note.empty() || report.changed)) {
      const std::string claimNote = ClaimNote(rf, report);
      if (!claimNote.empty()) report.note += (report.note.empty() ? "" : "; ") + claimNote;
    }
  });
}

Report Sync(IPdfObjectDataBase& db, bool preferInfo) {
  return Guarded([&](Report& report) {
    // The rules of the document's own claim: PDF/A-1 requires Info and XMP
    // to agree, the other parts (and no claim) do not.
    ResolvedFlavour rf = detail::ResolveFlavour(db, Flavour::Auto);
    const bool partOne = rf.flavour == Flavour::A1a || rf.flavour == Flavour::A1b;
    rf.reason = std::string(partOne ? "synchronisation follows the PDF/A-1 rules: "
                                    : "synchronisation follows the PDF/A-2 and -3 rules: ") +
                rf.reason;
    rf.reasonCode = "sync-rules";
    const PacketState state = RunCheck(db, rf, report, /*validate=*/false);
    // A consistent document is left as it is: rewriting it would only
    // stamp the time of an edit that changed nothing.
    if (!report.error.empty() || report.findings.empty()) return;
    // The regeneration replaces a packet the walk refuses by the template,
    // and the claim with it.
    if (state == PacketState::eUnwalkable && !rf.claim.empty()) {
      report.note = "the packet's structure is not understood, and the template that would replace it drops the "
                    "pdfaid claim " + rf.claim + ": nothing was written";
      return;
    }
    CorrectAndRecheck(db, rf, detail::ModeOf(rf.flavour), preferInfo, /*validate=*/false, /*writeClaim=*/false,
                      nullptr, report);
  });
}

}  // namespace pdfxmp
