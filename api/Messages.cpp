// The English texts of the message identifiers: one table, read in order;
// the first row that matches a finding's message, severity and (where a row
// names one) argument gives the text.
//
// Template syntax: {1} to {5} stand for the arguments; {property},
// {field}, {qualifier}, {found}, {expected}, {canonical}, {info}, {xmp},
// {line} and {column} for the finding's named fields. A part in square
// brackets is left out when an argument it uses is missing or empty, or a
// named field it uses is unset (the values) or empty (the names) or 0 (the
// line and column).
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "pdfxmp/api/Metadata.h"
#include "pdfxmp/Shared/Common/Metadata/MetadataMessages.h"

namespace pdfxmp {
namespace {

// Rows are filled by position, so the order of the fields is part of the table's format. The two
// trailing fields have defaults, which lets most rows stop after `text`; a further condition would
// have to go last and default to "no condition" for the existing rows to keep their meaning. A row
// matches only when all its conditions hold together, and because the first match wins, a row with
// more conditions must stand before the more general rows of the same message.
struct MessageRow {
  // The whole identifier with its prefix, compared as it stands with Finding::message. The clause
  // table of FindingFacts.cpp, in contrast, holds its identifiers without the prefix.
  const char* message;
  int severity;          // 0: any severity
  int argument;          // 0: any arguments; n: only when argument n equals `value`
  // May be null only when `argument` is 0, as it is otherwise compared with a std::string. An
  // empty string is a condition of its own: the argument must be there and be empty.
  const char* value;
  // Square brackets and braces are syntax here, with no way to escape them, so a text cannot show
  // a literal pair of brackets.
  const char* text;
  const char* check = nullptr;  // null: any check; else only findings of this check
  // null: no further condition; else the named field (as written in a
  // template, e.g. "field") that the finding must have for this row; a
  // leading "!" asks that it be unset instead, and a comma joins
  // conditions that must all hold ("info,!xmp").
  const char* needs = nullptr;
};

// Severity 2 of the Info/XMP comparison is the PDF/A-1 requirement; later
// parts only recommend it.
const MessageRow kMessages[] = {
    {"PDFA_LOG_MSG_Metadata_Array_Type", 0, 1, "",
     "Field {field} of {property}[ (value type {3})] is empty, but must hold its field definitions in an {2}"},
    {"PDFA_LOG_MSG_Metadata_Array_Type", 0, 1, "simple",
     "[Field {field} of ]{property} is written as a single value (not an array), but its value type requires {2}"},
    {"PDFA_LOG_MSG_Metadata_Array_Type", 0, 2, "simple",
     "[Field {field} of ]{property} is written as an array ({1}), but its value type requires a single value (not "
     "an array)"},
    {"PDFA_LOG_MSG_Metadata_Array_Type", 0, 0, nullptr,
     "[Field {field} of ]{property} is written as {1}, but its value type requires {2}"},
    {"PDFA_LOG_MSG_Metadata_BothNotationUsed", 0, 0, nullptr,
     "A description writes properties both as attributes[ ({2})] and as elements[ ({1})]"},
    {"PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne", 0, 0, nullptr,
     "An extension schema redefines the predefined property {property}; the predefined definition applies, and "
     "the extension schema should not repeat it"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 2, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is not an rdf:Seq of exactly one name ({xmp}); PDF/A-1 requires one name, "
     "equal to Info {1}", nullptr, "expected"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 2, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is \"{xmp}\"; PDF/A-1 requires them to be equivalent", nullptr,
     "info,xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 2, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is not set; PDF/A-1 requires them to be equivalent", nullptr,
     "info,!xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 2, 0, nullptr,
     "Info entry {1} is not a text string, and {2} is \"{xmp}\"; PDF/A-1 requires them to be equivalent", nullptr,
     "!info,xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 2, 0, nullptr,
     "Info entry {1} is not a text string, and {2} is not set; PDF/A-1 requires them to be equivalent"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 0, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is not an rdf:Seq of exactly one name ({xmp}); they should be equivalent",
     nullptr, "expected"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 0, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is \"{xmp}\"; they should be equivalent", nullptr, "info,xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 0, 0, nullptr,
     "Info entry {1} is \"{info}\", but {2} is not set; they should be equivalent", nullptr, "info,!xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 0, 0, nullptr,
     "Info entry {1} is not a text string, and {2} is \"{xmp}\"; they should be equivalent", nullptr,
     "!info,xmp"},
    {"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync", 0, 0, nullptr,
     "Info entry {1} is not a text string, and {2} is not set; they should be equivalent"},
    {"PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding", 2, 0, nullptr,
     "Info entry {1}[ (\"{found}\")] is a Unicode (UTF-16) string; a date must be plain ASCII, as PDF/A-1 requires"},
    {"PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding", 0, 0, nullptr,
     "Info entry {1}[ (\"{found}\")] is a Unicode (UTF-16) string; a date should be plain ASCII"},
    {"PDFA_LOG_MSG_Metadata_ExtraUsageOfArray", 0, 0, nullptr,
     "{2} holds further content after its {1} array; a property must hold one value"},
    {"PDFA_LOG_MSG_Metadata_FieldAttributeMissed", 0, 0, nullptr,
     "A field definition in {property} has no {1}, or an empty one"},
    {"PDFA_LOG_MSG_Metadata_HasFilter", 2, 0, nullptr,
     "The metadata stream has a /Filter[ ({found})]; PDF/A-1 forbids filters on it, the stream must be stored "
     "unencoded"},
    {"PDFA_LOG_MSG_Metadata_HasFilter", 0, 0, nullptr,
     "The metadata stream has a /Filter[ ({found})]; it should be stored unencoded, without a filter"},
    {"PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty", 0, 0, nullptr,
     "Qualifier {qualifier}[ of {property}] is in no namespace: it has no prefix, or no namespace declaration binds "
     "its prefix", nullptr, "qualifier"},
    {"PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty", 0, 0, nullptr,
     "Field {field}[ of {property}] is in no namespace: it has no prefix, or no namespace declaration binds its "
     "prefix", nullptr, "field"},
    {"PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty", 0, 0, nullptr,
     "Property {1} uses a prefix that no namespace declaration binds"},
    {"PDFA_LOG_MSG_Metadata_IncorrectFieldValue", 2, 1, "",
     "Field {field} of {property} holds a structure, which its value type {expected} does not allow", nullptr,
     "expected"},
    {"PDFA_LOG_MSG_Metadata_IncorrectFieldValue", 1, 0, nullptr,
     "Field {2} of {3} has the value \"{1}\", which is valid but not written in its canonical form or not "
     "among the values its schema lists[ (clause {4}[ of {5}])]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectFieldValue", 0, 0, nullptr,
     "Field {2} of {3} has the invalid value \"{1}\"[ (clause {4}[ of {5}])]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectFieldValueType", 0, 0, nullptr,
     "The value type of a field[ ({1})] defined in pdfaExtension:schemas is written \"{2}\"; it should be written "
     "\"{3}\""},
    {"PDFA_LOG_MSG_Metadata_IncorrectNamespace", 0, 0, nullptr,
     "The namespace URI \"{2}\" of an extension schema[ ({1})] is not a valid URI ending in / or #"},
    {"PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable", 0, 0, nullptr,
     "The namespace URI[ \"{found}\"] declared for {1} is wrong or incomplete; it must be {2}"},
    {"PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader", 0, 0, nullptr,
     "The XMP packet does not start with the header <?xpacket begin=... id=...?>[; it starts with \"{1}\"]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectPacketID", 0, 0, nullptr,
     "The id attribute of the XMP packet header[ is \"{found}\"; it] must be {1}"},
    {"PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType", 0, 1, "pdfaType:type",
     "The name of a value type defined in pdfaExtension:schemas is written \"{2}\"; it should be written \"{3}\""},
    {"PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType", 0, 0, nullptr,
     "The value type of a property[ ({1})] defined in pdfaExtension:schemas is written \"{2}\"; it should be "
     "written \"{3}\""},
    {"PDFA_LOG_MSG_Metadata_IncorrectRDFabout", 2, 0, nullptr,
     "rdf:about is \"{1}\" here but \"{expected}\" on an earlier description; all descriptions of a packet must "
     "describe one resource"},
    {"PDFA_LOG_MSG_Metadata_IncorrectRDFabout", 0, 0, nullptr,
     "rdf:about should be empty, but is \"{1}\""},
    {"PDFA_LOG_MSG_Metadata_IncorrectTrailer", 0, 0, nullptr,
     "The XMP packet must end with the trailer <?xpacket end=\"w\"?> behind its root element[; its trailer is "
     "written \"{found}\"]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute", 0, 0, nullptr,
     "{2} in pdfaExtension:schemas must not carry rdf:parseType=\"{1}\"; its field definitions belong in an rdf:Seq"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 0, 2, "pdfaid",
     "The pdfaid claim is PDF/A-{1}, but the document is checked as PDF/A-{3}"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 1, 0, nullptr,
     "Property {2} has the value \"{1}\", which its value type allows but its schema does not list"
     "[ (clause {3}[ of {4}])]",
     "V_MetaXMPValueCheck"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 1, 0, nullptr,
     "Property {2} has the value \"{1}\", which is valid but not written in its canonical form[ \"{canonical}\"]"
     "[ (clause {3}[ of {4}])]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 0, 0, nullptr,
     "Property {2} has the value \"{1}\", which is not a valid {expected}[; the nearest valid value is "
     "\"{canonical}\"][ (clause {3}[ of {4}])]",
     "V_MetaXMPStructure", "expected"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 0, 0, nullptr,
     "Property {2} has the invalid value \"{1}\"; it must be \"{expected}\"[ (clause {3}[ of {4}])]", nullptr,
     "expected"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValue", 0, 0, nullptr,
     "Property {2} has the invalid value \"{1}\"[ (clause {3}[ of {4}])]"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValueType", 0, 2, "",
     "{1} is empty, but must hold its schema definitions in an rdf:Bag"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValueType", 0, 2, "simple",
     "{1} holds the single value \"{found}\", but must hold its schema definitions in an rdf:Bag"},
    {"PDFA_LOG_MSG_Metadata_IncorrectValueType", 0, 0, nullptr,
     "{1} is written as {2}, but must hold its schema definitions in an rdf:Bag"},
    {"PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet", 0, 0, nullptr,
     "The XMP packet header gives the id attribute before begin; begin must come first"},
    {"PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta", 1, 0, nullptr,
     "The packet has no x:xmpmeta element around rdf:RDF; it should have one"},
    {"PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta", 0, 0, nullptr,
     "The x:xmpmeta element is misnamed or does not declare the namespace adobe:ns:meta/[: {found} is written "
     "where {expected} is required]"},
    {"PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema", 0, 0, nullptr,
     "The recommended property {property} is present, but its value \"{found}\" is not valid[; it should be "
     "\"{expected}\"]",
     nullptr, "found"},
    {"PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema", 0, 0, nullptr,
     "The recommended property {property} is missing[; it should be \"{expected}\"]"},
    {"PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType", 0, 0, nullptr,
     "A value of {1}[ (type {2})] lacks the required field(s) {3}[ (clause {4}[ of {5}])]"},
    {"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema", 0, 2, "pdfaid",
     "The document has no PDF/A identification: the required properties {1} of schema pdfaid are missing", nullptr,
     "!property"},
    {"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema", 0, 0, nullptr,
     "The required properties {1} of schema {2} are missing", nullptr, "!property"},
    {"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema", 0, 0, nullptr,
     "The required property {property} is present, but its value \"{found}\" is not valid[; it must be "
     "\"{expected}\"]",
     nullptr, "found"},
    {"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema", 0, 0, nullptr,
     "The required property {property} is missing[; it must be \"{expected}\"]"},
    {"PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute", 0, 1, "rdf:li",
     "An item[ of {property}] holds a structure but lacks rdf:parseType=\"Resource\""},
    {"PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute", 0, 0, nullptr,
     "{1} holds a structure but lacks rdf:parseType=\"Resource\""},
    {"PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty", 0, 0, nullptr,
     "A schema definition in {property} has no {1}, or an empty one"},
    {"PDFA_LOG_MSG_Metadata_NamespaceNotFound", 0, 0, nullptr,
     "The namespace declaration {1}[=\"{2}\"] is missing; no declaration of its prefix is in scope"},
    {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 0, 1, "xml:lang",
     "A language alternative has more than one x-default item"},
    {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 0, 0, nullptr,
     "Qualifier xml:lang of an item of [field {field} of ]{property} is \"{found}\", which is not a known language",
     nullptr, "expected"},
    {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 0, 0, nullptr,
     "The x-default item of {1} is not the first item of the language alternative", nullptr, "found"},
    {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 0, 0, nullptr,
     "An item of [field {field} of ]{property} has no xml:lang qualifier; every item of a language alternative must "
     "have one",
     nullptr, "qualifier"},
    {"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier", 0, 0, nullptr,
     "The x-default item of {1} is not the first item of the language alternative"},
    {"PDFA_LOG_MSG_Metadata_NoOrIncorrectPad", 0, 0, nullptr,
     "The XMP packet should have padding of 1000 bytes or more of white space before its trailer[; it has only "
     "{found} of them]"},
    {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", 0, 1, "xmlns",
     "A default namespace[ \"{found}\"] is declared; no schema describes it"},
    {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", 1, 0, nullptr,
     "No predefined or extension schema describes the namespace[ {found}] of prefix {1}, which nothing uses"},
    {"PDFA_LOG_MSG_Metadata_NoSchemaDefinition", 0, 0, nullptr,
     "No predefined or extension schema describes the namespace[ {found}] of prefix {1}[, used by {property}]"},
    {"PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute", 0, 0, nullptr,
     "The XMP packet header lacks its required {1} attribute"},
    {"PDFA_LOG_MSG_Metadata_NotUTF8", 1, 0, nullptr,
     "The begin attribute of the XMP packet header is \"{1}\"[ ({2})]; it should be the byte-order mark U+FEFF or "
     "empty"},
    {"PDFA_LOG_MSG_Metadata_NotUTF8", 0, 0, nullptr,
     "The XMP packet is encoded in {1}; PDF/A-2 and PDF/A-3 require UTF-8"},
    {"PDFA_LOG_MSG_Metadata_PrefixNotPreferred", 0, 0, nullptr,
     "The namespace prefix {1} is used where {2} is preferred"},
    {"PDFA_LOG_MSG_Metadata_PrefixNotRequired", 0, 0, nullptr,
     "The namespace prefix {1} is used where {2} is required"},
    {"PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith", 0, 0, nullptr,
     "Property {1} must not be used[; its value[ \"{found}\"] belongs in {2}]"},
    {"PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted", 0, 0, nullptr,
     "Field {field} of {1} has more items ({found}) than the {expected} allowed", nullptr, "field,found,expected"},
    {"PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted", 0, 0, nullptr,
     "Property {1} has more items ({found}) than the {expected} allowed", nullptr, "found,expected"},
    {"PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted", 0, 0, nullptr,
     "Property {1} has more items than the {2} allowed"},
    {"PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated", 0, 0, nullptr,
     "Field {2} occurs more than once in a value of {1}"},
    {"PDFA_LOG_MSG_Metadata_PropertyFieldProhibitedOrDeprecated", 0, 0, nullptr,
     "Field {2} of {1} is prohibited or deprecated"},
    {"PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema", 0, 0, nullptr,
     "Field {2} of {1} is not among the fields of its value type {expected}", nullptr, "expected"},
    {"PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema", 0, 0, nullptr,
     "Field {2} of {1} is not predefined and needs its definition embedded in an extension schema"},
    {"PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated", 0, 0, nullptr, "Property {1} is prohibited or deprecated"},
    {"PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema", 0, 0, nullptr,
     "Property {1} is not predefined and needs its definition embedded in an extension schema[; the extension "
     "schema embedded for namespace {2} is incomplete: it does not define {1}]"},
    {"PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject", 0, 0, nullptr,
     "Property {2} is not meant for the metadata of a {1} object"},
    {"PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded", 0, 0, nullptr,
     "Property {1} is not predefined for this PDF/A part; its definition should be embedded in an extension "
     "schema[ (the one embedded for namespace {2} does not define it)]"},
    {"PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed", 0, 0, nullptr,
     "A property definition in {property} has no {1}, or an empty one"},
    {"PDFA_LOG_MSG_Metadata_ReadOnlyTrailer", 0, 0, nullptr,
     "The XMP packet trailer {found} marks the packet read-only; it should be {expected}"},
    {"PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe", 0, 0, nullptr,
     "{1} must hold one rdf:Bag and nothing else[, but also holds {found}]"},
    {"PDFA_LOG_MSG_Metadata_UnexpectedAttribute", 0, 0, nullptr,
     "Attribute {1}[ on {2}] uses a prefix that no namespace declaration binds", "V_MetaXMPNamespaces"},
    {"PDFA_LOG_MSG_Metadata_UnexpectedAttribute", 0, 0, nullptr, "Unexpected attribute {1}[ on {2}]"},
    {"PDFA_LOG_MSG_Metadata_UnexpectedNode", 0, 1, "text",
     "Text[ \"{found}\"] stands in the packet structure[ where {expected} is required]"},
    {"PDFA_LOG_MSG_Metadata_UnexpectedNode", 0, 0, nullptr,
     "Unexpected element {1} in the packet structure[; {expected} is required there]"},
    {"PDFA_LOG_MSG_Metadata_UsedNonQualifiedName", 1, 0, nullptr,
     "The attribute {1} is written without its rdf: prefix[; it should be {expected}]"},
    {"PDFA_LOG_MSG_Metadata_UsedNonQualifiedName", 0, 0, nullptr,
     "The attribute {1} has no namespace prefix; the attributes of a description must be qualified names"},
    {"PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType", 0, 0, nullptr,
     "The value type {1} is used in pdfaExtension:schemas, but no extension schema defines it completely"},
    {"PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes", 0, 0, nullptr,
     "The XMP packet header has attributes other than begin and id: {1}"},
    {"PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed", 0, 0, nullptr,
     "A value type definition in {property} has no {1}, or an empty one"},
    {"PDFA_LOG_MSG_Metadata_WrongStructure", 0, 0, nullptr,
     "The PDF/A identification and the standard properties are not taken from the packet, because {1}", nullptr,
     "property"},
    {"PDFA_LOG_MSG_Metadata_WrongStructure", 0, 0, nullptr,
     "The XMP packet does not have the structure x:xmpmeta, rdf:RDF, rdf:Description[ ({1})][: {found} has no "
     "place in it][: {expected} is missing]"},
    {"PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute", 0, 1, "rdf:li",
     "An item[ of {property}] has rdf:parseType=\"Resource\" but holds an rdf:Description"},
    {"PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute", 0, 0, nullptr,
     "{1} has rdf:parseType=\"Resource\" but holds an rdf:Description"},
    {"PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields", 0, 0, nullptr,
     "[Field {field} of ]{property} holds the single value \"{found}\", but its value type {1} is a structure with "
     "fields"},
    {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 0, 1, "DOCTYPE",
     "The XMP packet has a document type declaration (<!DOCTYPE ...>)[ at line {line}[, column {column}]], which "
     "XMP does not allow[; the external entity {2} is not read and its text is missing]"},
    {"PDFA_LOG_MSG_Metadata_XMLCorrupted", 0, 0, nullptr,
     "The XMP packet is not well-formed XML[ at line {line}[, column {column}]][: {1}]"},
    {"PDFA_LOG_MSG_ProhibitedValue", 0, 0, nullptr,
     "Info entry {2} holds \"{1}\", which is not a date (a date reads D:YYYYMMDDHHmmSS, with a time zone such as "
     "+01'00' or Z)"},
    {"PDFA_LOG_MSG_WrongReference", 0, 0, nullptr,
     "The catalog has no metadata stream[: its /Metadata entry refers to an object of type {found}, where a stream "
     "is required]"},
};

// The named field `name` of `f` as text, or nothing when it is unset,
// empty (the names) or 0 (line and column); also nothing for an unknown name.
std::optional<std::string> NamedValue(const Finding& f, const std::string& name) {
  // The names are plain strings, for which empty means that the finding has none. Turning that
  // into nullopt lets templates and `needs` treat names, values and numbers alike.
  auto text = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
  // Line and column count from 1, so 0 or less stands for "not known" and drops the part that
  // would print it.
  auto number = [](int n) { return n > 0 ? std::optional<std::string>(std::to_string(n)) : std::nullopt; };
  if (name == "property") return text(f.property);
  if (name == "field") return text(f.field);
  if (name == "qualifier") return text(f.qualifier);
  // The values are handed on as they are, without the test for emptiness that the names get: a
  // value that is set but empty still counts as present. A finding with `found` set to ""
  // therefore keeps a part such as [ "{found}"] and prints a pair of quotes with nothing between
  // them, while an unset one drops the part.
  if (name == "found") return f.found;
  if (name == "expected") return f.expected;
  if (name == "canonical") return f.canonical;
  if (name == "info") return f.infoValue;
  if (name == "xmp") return f.xmpValue;
  if (name == "line") return number(f.location.line);
  if (name == "column") return number(f.location.column);
  // A misspelt name in a template or a `needs` list ends here without any error. In a template it
  // acts like a missing value; in a list the plain name never holds, and the name with "!" always
  // does.
  return std::nullopt;
}

// True when every condition of a row's `needs` list holds for `f`.
bool MeetsNeeds(const char* needs, const Finding& f) {
  // The caller has already ruled out null, which must not reach this construction of a string.
  const std::string list = needs;
  // Walks the comma-separated list. For "info,!xmp" (9 characters) the first round has start 0 and
  // end 4 and reads "info"; the second has start 5 and end 9 and reads "!xmp"; start then becomes
  // 10 and the loop ends. As start may equal the size, an empty list still yields one empty name,
  // which no finding has, so such a row would never match. Null, not "", means no condition.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    // Names are not trimmed. A blank behind a comma would become part of the name, which is then
    // unknown, and the row would never match.
    std::string name = list.substr(start, end - start);
    const bool unset = !name.empty() && name[0] == '!';
    if (unset) name.erase(0, 1);
    // A plain name fails when the value is missing (false == false), a negated one when it is
    // present (true == true). With "info,!xmp", a finding that has both values passes the first
    // condition and fails the second, so the row about an unset XMP property is not used for it.
    if (NamedValue(f, name).has_value() == unset) return false;
    start = end + 1;
  }
  return true;
}

// Tests one row on its own; the order of the table decides between several that fit. For example,
// an IncorrectValue finding of severity 2 from V_MetaXMPStructure whose second argument is not
// "pdfaid" takes the "not a valid {expected}" text when `expected` is set. When it is unset, the
// two rows that need it are passed over and the last row, "has the invalid value", applies.
bool Matches(const MessageRow& row, const Finding& f) {
  if (f.message != row.message) return false;
  // Severities are compared for equality, not as a minimum. A message with a row for severity 2
  // and a later one for 0 thus gives the second text to findings of every other severity.
  if (row.severity != 0 && row.severity != f.severity) return false;
  if (row.check != nullptr && f.check != row.check) return false;
  if (row.needs != nullptr && !MeetsNeeds(row.needs, f)) return false;
  // Has to come before the comparison below: rows without an argument condition hold a null
  // `value`, and comparing a std::string with a null pointer is undefined.
  if (row.argument == 0) return true;
  // Arguments are numbered from 1 in the table, as in the placeholders, and from 0 in the vector.
  const size_t i = static_cast<size_t>(row.argument - 1);
  // An argument that is not there matches nothing, not even a row that asks for "". The Array_Type
  // row with argument 1 and value "" fits a finding whose first argument is an empty string, but
  // not one without arguments.
  return i < f.arguments.size() && f.arguments[i] == row.value;
}

// Fills `text` from `pos` up to the end or to the "]" that closes the
// current part. Sets `complete` false when a placeholder had no value.
std::string Expand(const std::string& text, size_t& pos, const Finding& f, bool& complete) {
  // The recursion follows the nesting of the brackets, and all levels share one `pos`, so a caller
  // resumes where the inner call stopped. Only the template is scanned: arguments and values are
  // appended to the result and not read again, so brackets or braces in a document's own text come
  // out unchanged.
  const std::vector<std::string>& args = f.arguments;
  std::string out;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == ']') {
      // Steps over the bracket before returning; otherwise the caller would meet the same "]" and
      // end its own part too early.
      ++pos;
      return out;
    }
    if (c == '[') {
      // Each part has a flag of its own, so a missing value drops the innermost part around it and
      // leaves the outer ones alone. In "[ (clause {3}[ of {4}])]" with argument 3 "6.7.3" and
      // argument 4 empty, the result is " (clause 6.7.3)". With argument 3 empty the whole part
      // goes, even if argument 4 has a value.
      bool inner = true;
      ++pos;
      const std::string part = Expand(text, pos, f, inner);
      // The part has been expanded in full by now, even when it is dropped, because that is what
      // moves `pos` behind its closing bracket. The text around it must read well both ways:
      // "header[ is "{found}"; it] must be {1}" becomes "header must be ..." without `found`.
      if (inner) out += part;
      continue;
    }
    // Takes exactly one digit from 1 to 9 between the braces. Anything else, {0} and {10}
    // included, falls to the named fields below, where it is unknown and counts as missing.
    if (c == '{' && pos + 2 < text.size() && text[pos + 2] == '}' && text[pos + 1] >= '1' && text[pos + 1] <= '9') {
      const size_t i = static_cast<size_t>(text[pos + 1] - '1');
      // An argument that is empty counts as missing, unlike a named value that is set but empty.
      // Arguments are positional, so an empty one can hold a place for those behind it.
      if (i < args.size() && !args[i].empty()) {
        out += args[i];
      } else {
        complete = false;
      }
      pos += 3;
      continue;
    }
    if (c == '{') {
      const size_t close = text.find('}', pos);
      if (close != std::string::npos) {
        // For "{found}" with the brace at `pos`, `close` is pos + 6, and the five characters
        // between the braces are looked up.
        if (const std::optional<std::string> value = NamedValue(f, text.substr(pos + 1, close - pos - 1))) {
          out += *value;
        } else {
          complete = false;
        }
        // Moves on whether or not there was a value, so a placeholder without one leaves nothing
        // behind, not its own name in braces.
        pos = close + 1;
        continue;
      }
    }
    // Ordinary characters are copied one by one, and so is a "{" that no "}" follows. The
    // byte-wise copy leaves multi-byte characters intact, since the syntax characters are all
    // ASCII.
    out += c;
    ++pos;
  }
  return out;
}

}  // namespace

// Lists the identifiers in the order of ids::kMessageIds and, within one, its rows in table order.
// That inner order carries meaning: it is the order in which MessageText tries them, so an entry
// applies only where no earlier entry of the same message does. Every identifier gets at least one
// entry, and those with several rows get one for each.
std::vector<MessageDescription> MessageDescriptions() {
  std::vector<MessageDescription> out;
  for (const wchar_t* wide : ids::kMessageIds) {
    // Narrows character by character, which keeps the text only for ASCII. The identifiers in the
    // table are ASCII, so the comparison below works on equal terms.
    const std::string id(wide, wide + std::wcslen(wide));
    bool any = false;
    for (const MessageRow& row : kMessages) {
      if (id != row.message) continue;
      any = true;
      MessageDescription d;
      d.message = id;
      d.severity = row.severity;
      // Shows the conditions beyond the severity as one readable line. The row with argument 2,
      // value "pdfaid" and needs "!property" gives "argument 2 is pdfaid, with !property"; one
      // with only a check and `needs` gives "check V_MetaXMPStructure, with expected". The
      // separator depends on whether something stands before it, so the three steps must stay in
      // this order.
      if (row.argument != 0) d.condition = "argument " + std::to_string(row.argument) + " is " + row.value;
      if (row.check != nullptr) d.condition += (d.condition.empty() ? "check " : ", check ") + std::string(row.check);
      if (row.needs != nullptr) d.condition += (d.condition.empty() ? "with " : ", with ") + std::string(row.needs);
      // The raw template, with its placeholders and brackets, since there is no finding here to
      // fill it from.
      d.text = row.text;
      out.push_back(d);
    }
    if (!any) {
      // No row has this identifier, so MessageText passes over the whole table and returns its
      // general wording. Calling it, rather than writing the text here, keeps the list in step
      // with what a finding of this message would show. Severity 0 again means any.
      Finding f;
      f.message = id;
      out.push_back({id, 0, std::string(), MessageText(f)});
    }
  }
  return out;
}

// Gives a text for any finding, including one whose message the table does not know. For a
// DocInfoAndMetadataValuesNotSync finding of severity 1 with arguments "Title" and "dc:title",
// `infoValue` "A", and `xmpValue` and `expected` unset, the severity 2 rows fail first, then those
// that need "expected" and "info,xmp". The "info,!xmp" row gives: Info entry Title is "A", but
// dc:title is not set; they should be equivalent.
std::string MessageText(const Finding& finding) {
  for (const MessageRow& row : kMessages) {
    if (!Matches(row, finding)) continue;
    const std::string text = row.text;
    size_t pos = 0;
    // Expand needs the flag, but its outcome is not used at this level: the sentence outside the
    // brackets is returned even when a placeholder in it had no value, which then leaves a gap. A
    // placeholder that may lack a value therefore belongs in brackets, or its row needs a
    // condition that ensures the value.
    bool complete = true;
    return Expand(text, pos, finding, complete);
  }
  // The general wording shows the raw data, so that nothing the finding carries in its message,
  // check and arguments is lost. A message X of check Y with arguments "a" and "b" reads "Finding
  // X of check Y: a, b"; without check and arguments it is just "Finding X".
  std::string text = "Finding " + finding.message;
  if (!finding.check.empty()) text += " of check " + finding.check;
  // The first argument is set off by a colon and the others by commas. Empty arguments are kept,
  // so the positions can still be counted.
  for (size_t i = 0; i < finding.arguments.size(); ++i) text += (i ? ", " : ": ") + finding.arguments[i];
  return text;
}

}  // namespace pdfxmp
