// The process-wide XMP schema registry used by PDF/A validation.
//
// One CXMPSchemas object lives for the whole life of the library (reach it
// inside the library with XMPSchemas() from
// "Shared/Common/Metadata/XMPSchemas_internal.h"). It holds the predefined
// schemas of one PDF/A part, parsed into a CRDFStructure, and serves one
// validating helper (CMetadataHelperBaseEx) at a time: that helper's fixing
// flag, its own CRDFStructure (into which the packet is parsed) and its issue
// channel. There is no lock: validations must not overlap.
//
// Ownership: the registry owns the predefined-schema document, the inner maps
// of m_requiredProperties and the nodes it took out of a packet through
// RemoveNode. It never owns the helper or the helper's structure. A
// CRDFStructure owns the inner maps and vectors its map members point at;
// every CQueltXmlNode* it holds points into a parsed document and owns
// nothing.
#ifndef PDFXMP_XMP_SCHEMAS_H
#define PDFXMP_XMP_SCHEMAS_H

#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdfxmp/QueltXmlLib/QueltXml.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataHelperBase.h"
#include "pdfxmp/pdfxmp_export.h"

class CMetadataHelperBaseEx;

class PDFXMP_API CXMPSchemas {
 public:
  // The PDF/A part number ("1", "2", "3") and the upper-case conformance
  // letter ("A", "B", "U") of one conformance target; both empty for a mode
  // outside 0-7.
  struct CConfAbbr {
    std::wstring part;
    std::wstring conformance;
  };

  // Container kind of a value: no container, rdf:Bag, rdf:Seq, rdf:Alt.
  enum EArrayType : int32_t { eSimple = 0, eBag = 1, eSeq = 2, eAlt = 3 };
  // Choice kind of a value-type declaration ("open Choice", "closed Choice").
  enum EChoiceType : int32_t { eNoChoice = 0, eOpenChoice = 1, eClosedChoice = 2 };

  // Rule name ("status", "default", "constraint", ...) -> rule text. Never
  // holds "predefined".
  using CValidationRules = std::map<std::wstring, std::wstring>;

  // One property of a schema, or one field of a value type. Copies share the
  // node pointers, which point into the defining document.
  struct CSchemaProperty {
    std::wstring name;                          // local name (pdfaProperty:name / pdfaField:name)
    std::wstring category;                      // "internal"/"external"; empty for fields
    std::wstring valueType;                     // value-type text in the type grammar
    bool predefined = true;                     // usable without an embedded extension schema
    bool prohibited = false;                    // status "prohibited" or "deprecated"
    CValidationRules rules;                     // rules in force for this definition
    CQueltXmlNode* pNode = nullptr;             // the defining rdf:li
    CQueltXmlNode* pDescriptionNode = nullptr;  // the description element, null when absent
  };

  // The fields of a value type, in document order.
  using CFields = std::list<CSchemaProperty>;

  // One value type declared by a schema.
  struct CSchemaValueType {
    std::wstring type;                          // pdfaType:type
    std::wstring prefix;                        // pdfaType:prefix (prefix of its fields)
    std::wstring namespaceURI;                  // pdfaType:namespaceURI
    bool predefined = true;
    bool prohibited = false;
    CValidationRules rules;
    CQueltXmlNode* pNode = nullptr;             // the defining rdf:li
    CFields fields;
    CQueltXmlNode* pDescriptionNode = nullptr;  // pdfaType:description, null when absent
  };

  // Property local name (no prefix) -> definition.
  using CPropertyNameToSchemaPropertyMap = std::map<std::wstring, CSchemaProperty>;
  // Value-type name -> definition.
  using CTypeNameToSchemaValueTypeMap = std::map<std::wstring, CSchemaValueType>;
  // Property local name -> (node, attribute notation). With attribute
  // notation the node is the rdf:Description carrying the attribute,
  // otherwise the property element.
  using CPropertyNameToNodeAndNotationMap = std::map<std::wstring, std::pair<CQueltXmlNode*, bool>>;

  // What a value check learnt about one value of the packet.
  struct CArrayTypeProp {
    EArrayType arrayType = eSimple;        // container element actually found
    CQueltXmlNode* pLangAltNode = nullptr;  // element that fixing gave an x-default item, once
  };

  // The parsed content of one packet (or of the predefined-schema file).
  // Not copyable. Map values that are pointers to maps or vectors are owned
  // (an entry may hold null; readers treat null as empty); node pointers are
  // not owned and are valid only while the parsed document is unchanged.
  class PDFXMP_API CRDFStructure {
   public:
    // Everything empty, m_pRDFNode null.
    CRDFStructure();
    // Deletes the owned inner maps and vectors.
    ~CRDFStructure();
    CRDFStructure(const CRDFStructure&) = delete;
    CRDFStructure& operator=(const CRDFStructure&) = delete;

    // Deletes the owned inner maps and vectors, empties every container and
    // sets m_pRDFNode to null. When this structure is the one the registry
    // is currently validating (its m_pRDF), a new parse of the packet starts:
    // the registry's removed-node record is emptied as well.
    void Reset();

    std::map<std::wstring, std::wstring> m_prefixToNamespace;  // declared prefix -> namespace URI
    std::map<std::wstring, std::wstring> m_namespaceToPrefix;  // namespace URI -> declared prefix
    std::map<std::wstring, CQueltXmlNode*> m_schemaNodes;      // schema prefix -> defining rdf:li
    std::map<std::wstring, CQueltXmlNode*> m_valueTypeNodes;   // value-type prefix -> defining rdf:li
    std::map<std::wstring, CPropertyNameToSchemaPropertyMap*> m_schemaProperties;  // owned inner maps
    std::map<std::wstring, CTypeNameToSchemaValueTypeMap*> m_schemaValueTypes;     // owned inner maps
    // Value-type name -> defining rdf:li; null: referenced but not validly defined.
    std::map<std::wstring, CQueltXmlNode*> m_typeDefinitions;
    // Whole value-type text -> nodes referring to it (owned vectors).
    std::map<std::wstring, std::vector<CQueltXmlNode*>*> m_typeReferences;
    std::map<std::wstring, CPropertyNameToNodeAndNotationMap*> m_usedProperties;  // owned inner maps
    std::map<std::wstring, std::wstring> m_replacementProperties;  // qualified name -> value to add
    std::map<std::wstring, CQueltXmlNode*> m_propertiesToEmbed;    // qualified name -> definition
    std::map<std::wstring, CQueltXmlNode*> m_valueTypesToEmbed;    // qualified type name -> definition
    // Qualified type name -> (qualified field name -> field definition).
    std::map<std::wstring, std::map<std::wstring, CQueltXmlNode*>> m_fieldsToEmbed;
    std::map<std::wstring, std::wstring> m_typePrefixes;  // type name -> prefix
    CQueltXmlNode* m_pRDFNode;                            // the packet's rdf:RDF, not owned
    std::set<std::wstring> m_undefinedTypes;              // types used but defined nowhere
    // Structured value -> (qualified type name, local names of its fields).
    std::map<CQueltXmlNode*, std::pair<std::wstring, std::set<std::wstring>>> m_usedFields;
  };

  // Pointers null, m_bFix false, m_predefinedMode 0, all containers empty.
  CXMPSchemas();
  // Deletes the predefined-schema document, the inner maps of
  // m_requiredProperties and the nodes held by RemoveNode. Never calls the
  // served helper (it may already be gone when the library unloads).
  ~CXMPSchemas();
  CXMPSchemas(const CXMPSchemas&) = delete;
  CXMPSchemas& operator=(const CXMPSchemas&) = delete;

  // Fills the conformance-target table with its eight rows when it is
  // empty; afterwards it never changes (a lookup of another mode adds an
  // empty row, see ConfAbbreviations()).
  static void LoadConfAbbreviations();

  // Serves `helper` (must not be null): m_pHelper = helper, m_bFix = its
  // m_bFixing, m_pRDF = rdf. Empties the removed-node record, whose
  // addresses belong to an earlier validation.
  void SetCurrentParams(CMetadataHelperBaseEx* helper, CRDFStructure* rdf);
  // Serves no helper any more: pointers null, m_bFix false, removed-node
  // record emptied.
  void ResetCurrentParams();

  // The prefix known for `namespaceURI`: looked up in the packet's
  // structure (m_pRDF, when set) and in the predefined schemas; the
  // predefined prefix wins. True when either knows it; `prefix` is left
  // untouched when neither does.
  bool SearchPreferedPrefix(std::wstring& prefix, std::wstring namespaceURI);

  // The issue channel of validation: forwards every argument unchanged to
  // the served helper's virtual operation of the same name and returns its
  // answer (consent). With no helper served nothing is reported and the
  // answer is true.
  bool _WriteIssue(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                   const wchar_t* a2);
  bool _WriteIssue1(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                    const wchar_t* a2, const wchar_t* a3);
  bool _WriteIssue2(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                    const wchar_t* a2, const wchar_t* a3, const wchar_t* a4);
  bool _WriteIssue3(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* a1,
                    const wchar_t* a2, const wchar_t* a3, const wchar_t* a4, const wchar_t* a5);
  // Forwards to the served helper's _WriteIssueDetail; raise sites use
  // ReportIssue.
  bool _WriteIssueDetail(int severity, const wchar_t* check, const wchar_t* message, const wchar_t* const* args,
                         size_t count, const CIssueDetail& detail);
  bool ReportIssue(int severity, const wchar_t* check, const wchar_t* message,
                   std::initializer_list<const wchar_t*> args, const CIssueDetail& detail = CIssueDetail()) {
    return _WriteIssueDetail(severity, check, message, args.begin(), args.size(), detail);
  }

  // Fixing: whether the value `name`, which no schema describes, may be
  // taken out. Without m_bAllowRemoval it may not, and the served helper
  // notes it as kept (m_keptUndescribed; `node` is the property element,
  // an item of it or the description carrying it as an attribute). True
  // outside fixing mode, where nothing is written.
  // `unknownNamespace` tells that no schema describes the name's namespace.
  bool MayRemoveUndescribed(const std::wstring& name, const CQueltXmlNode* node, bool unknownNamespace = false);

  // --- Removed nodes ------------------------------------------------------------------
  // Takes `node` out of its tree for good: unlinks it from its parent (when
  // it has one), records its address in m_removedNodes and keeps the node
  // with its subtree alive, detached, until the record is emptied. While the
  // address is recorded no new node can be allocated at it, and stale
  // pointers into the subtree still point at valid, detached memory. A null
  // node, or one this operation already holds, is left alone.
  void RemoveNode(CQueltXmlNode* node);
  // True when `node`'s address is recorded as removed. Only compares the
  // address; the pointer is never dereferenced.
  bool IsRemovedNode(const CQueltXmlNode* node) const;
  // Empties m_removedNodes and deletes the nodes held by RemoveNode.
  void ClearRemovedNodes();

  // --- High-level structure ---------------------------------------------------------
  // Checks the outer XMP shape of `doc` (x:xmpmeta wrapper, one rdf:RDF with
  // the RDF namespace declaration), reports what is wrong and repairs it
  // when m_bFix is set and the report consented. Returns the first
  // non-comment child of rdf:RDF, or null for a null document, a document
  // without root element, an unusable shape or an rdf:RDF without children.
  // Never deletes a node. `*reported`, when given, tells whether a null
  // result was reported here (an unusable shape); an rdf:RDF without
  // children, a null document and one without root element are not.
  CQueltXmlNode* CheckXMPHighLevel(CQueltXmlDocument* doc, bool* reported = nullptr);
  // Placeholder hook for repairing one node: changes nothing, always false.
  bool TryToFixNode(CQueltXmlNode* node, std::wstring& name);

  // --- Value-type grammar -----------------------------------------------------------
  // Strict, case-sensitive reading of a value-type text ("bag Text",
  // "Lang Alt", "closed Choice of Text", a bare type name). Only ever sets
  // the outputs (never resets them); callers pass an empty base type, eSimple,
  // eNoChoice and false flags. False when "Lang" is not followed by "Alt" or
  // "open"/"closed" is followed by something other than "Choice"; outputs
  // written before the failure stay written. isStructure is set only for a
  // bare type name that m_pRDF or m_predefined defines with a non-null node.
  bool ParsePropertyType(const std::wstring& valueType, std::wstring& baseType, EArrayType& arrayType,
                         EChoiceType& choiceType, bool& isLangAlt, bool& isStructure);

  // --- Base value types -------------------------------------------------------------
  // True when `value` fits the base type named `baseType` (exact name). Sets
  // `changed` false on entry and true when `value` was rewritten into its
  // canonical form (Boolean, Date, URI). Unknown type names match nothing.
  bool IsMatchToBaseType(std::wstring& value, std::wstring& baseType, bool& changed);

  // --- Rules and constraints ---------------------------------------------------------
  // Checks one simple value against its base type and then its rules,
  // reporting findings for m_currentProperty / m_currentField. `node` holds
  // the value (element, text node or array item), `attr` the attribute in
  // attribute notation (else null); `value` may be rewritten. A value of a
  // closed choice (`choiceType`) outside the choice's list of values is only
  // a warning and stays as written. True when the value passed or was
  // corrected in the packet.
  bool VerifyValue(std::wstring& value, std::wstring& baseType, EArrayType& arrayType, EChoiceType& choiceType,
                   CValidationRules& rules, CQueltXmlNode* node, CQueltXmlAttribute* attr);
  // Applies the status, count, object and constraint rules to one value.
  // True when `rules` is empty or no rule failed (or a failing value was
  // corrected).
  bool CheckByRules(std::wstring& value, EArrayType& arrayType, CValidationRules& rules, CQueltXmlNode* node,
                    CQueltXmlAttribute* attr);
  // True when `value` meets the constraint expression (alternatives "^a|b$",
  // numeric range "[lo,hi)", "base64", "op @ reference"). Sets `changed`
  // false on entry, true when the base64 form produced a canonical value in
  // `value`. An unrecognised expression matches nothing.
  bool IsMatchToConstraint(std::wstring& value, std::wstring& constraint, CQueltXmlNode* node, bool& changed);

  // --- Extension schemas --------------------------------------------------------------
  // Reads the extension-schema container (the first child of `carrier` whose
  // local name is "schemas") into `rdf` (&m_predefined when loading the
  // predefined-schema file, else m_pRDF): checks the carrier's attributes,
  // the container shape, every schema, property, value-type and field
  // declaration, reports deviations and repairs them when m_bFix is set and
  // the report consented. Records every valid schema item; invalid property,
  // value-type and field items are taken out of the packet in fixing mode.
  // False when there is no container, when a schema item failed, or (for a
  // packet) when a used value type is defined nowhere.
  bool ParseExtensionSchemas(CQueltXmlNode* carrier, CRDFStructure* rdf);
  // Drops the packet's declarations of properties that the predefined
  // schemas already define under the same prefix and name, reporting each;
  // in fixing mode the declaring items leave the packet too.
  void CleanDuplicatedCustomSchemaProperties();
  // True when the namespace `namespaceURI` (completed with "/" or "#" when it
  // has neither terminator, cut before the extension of a file-like last
  // segment) is known to the packet or the predefined schemas; `prefix` then
  // holds the preferred prefix and `namespaceURI` the completed URI.
  bool CheckSchemaRef(std::wstring& prefix, std::wstring& namespaceURI);
  // Appends `node` to rdf->m_typeReferences[text], creating the vector on
  // first use (owned by `rdf`).
  void AddTypeReferenceToMap(std::wstring& text, CQueltXmlNode* node, CRDFStructure* rdf);

  // --- Declared value checking -------------------------------------------------------
  // Checks one value against one declaration: the value itself (VerifyValue;
  // a value type with fields given a single value is reported), then its
  // container kind (`found`) against the declared one and, for a language
  // alternative, its xml:lang. Repairs the shape in fixing mode with
  // consent. `node` is the item (rdf:li) of an array value, the element of a
  // bare value, or the rdf:Description of a value in attribute notation
  // (`attr` then names the attribute). True when shape and value fit.
  bool CheckValueToDeclaration(CSchemaProperty& decl, CArrayTypeProp& found, std::wstring& value, CQueltXmlNode* node,
                               CQueltXmlAttribute* attr);
  // Checks a top-level property value against the predefined declaration
  // and the packet's own, and reports a prohibited property or one that
  // needs an embedded schema (recording it for embedding). False when the
  // value does not fit, or a prohibited or undeclared property was
  // reported with consent.
  bool CheckPropertyValueType(std::wstring& schemaPrefix, std::wstring& propertyName, CArrayTypeProp& found,
                              std::wstring& value, CQueltXmlNode* node, CQueltXmlAttribute* attr);
  // Checks one field of a structured value (`structNode` holds the fields,
  // `fieldNode` carries the value: its text node, or the field element when
  // the field holds an array or a structure, which is then checked against
  // the field's own declared type). Records the field in m_usedFields and
  // reports duplicates, prohibited and undeclared fields. False when the
  // field does not fit or must go; `dropProperty` (callers pass false) is
  // set when the whole property must go.
  bool CheckFieldValueType(std::wstring& schemaPrefix, std::wstring& propertyName, std::wstring& fieldPrefix,
                           std::wstring& fieldName, CArrayTypeProp& found, std::wstring& value,
                           CQueltXmlNode* structNode, CQueltXmlNode* fieldNode, bool& dropProperty);
  // Reports every value type of the packet that is used but defined
  // neither in the packet nor in the predefined schemas, and in fixing mode
  // removes the declarations that name it alone. False when there was one.
  bool CheckUsedValueTypes();

  // --- Property descriptions ---------------------------------------------------------
  // Walks one rdf:Description: its namespace declarations and RDF
  // attributes, its properties in attribute and element notation (checked
  // against their declarations, registered in m_pRDF->m_usedProperties) and,
  // recursively, the structured values it holds. `parentProp` is the
  // property element holding a nested description (null at top level) and
  // `nested` tells a nested walk. Reports go through the served helper;
  // repairs and removals follow m_bFix and consent, except that values whose
  // check fails are removed in every mode. False when the caller is to
  // remove `desc` (or, in a nested walk, the property holding it).
  bool ParsePropertyDescription(CQueltXmlNode* desc, CQueltXmlNode* parentProp, bool nested);
  // Sets m_pRDF->m_usedProperties[prefix][name] = entry (the latest wins);
  // the inner map is created on first use and owned by the structure.
  void AddPropertyToUsedMap(std::wstring& prefix, std::wstring& name, std::pair<CQueltXmlNode*, bool> entry);
  // The namespace URI that the predefined schemas give `prefix`; empty (and
  // an empty entry left behind) for an unknown prefix.
  std::wstring GetSchemaNSBySchemaPrefix(std::wstring& prefix);
  // The container name ("simple", "rdf:Bag", "rdf:Seq", "rdf:Alt") and the
  // language-alternative flag of the predefined property `name` of schema
  // `prefix`. False, outputs untouched, when it is not predefined; false
  // with outputs possibly set when its value type cannot be read.
  bool GetPredefinedPropertyAttributes(std::wstring& prefix, std::wstring& name, std::wstring& arrayName,
                                       bool& isLangAlt);

  // --- Predefined schemas and schema parsing ---------------------------------------
  // Replaces the loaded predefined-schema file by the file at `path` and
  // parses it into m_predefined. Nothing found in the file is reported and
  // nothing in it is changed: the served helper, its fixing flag and its
  // structure are set aside while it is parsed. False when the file is
  // missing, does not parse (the rootless document stays loaded) or has no
  // usable rdf:RDF content.
  bool LoadPredefinedSchemas(const wchar_t* path);
  // The loaded predefined-schema document when `mode` is the loaded mode
  // (the registry keeps ownership). For another mode the loaded file is
  // discarded, `mode` becomes the loaded mode and null is returned.
  CQueltXmlDocument* GetPredefinedSchemasDoc(eFileValidationMode mode);
  // Parses `doc` (a packet, or the predefined-schema file) into `rdf`: the
  // high-level structure, the extension schemas of every description, then
  // every rdf:Description's properties. Nodes under rdf:RDF that are no
  // description are reported and, when fixing with consent, renamed (a
  // misspelt description) or removed. False only when there is no usable
  // rdf:RDF content (reported as a wrong structure).
  bool ParseSchemas(CQueltXmlDocument* doc, CRDFStructure* rdf);
  // Checks the high-level structure and the first node under rdf:RDF of
  // `doc` and, when `parse`, runs ParseSchemas. Always false.
  bool ParseXMP(CQueltXmlDocument* doc, CRDFStructure* rdf, bool parse);

  // --- Schema-level checks --------------------------------------------------------------
  // These run on the served packet after its descriptions were parsed. A
  // record of m_pRDF is used only when its node still stands below the
  // packet's rdf:RDF; what they take out leaves the records at once.
  //
  // In fixing mode, with a served helper, adds every replacement property
  // (m_pRDF->m_replacementProperties) that the packet lacks, through the
  // helper's GenerateMissedPropertyNode, and records it as used. Reports
  // nothing. Always true.
  bool CheckReplacedProperties();
  // Copies into the packet's extension-schema block (creating the block, or
  // a schema entry, when needed) the predefined definition of every property
  // recorded for embedding. Runs on the host's earlier consent, whatever
  // m_bFix. Always true.
  bool CheckPropertiesForEmbedding();
  // The same for the value types recorded for embedding and their used
  // fields: each goes into the value-type list of the schema entry of the
  // property that uses it. Definitions are found by field prefix and type
  // name. Always true.
  bool CheckValueTypesForEmbedding();
  // Reports every structured value (in document order) that lacks a field
  // whose predefined status is "required"; in fixing mode the field is added
  // with its default, or the value is removed when it has none (with a
  // parent left holding nothing). Always true.
  bool CheckRequiredFieldsInUsedProperties();
  // Reports the required and recommended properties (m_requiredProperties)
  // the packet lacks; in fixing mode, with consent, adds them with their
  // default. False when one could not be added or a required schema is not
  // predefined.
  bool CheckRequiredProperties();
  // Ties the default and the constraint of pdfaid:part and
  // pdfaid:conformance to the loaded target (m_predefinedMode), in the
  // predefined schemas and in the required-property copies.
  void CorrectPdfaidRules();

  // --- Property access by name ---------------------------------------------------------
  // All work on the packet of the served helper, through the index that its
  // last validation built (m_pRDF->m_usedProperties); without a served
  // structure nothing is found, changed or created. None reports anything.
  //
  // The node of the property `name` ("prefix:local"; without a prefix the
  // first schema, in prefix order, that has the local name, and `name` is
  // rewritten with it) when it still stands in the packet: the description
  // itself in attribute notation, else the property element. `prefix` and
  // `localName` receive the parts of the name. Null when not found.
  CQueltXmlNode* SearchPropertyInSchemas(std::wstring& name, std::wstring& prefix, std::wstring& localName,
                                         bool& attributeNotation);
  // The text of property `name` in `value`: an attribute's value, an
  // element's text, or the text of the first item of its container (by the
  // predefined shape; for other properties, by what the element holds).
  // False when the property is not found.
  bool GetPropertyByName(std::wstring& name, std::wstring& value);
  // Stores `value` in the property `name` in its shape, or creates the
  // property through the served helper's GenerateMissedPropertyNode in a new
  // description appended to rdf:RDF (not indexed until the next
  // validation). A property is created only for a prefixed name whose
  // namespace the predefined schemas or the packet's extension schemas know.
  bool SetPropertyByName(std::wstring& name, std::wstring& value);
  // Takes property `name` out of the packet: its attribute, or its element
  // (held through RemoveNode). Its index records go with it, and the served
  // helper's standard property slots are read again. False when the
  // property is not found.
  bool RemoveProperty(std::wstring& name);

  // --- Members, in declaration order --------------------------------------------------
  CMetadataHelperBaseEx* m_pHelper;    // served helper, not owned; null: no reports, consent
  bool m_bFix;                         // copy of the served helper's m_bFixing
  bool m_bAllowRemoval = false;        // copy of the served helper's m_bAllowRemoval
  CQueltXmlDocument* m_pPredefinedDoc;  // loaded predefined-schema file, owned; may be null
  CRDFStructure m_predefined;          // what the loaded PDF/A part predefines
  CRDFStructure* m_pRDF;               // served helper's packet structure, not owned; may be null
  // Schema prefix -> properties whose status is "required"/"recommended"
  // (owned inner maps): those of the predefined schemas and of the packet
  // parsed last; what an earlier packet's schemas added is taken out when
  // the next packet is parsed.
  std::map<std::wstring, CPropertyNameToSchemaPropertyMap*> m_requiredProperties;
  std::wstring m_currentProperty;      // qualified name of the property being parsed
  std::wstring m_currentField;         // qualified name of the field being parsed; empty at top level
  // Namespace declarations on rdf:RDF and the elements around it, checked
  // once per packet before its descriptions are walked: declared prefix ->
  // preferred prefix. Every top-level description starts from them; empty
  // outside ParseSchemas.
  std::map<std::wstring, std::wstring> m_scopePrefixes;
  // What the walk of the current packet has reported once for the whole
  // packet, with the host's answer: namespaces that no schema describes
  // (by URI; one finding lists their uses, and its answer stands for every
  // use), and rdf:about values (one warning per value). Emptied when the
  // walk of a packet starts and when it ends; a description walked on its
  // own (outside a packet's walk) is a packet of its own.
  bool m_walkingPacket = false;
  std::map<std::wstring, bool> m_undescribedNamespaces;
  std::map<std::wstring, bool> m_reportedAbout;
  // The first non-empty rdf:about of the packet's top-level descriptions,
  // which the others must agree with.
  std::wstring m_firstAbout;
  eFileValidationMode m_predefinedMode;  // mode whose file m_pPredefinedDoc holds
  // Addresses of nodes that fixing took out of the packet during the current
  // validation. Compare addresses only (IsRemovedNode); never dereference an
  // entry. Emptied whenever the registry is pointed at a helper or released,
  // and when the served packet's structure is reset. Prefer RemoveNode to
  // entering a node here and deleting it yourself.
  std::set<CQueltXmlNode*> m_removedNodes;

 private:
  // Nodes taken out by RemoveNode, owned until ClearRemovedNodes.
  std::set<CQueltXmlNode*> m_heldRemovedNodes;
};

// A property found in element notation on a description that also carries
// attribute-notation properties; re-created so the description uses one
// notation. The node is not owned.
struct CReplacingPropertyNotation {
  std::wstring name;                     // qualified property name
  std::wstring value;                    // its text
  CQueltXmlNode* pDescription = nullptr;  // the rdf:Description holding it
};

// --- Structure helpers ------------------------------------------------------------------

// A new detached element "x:xmpmeta" with the attributes xmlns:x (the XMP
// wrapper namespace) and x:xmptk="3.1-701", no children, line -1. The caller
// owns it.
PDFXMP_API CQueltXmlNode* MakeCorrectRootNode();
// Advances `node` along its siblings while it is not null and is named
// "comment" (a comment node, or an element of that name).
PDFXMP_API void SkipComment(CQueltXmlNode*& node);
// True when `name` occurs in `reference` as a contiguous run of characters
// (case-sensitive); an empty name is always similar.
PDFXMP_API bool CheckNameSimilarity(const std::wstring& name, const std::wstring& reference);

// --- Extension-schema helpers -------------------------------------------------------

// True when `uri` has a scheme (text before the first ':' made of letters,
// digits, '+', '-', '.'). A URI not ending in '#' or '/' sets
// `noTerminator`; when its last segment has a '.', `truncated` is set too and
// `uri` is cut before that '.'. The flags are only ever set (callers pass
// false).
PDFXMP_API bool CheckNamespaceStructure(std::wstring& uri, bool& noTerminator, bool& truncated);
// True when `node` (may be null: false) has an attribute named exactly
// "rdf:parseType" with the value exactly "Resource".
PDFXMP_API bool IsOmittedDesc(CQueltXmlNode* node);

// --- Notation helpers ------------------------------------------------------------------

// The same test as IsOmittedDesc: `node` carries rdf:parseType="Resource".
PDFXMP_API bool CheckParseTypeAttribute(CQueltXmlNode* node);
// Turns every property attribute of `desc` (not rdf:about, not a namespace
// declaration) into a child element holding its value as text, appended in
// attribute order, and deletes the attribute.
PDFXMP_API void MoveAttributesToElementNotation(CQueltXmlNode* desc);
// A new detached rdf:Description (line -1) with rdf:about="" and then the
// attribute `name`=`value`. The caller owns it.
PDFXMP_API CQueltXmlNode* CreatePropertyDescriptionNode(const std::wstring& name, const std::wstring& value);
// True when `desc` (may be null: false) carries a property attribute: one
// that is not rdf:about, not named "xmlns" and whose prefix is not "xmlns".
PDFXMP_API bool IsAttributeNotationNode(CQueltXmlNode* desc);
// The prefix declared by the first "xmlns:" attribute of `desc`; empty for a
// null node or when there is none.
PDFXMP_API std::wstring GetUsedPrefix(CQueltXmlNode* desc);
// True when `text` is exactly "True".
PDFXMP_API bool ToBoolean(const std::wstring& text);

// Gives `parent` a container element `containerName` holding one rdf:li
// (with xml:lang="x-default" when `langDefault`) that holds a text node with
// `value`. `oldChild`, when given, is first taken out of `parent` (through
// the registry's removed-node record, so stale pointers to it stay valid
// until the validation ends). False only for a null parent.
PDFXMP_API bool GenerateArrayNode(CQueltXmlNode* parent, CQueltXmlNode* oldChild, std::wstring& containerName,
                                  std::wstring& value, bool langDefault);

#endif
