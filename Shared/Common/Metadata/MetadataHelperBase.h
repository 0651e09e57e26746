// The metadata helper: binds to one PDF document, reads its XMP packet,
// gets and sets the standard properties, reads and writes the Info
// dictionary, converts dates, synchronises Info and XMP, regenerates the
// packet and writes it back, and reports findings through its issue channel.
//
// Error model: operations report success as bool, a non-null pointer or a
// non-empty string. Missing objects, keys and nodes give false, null or empty;
// nothing throws across the library boundary. Findings are not errors of a
// call: they go out through the four virtual _WriteIssue operations at the
// moment they are found.
#ifndef PDFXMP_METADATA_HELPER_BASE_H
#define PDFXMP_METADATA_HELPER_BASE_H

#include <initializer_list>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataDates.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataIssueDetail.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"
#include "pdfxmp/host/pdf/PDFAProgress.h"
#include "pdfxmp/host/pdf/PdfObjectDataBase.h"
#include "pdfxmp/host/pdf/PdfObjects.h"
#include "pdfxmp/pdfxmp_export.h"

// The PDF/A conformance target. A fixed 32-bit underlying type, so that a
// host's mode of 8 or more is a valid value (it selects the PDF/A-2 schemas
// and an empty conformance row) instead of undefined behaviour.
enum eFileValidationMode : int32_t {
  ePDFA1b = 0,
  ePDFA1a = 1,
  ePDFA2b = 2,
  ePDFA2a = 3,
  ePDFA2u = 4,
  ePDFA3b = 5,
  ePDFA3a = 6,
  ePDFA3u = 7,
};

// Where the twelve standard properties sit in one parsed packet. All
// pointers point into the parsed document and own nothing: the record is
// invalid once that document is deleted or replaced, and must then be reset
// with initNodeSet.
class PDFXMP_API MetadataNodesToSet {
 public:
  // Entry indices, used throughout the helper.
  enum EEntry {
    eCreateDate = 0,
    eCreatorTool = 1,
    eModifyDate = 2,
    eMetadataDate = 3,
    eTitle = 4,
    eCreator = 5,
    eDescription = 6,
    eFormat = 7,
    eKeywords = 8,
    eProducer = 9,
    eDocumentID = 10,
    eInstanceID = 11,
    kEntryCount = 12,
  };

  struct NodeEntry {
    // The property element; in attribute notation the rdf:Description that
    // carries the attribute. Null when absent.
    CQueltXmlNode* pNode;
    // Qualified property name, fixed by initNodeSet.
    std::wstring name;
    // The description that holds the property, or where it is to be created.
    CQueltXmlNode* pDesc;
  };

  // An empty record (as after initNodeSet).
  MetadataNodesToSet();
  // Empty slots, names filled in, part and conformance ' '.
  void initNodeSet();

  bool bHasPdfaId;                 // part and conformance found (in one description or two)
  wchar_t partChar;                // first character of pdfaid:part, ' ' when not found
  wchar_t conformanceChar;         // first character of pdfaid:conformance, ' ' when not found
  CQueltXmlNode* pRDF;             // the rdf:RDF element
  // The last description that itself declares the namespace (under any
  // prefix); null when none does.
  CQueltXmlNode* pXmpDesc;         // http://ns.adobe.com/xap/1.0/
  CQueltXmlNode* pDcDesc;          // http://purl.org/dc/elements/1.1/
  CQueltXmlNode* pPdfDesc;         // http://ns.adobe.com/pdf/1.3/
  CQueltXmlNode* pXmpMMDesc;       // http://ns.adobe.com/xap/1.0/mm/
  CQueltXmlNode* pPdfaIdDesc;      // http://www.aiim.org/pdfa/ns/id/
  NodeEntry entries[kEntryCount];  // in EEntry order
};

class PDFXMP_API CMetadataHelperBase {
 public:
  // Namespaces and PDF/A identification found while walking the
  // descriptions of one packet.
  struct CDescriptionFields {
    bool bXmp = false;
    bool bXmpMM = false;
    bool bPdfaId = false;
    wchar_t partChar = L' ';
    wchar_t conformanceChar = L' ';
  };

  // Validation constructor: loads the template, finds the catalog and the
  // Info dictionary, stores `metadataItem` without reading it. Call
  // LoadMetaData(metadataItem) before anything that needs the packet. `db`
  // is not owned and must outlive the helper; a null `db` gives a helper
  // without catalog, Info dictionary or packet. A missing or broken template
  // is not an error (GetTemplateSchemasDoc() is then null or rootless).
  CMetadataHelperBase(IPdfObjectDataBase* db, CPdfItem* metadataItem, eFileValidationMode mode);
  // Editing constructor: as above with target PDF/A-1b, then reads and
  // parses the catalog's /Metadata packet. The bool has no effect. Findings
  // of that first load reach only this class's own channel (a derived
  // host's overrides do not exist yet while the base is constructed); hosts
  // that want them use the validation constructor and call LoadMetaData.
  CMetadataHelperBase(IPdfObjectDataBase* db, bool unused);
  // Writes the packet back first when it was changed by name (m_bModified);
  // nothing thrown while writing leaves the destructor. Deletes both parsed
  // documents, never a PDF object.
  virtual ~CMetadataHelperBase();

  CMetadataHelperBase(const CMetadataHelperBase&) = delete;
  CMetadataHelperBase& operator=(const CMetadataHelperBase&) = delete;

  // The issue channel: one report per finding, made when it is found.
  // `check` and `message` are never null; unused text positions are null.
  // The answer is the host's consent to correct the finding (used only in
  // fixing mode, and only where a correction exists). The base
  // implementations ignore the report and answer true.
  virtual bool _WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                           const wchar_t* a2);
  virtual bool _WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                            const wchar_t* a2, const wchar_t* a3);
  virtual bool _WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                            const wchar_t* a2, const wchar_t* a3, const wchar_t* a4);
  virtual bool _WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                            const wchar_t* a2, const wchar_t* a3, const wchar_t* a4, const wchar_t* a5);
  // The same report with what the finding is about. `args` holds `count`
  // text positions (null where unused). The base implementation passes the
  // texts on to the positional operation of their count (two or fewer:
  // _WriteIssue, three: _WriteIssue1, four: _WriteIssue2, five or more:
  // _WriteIssue3, the first five), so a host that overrides only those
  // sees every finding as before; a host that wants the detail overrides
  // this one.
  virtual bool _WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message,
                                 const wchar_t* const* args, size_t count, const CIssueDetail& detail);
  // Raise sites report through this: the texts in order, then the detail.
  bool ReportIssue(int severity, const wchar_t* check, const wchar_t* message,
                   std::initializer_list<const wchar_t*> args, const CIssueDetail& detail = CIssueDetail()) {
    return _WriteIssueDetail(severity, check, message, args.begin(), args.size(), detail);
  }

  // Called by the setters when a non-empty value is set on a property that
  // does not exist. `name` is the qualified property name, `pDesc` the
  // description to create it in (the hook may create one and store it back),
  // `attributeNotation` an out-flag that starts false. Returns the node that
  // now carries the property, or null. The base implementation creates
  // nothing and returns null.
  virtual CQueltXmlNode* GenerateMissedPropertyNode(std::wstring name, std::wstring& value, CQueltXmlNode*& pDesc,
                                                    CQueltXmlNode* pRDF, bool& attributeNotation);

  // --- Loading -----------------------------------------------------------
  // Replaces the template by the file at `path`; true when it loaded and
  // its property walk succeeded. The old template and its record are dropped
  // first; a missing file (or null path) leaves no template, a file that is
  // not well-formed leaves a document without root element. The parsed file
  // is kept per process and copied while its size and time of change stay
  // the same, so every helper owns its own template tree.
  bool LoadMetadataTemplate(const wchar_t* path);
  // The parsed template, or null; the helper keeps ownership. A helper made
  // by the editing constructor on a document whose packet loaded, and a
  // validating helper (CMetadataHelperBaseEx), copy the template (as the
  // file was at construction) only when it is first asked for, here or by an
  // operation that works on it: until then m_pTemplateDoc is null and
  // m_templateNodes empty.
  CQueltXmlDocument* GetTemplateSchemasDoc();
  // The template's property record; never null, valid as long as the helper.
  MetadataNodesToSet* GetTemplateMetadataFields();
  // The trailer's Info dictionary, looked up afresh; null when absent or not
  // a dictionary.
  CPdfDictionary* GetDocInfoDict();
  // Reads, checks and parses the packet of the metadata stream `item` (a
  // reference or the stream itself). True when a packet with a root element
  // was parsed; m_metadataNodes is then reset but not filled (call
  // ParseMetadata next). False, with nothing reported and nothing changed,
  // when a non-null `item` resolves to nothing; false with
  // PDFA_LOG_MSG_WrongReference when it is null or not a stream
  // (m_pMetadataItem then becomes that object); false when the wrapper check
  // refuses the packet (the previous document stays) or it does not parse
  // (PDFA_LOG_MSG_Metadata_XMLCorrupted, no document left). A /Filter on the
  // stream is reported (severity 2 for PDF/A-1, 1 for later parts) and
  // reading goes on.
  bool LoadMetaData(CPdfItem* item);

  // --- Packet walk ---------------------------------------------------------
  // Fills `nodes` from `doc`; non-zero when the packet has the expected
  // shape (x:xmpmeta whose first element is rdf:RDF, or a bare rdf:RDF,
  // holding only acceptable rdf:Description children; comments and
  // processing instructions are skipped). What was found before a
  // failure stays recorded, and absent properties get their namespace's
  // description as the place to create them. Does not reset `nodes` first.
  // 0 for a null document or record, or a document without root. `progress`
  // is not used.
  static int ParseMetadata(CQueltXmlDocument* doc, MetadataNodesToSet* nodes, IPDFAProgress* progress = nullptr);
  // Records one rdf:Description into `nodes` (namespace descriptions,
  // standard properties in either notation, each known by the namespace its
  // prefix is bound to where it stands) and its PDF/A identification into
  // `fields`. 1 when acceptable; 0 for an empty dc:description, a
  // pdfaid:part other than 1/2/3/4, a pdfaid:conformance other than
  // A/B/U/E/F, or such an element without content; 0 for null arguments.
  static int CheckRDFDescription(MetadataNodesToSet* nodes, CQueltXmlNode* desc, CDescriptionFields& fields);

  // --- Property accessors ----------------------------------------------------
  // Setters of the standard properties in `nodes` (the packet's record or the
  // template's). A non-empty value replaces the element text or attribute
  // value (arrays: the first rdf:li of the rdf:Alt/rdf:Seq only; another
  // shape is left unchanged); a missing property goes to
  // GenerateMissedPropertyNode, and the record is not updated. An empty value
  // removes the element or attribute. A null `nodes` does nothing.
  void SetCreateDate(MetadataNodesToSet* nodes, std::wstring& value);
  void SetCreatorTool(MetadataNodesToSet* nodes, std::wstring& value);
  void SetModifyDate(MetadataNodesToSet* nodes, std::wstring& value);
  void SetMetadataDate(MetadataNodesToSet* nodes, std::wstring& value);
  void SetTitle(MetadataNodesToSet* nodes, std::wstring& value);
  void SetAuthor(MetadataNodesToSet* nodes, std::wstring& value);
  void SetSubject(MetadataNodesToSet* nodes, std::wstring& value);
  void SetKeywords(MetadataNodesToSet* nodes, std::wstring& value);
  void SetProducer(MetadataNodesToSet* nodes, std::wstring& value);
  void SetDocumentID(MetadataNodesToSet* nodes, std::wstring& value);
  void SetInstanceID(MetadataNodesToSet* nodes, std::wstring& value);

  // Member getters read the document's packet record; each empties `value`
  // first, then behaves as the free getter of the same name.
  bool GetAuthor(std::wstring& value);
  bool GetTitle(std::wstring& value);
  bool GetSubject(std::wstring& value);
  bool GetKeywords(std::wstring& value);
  bool GetCreator(std::wstring& value);
  bool GetProducer(std::wstring& value);
  bool GetDocumentID(std::wstring& value);
  bool GetCreationDate(std::wstring& value);
  bool GetModDate(std::wstring& value);

  // --- Info dictionary ---------------------------------------------------------
  // True when the Info dictionary has `key` holding a string; a value of
  // only spaces reads as empty. `isUnicode` may be null.
  bool GetDocInfoField(const char* key, std::wstring& value, bool* isUnicode);
  // Writes `value` (8-bit text when `ansi`, else a PDF text string); an empty
  // value removes the key. Creates the Info dictionary when there is none.
  void SetDocInfoField(const char* key, const std::wstring& value, bool ansi);

  // --- Synchronisation and write-back ------------------------------------------
  // Compares the eight Info entries with their XMP counterparts, reports
  // differences and, in fixing mode with consent, writes one value to both
  // sides; also refreshes the modification dates and gives the packet (or
  // the template, when `fromDocumentPacket` is false) a document identifier
  // when it has none. Dates are compared as instants; an Info entry that is
  // neither a string nor null differs from any XMP value; an Author differs
  // from a dc:creator that does not hold exactly one item. Always true.
  bool MatchDocInfoToMetadata(bool fromDocumentPacket, bool preferDocInfo);
  // Replaces the catalog's /PieceInfo /LastModified string; false when an
  // entry is missing.
  bool ChangeLastModificationDate(const std::string& date);
  // Reloads, synchronises and writes back the packet; true when a stream was
  // written, false without a catalog or when nothing could be written.
  bool RegenMetadata(bool deletePdfaLabel, bool preferDocInfo);
  // Serialises the packet (or the template, without its unfilled
  // placeholders) into the stream `metadataItem`, or, when that is null or
  // does not resolve, into a new stream linked from the owner (object
  // `ownerObjectNumber`, the catalog for 0). Returns the stream written,
  // which the PDF object library owns. Null, with nothing written or linked,
  // when the target exists but is not a stream, the owner is no dictionary
  // or stream, there is nothing to serialise or serialisation fails.
  CPdfItem* ApplyMetadataObject(CPdfItem* metadataItem, unsigned int ownerObjectNumber, bool useDocumentPacket);
  // ApplyMetadataObject(m_pMetadataItem, 0, true) != null.
  bool ApplyMetadataObject();
  // Wraps serialised XML in the xpacket header, padding and trailer.
  static void PackMetadata(std::string& xml);
  // Removes the PDF/A identification of the packet (or the template):
  // unlinks and deletes the pdfaid description, or, when that description
  // also carries other properties, only its pdfaid properties and
  // declaration. Record pointers into what was removed are cleared. False
  // when there is no identification.
  bool DeletePDFALabel(bool fromDocumentPacket);

  // --- Packet wrapper -----------------------------------------------------------
  // Checks the xpacket wrapper, reports findings and rewrites the text for
  // the parser; true when parsing may proceed.
  // A UTF-16 or UTF-32 packet (told by its byte-order mark or by the zero
  // bytes of its first characters) is transcoded to UTF-8 first, ill-formed
  // code units becoming U+FFFD; a leading byte-order mark and white space
  // are dropped. On return `packet` is UTF-8 text that starts with
  // "<?xml version='1.0' encoding='utf-8'?>" in place of the header. False
  // only when there is neither a usable header nor an x:xmpmeta element.
  bool CheckPacketProperties(std::string& packet);

  // XMP date text "YYYY-MM-DDThh:mm:ssZ" of the date and time fields of `st`
  // (day of week and milliseconds ignored). The fields are not checked, and
  // "Z" is written whatever zone they were taken in.
  static std::string FormatSystemToMetaDate(_SYSTEMTIME& st);

  // State. PDF objects are never owned; both documents are.
  eFileValidationMode m_mode = ePDFA1b;         // conformance target
  IPdfObjectDataBase* m_pDataBase = nullptr;    // the document's database; not owned
  CPdfIndirectObject* m_pCatalog = nullptr;     // catalog record or null; usable only when its value is a dictionary
  CPdfDictionary* m_pDocInfo = nullptr;         // Info dictionary or null
  CQueltXmlDocument* m_pMetadataDoc = nullptr;  // parsed packet, owned; null until LoadMetaData succeeds
  MetadataNodesToSet m_metadataNodes;           // standard properties inside m_pMetadataDoc
  CQueltXmlDocument* m_pTemplateDoc = nullptr;  // parsed template, owned; may be null
  MetadataNodesToSet m_templateNodes;           // standard properties inside m_pTemplateDoc
  CPdfItem* m_pMetadataItem = nullptr;          // metadata stream as last resolved, or null; not owned
  bool m_bFixing = false;                       // correct consented findings, not only report them
  // Fixing may take out a value that no schema describes and none can be
  // embedded for (a structure or an array of an unknown namespace).
  bool m_bAllowRemoval = false;
  // Fixing without m_bAllowRemoval: the values of that kind it kept, as
  // (qualified name, what it is: "a structure of a namespace without a
  // known schema", "an array that no schema of the packet describes", ...),
  // each name once, in the order met.
  std::vector<std::pair<std::wstring, std::wstring>> m_keptUndescribed;
  std::string m_objectName;                     // kind of PDF object whose metadata is handled (UTF-8)
  bool m_bModified = false;                     // packet changed by name; written back on destruction

 private:
  // Constructor steps shared by both constructors: template, catalog, Info.
  void BindDocument();
  // Replaces the packet document by a parse of `packet` (the text the
  // wrapper check leaves, read behind the XML declaration that replaces the
  // header) and resets m_metadataNodes; false, with a report and no document
  // left, when it has no root element. `before` is the packet's text that
  // the wrapper check took off in front of `packet` (the header): lines and
  // columns of nodes and of a parse failure are counted from the packet's
  // start, as the stream holds it.
  bool ParsePacket(std::string_view packet, std::string_view before = std::string_view());
  // Creates an empty Info dictionary and registers it in the trailer when
  // there is none; false when the database cannot create objects.
  bool EnsureDocInfo();
};

// --- Name and node helpers ---------------------------------------------------------
// Splits at the first `sep` when it is not the first character: true with
// the two parts; otherwise false, `prefix` empty and `base` the whole name.
// `name` may be one of the outputs.
PDFXMP_API bool SplitName(const std::wstring& name, std::wstring& prefix, std::wstring& base, wchar_t sep);
// prefix + ":" + base; the colon is there even for an empty prefix.
PDFXMP_API std::wstring CombineName(std::wstring& prefix, std::wstring& base);
// The part before the first ':' (empty when there is none, or at position 0).
PDFXMP_API std::wstring GetPrefix(const std::wstring& name);
// The part after the first ':' (the whole name when there is none, or at
// position 0: ":x" gives ":x").
PDFXMP_API std::wstring GetBaseName(const std::wstring& name);
// The value of `node`'s first child when that child is a text node; empty
// otherwise (a comment or CDATA first, no children, null node).
PDFXMP_API std::wstring GetTextNode(CQueltXmlNode* node);
// Replaces every child of `node` by one new text node holding `value`; a
// null node is ignored.
PDFXMP_API void SetTextNode(CQueltXmlNode* node, std::wstring& value);
// GetTextNode of the first child of `node`'s first child (the first item of
// a container, whatever its name); empty when either is missing.
PDFXMP_API std::wstring GetArrayNode(CQueltXmlNode* node);
// SetTextNode on that first item; changes nothing (and creates no
// container or item) when either is missing.
PDFXMP_API void SetArrayNode(CQueltXmlNode* node, std::wstring& value);
// The value of the first attribute named exactly `name`; empty when absent
// or `node` is null.
PDFXMP_API std::wstring GetPropertyAttrubute(CQueltXmlNode* node, std::wstring& name);
// Replaces the value of the first attribute named exactly `name`, or
// appends that attribute; a null node is ignored.
PDFXMP_API void SetPropertyAttrubute(CQueltXmlNode* node, std::wstring& name, std::wstring& value);
// True when the local name of `name` (any prefix) is CreateDate, ModifyDate
// or MetadataDate.
PDFXMP_API bool IsDateProperty(std::wstring& name);

// --- Free property getters: read `nodes`; a missing property leaves `value`
// untouched and returns false. A present property returns true: text
// properties give their text (possibly empty; in attribute notation the
// attribute's value), arrays the text of the first rdf:li of their rdf:Alt
// (title, subject) or rdf:Seq (author) and leave `value` untouched for any
// other shape, dates their value in PDF date form and leave `value`
// untouched when it is not a valid date.
PDFXMP_API bool GetAuthor(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetTitle(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetSubject(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetKeywords(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetCreator(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetProducer(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetDocumentID(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetCreationDate(MetadataNodesToSet& nodes, std::wstring& value);
PDFXMP_API bool GetModDate(MetadataNodesToSet& nodes, std::wstring& value);

// One-call synchronisation of a document's Info dictionary and packet with
// the base helper, in fixing mode; the result of RegenMetadata. False for a
// null database. Nothing is thrown.
PDFXMP_API bool SyncMetadataDocInfo(IPdfObjectDataBase* db, bool preferDocInfo);

#endif
