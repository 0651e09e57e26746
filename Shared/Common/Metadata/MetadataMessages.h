// The identifiers of every finding the library reports: 11 checks (what was
// examined) and 60 messages (what was found). Hosts map them to their own
// message texts; the library holds no texts. Use these constants instead of
// retyping the strings.
#ifndef PDFXMP_METADATA_MESSAGES_H
#define PDFXMP_METADATA_MESSAGES_H

#include <cstddef>

namespace pdfxmp {
namespace ids {

// Check identifiers.
inline constexpr const wchar_t V_MetaDocInfoSync[] = L"V_MetaDocInfoSync";
// Name and text of a constant are the same, and the text is what a host looks up, so the two have
// to change together. Being inline, the array has one definition however many sources of a program
// include this header. A separately built host can still hold its own copy, so identifiers are to
// be compared by their characters, not by pointer.
inline constexpr const wchar_t V_MetaObjectCorrect[] = L"V_MetaObjectCorrect";
inline constexpr const wchar_t V_MetaRDFQualifiedAttribute[] = L"V_MetaRDFQualifiedAttribute";
inline constexpr const wchar_t V_MetaSchemaEmbedding[] = L"V_MetaSchemaEmbedding";
inline constexpr const wchar_t V_MetaXMLCorrect[] = L"V_MetaXMLCorrect";
inline constexpr const wchar_t V_MetaXMPDuplicatedSchema[] = L"V_MetaXMPDuplicatedSchema";
inline constexpr const wchar_t V_MetaXMPNamespaces[] = L"V_MetaXMPNamespaces";
// In the packet wrapper check this goes with one finding alone, the header attributes other than
// begin and id. Wrong or missing begin and id values are filed under V_MetaXMPPacketStructure, so
// a host that filters by check needs both to see every header finding.
inline constexpr const wchar_t V_MetaXMPPacketAttributes[] = L"V_MetaXMPPacketAttributes";
// Shared by the packet's encoding, header, trailer and padding findings. They are raised on the
// raw bytes before the XML is parsed, so no node is at hand and the last two arguments of the
// issue call are null.
inline constexpr const wchar_t V_MetaXMPPacketStructure[] = L"V_MetaXMPPacketStructure";
inline constexpr const wchar_t V_MetaXMPStructure[] = L"V_MetaXMPStructure";
inline constexpr const wchar_t V_MetaXMPValueCheck[] = L"V_MetaXMPValueCheck";

// Message identifiers.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_Array_Type[] = L"PDFA_LOG_MSG_Metadata_Array_Type";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_BothNotationUsed[] = L"PDFA_LOG_MSG_Metadata_BothNotationUsed";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne[] = L"PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync[] = L"PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding[] = L"PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_ExtraUsageOfArray[] = L"PDFA_LOG_MSG_Metadata_ExtraUsageOfArray";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_FieldAttributeMissed[] = L"PDFA_LOG_MSG_Metadata_FieldAttributeMissed";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_HasFilter[] = L"PDFA_LOG_MSG_Metadata_HasFilter";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty[] = L"PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectFieldValue[] = L"PDFA_LOG_MSG_Metadata_IncorrectFieldValue";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectFieldValueType[] = L"PDFA_LOG_MSG_Metadata_IncorrectFieldValueType";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectNamespace[] = L"PDFA_LOG_MSG_Metadata_IncorrectNamespace";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable[] = L"PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable";
// Carries the start of the packet as its text, after any byte-order mark and white space are
// dropped. The excerpt runs through the first "?>" but stops at 100 bytes: an XML declaration
// whose "?>" is at 36 gives 38 bytes, a "?>" at 300 gives 100, and no "?>" gives one byte. When an
// xpacket header directly follows another instruction, its attributes are still checked and can
// add findings of their own.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader[] = L"PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader";
// The text passed along is the identifier that was expected, not the one found. The id attribute
// still counts as present, so the same header does not also get NoXMPpacketAtribute for id.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectPacketID[] = L"PDFA_LOG_MSG_Metadata_IncorrectPacketID";
// The spelling is part of the identifier. Hosts match this text, so respelling it would leave
// their message tables without a matching entry. The same holds for NoLanguageQuialifier,
// NoXMPpacketAtribute and ProrertyAttributeMissed.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType[] = L"PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectRDFabout[] = L"PDFA_LOG_MSG_Metadata_IncorrectRDFabout";
// Covers several cases: no closing root tag, no "<?" after it, a target other than xpacket, a
// missing "?>", or a quoted value that is not an end of w or r. One trailer can raise it twice,
// since target and value are judged separately: <?packet end='x'?> gives two findings, <?packet
// end='w'?> gives one. Without a closing root tag the check stops here, so no padding finding
// follows.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectTrailer[] = L"PDFA_LOG_MSG_Metadata_IncorrectTrailer";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute[] = L"PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectValue[] = L"PDFA_LOG_MSG_Metadata_IncorrectValue";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_IncorrectValueType[] = L"PDFA_LOG_MSG_Metadata_IncorrectValueType";
// Raised while the header is read from left to right, when a begin attribute turns up after an id
// has been seen. Both attributes count as present, so the wrong order alone adds no finding about
// a missing one.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet[] = L"PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta[] = L"PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema[] = L"PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType[] = L"PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema[] = L"PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute[] = L"PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty[] = L"PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NamespaceNotFound[] = L"PDFA_LOG_MSG_Metadata_NamespaceNotFound";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NoLanguageQuialifier[] = L"PDFA_LOG_MSG_Metadata_NoLanguageQuialifier";
// Passed with level 1, where most wrapper findings have 2. Padding needs at least 1000 bytes
// before the trailer and also one unbroken run of 91 spaces. For example, 1200 bytes made of
// 80-space lines are long enough but still reported, because each line break restarts the run.
// Without a trailer the length is not judged, but the run is still required. Bytes are counted
// after conversion to UTF-8.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NoOrIncorrectPad[] = L"PDFA_LOG_MSG_Metadata_NoOrIncorrectPad";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NoSchemaDefinition[] = L"PDFA_LOG_MSG_Metadata_NoSchemaDefinition";
// The text names the absent attribute, begin or id, so one header can raise this twice. That also
// happens when the packet opens with an XML declaration and no xpacket header follows it: the
// first word is not xpacket, none of its attributes are counted, and both names are reported.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute[] = L"PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute";
// Used for two different findings, told apart by level and text. Level 2 carries the name of the
// detected encoding, such as UTF-16LE, and is raised only for modes from ePDFA2b up. Level 1
// carries the header's begin value when that is neither empty nor the byte-order mark, in whatever
// mode. A UTF-16 packet whose begin holds the mark does not raise the second one, because the mark
// is converted along with the rest before the comparison.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_NotUTF8[] = L"PDFA_LOG_MSG_Metadata_NotUTF8";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PrefixNotPreferred[] = L"PDFA_LOG_MSG_Metadata_PrefixNotPreferred";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PrefixNotRequired[] = L"PDFA_LOG_MSG_Metadata_PrefixNotRequired";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith[] = L"PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted[] = L"PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated[] = L"PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyFieldProhibitedOrDeprecated[] = L"PDFA_LOG_MSG_Metadata_PropertyFieldProhibitedOrDeprecated";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema[] = L"PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated[] = L"PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema[] = L"PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject[] = L"PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject";
// The lists below are ordered by character code, where the underscore comes after the capitals and
// before the small letters. That is why this entry follows PropertyUsedForWrongObject, and why
// Incorrect_order_begin_id_in_packet follows IncorrectValueType. A new identifier has to be placed
// by the same rule.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded[] = L"PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed[] = L"PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed";
// Raised for end='r' with level 1, and in place of IncorrectTrailer: the read-only form is noted
// but not treated as a malformed trailer.
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_ReadOnlyTrailer[] = L"PDFA_LOG_MSG_Metadata_ReadOnlyTrailer";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe[] = L"PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_UnexpectedAttribute[] = L"PDFA_LOG_MSG_Metadata_UnexpectedAttribute";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_UnexpectedNode[] = L"PDFA_LOG_MSG_Metadata_UnexpectedNode";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_UsedNonQualifiedName[] = L"PDFA_LOG_MSG_Metadata_UsedNonQualifiedName";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType[] = L"PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType";
// One finding for the whole header, with the names joined by spaces and their values cut off. A
// header that also has bytes='1000' encoding='UTF-8' gives the text "bytes encoding".
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes[] = L"PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed[] = L"PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_WrongStructure[] = L"PDFA_LOG_MSG_Metadata_WrongStructure";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute[] = L"PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields[] = L"PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields";
inline constexpr const wchar_t PDFA_LOG_MSG_Metadata_XMLCorrupted[] = L"PDFA_LOG_MSG_Metadata_XMLCorrupted";
// This identifier and the next have no Metadata_ part, so a host that selects messages by the
// longer prefix would pass over them.
inline constexpr const wchar_t PDFA_LOG_MSG_ProhibitedValue[] = L"PDFA_LOG_MSG_ProhibitedValue";
inline constexpr const wchar_t PDFA_LOG_MSG_WrongReference[] = L"PDFA_LOG_MSG_WrongReference";

// All check identifiers, in alphabetical order.
inline constexpr const wchar_t* const kCheckIds[] = {
    V_MetaDocInfoSync,
    V_MetaObjectCorrect,
    V_MetaRDFQualifiedAttribute,
    V_MetaSchemaEmbedding,
    V_MetaXMLCorrect,
    V_MetaXMPDuplicatedSchema,
    V_MetaXMPNamespaces,
    V_MetaXMPPacketAttributes,
    V_MetaXMPPacketStructure,
    V_MetaXMPStructure,
    V_MetaXMPValueCheck,
};

// All message identifiers, in alphabetical order.
inline constexpr const wchar_t* const kMessageIds[] = {
    PDFA_LOG_MSG_Metadata_Array_Type,
    PDFA_LOG_MSG_Metadata_BothNotationUsed,
    PDFA_LOG_MSG_Metadata_CustomSchemaDuplicatesPredefinedOne,
    PDFA_LOG_MSG_Metadata_DocInfoAndMetadataValuesNotSync,
    PDFA_LOG_MSG_Metadata_DocInfoUnicodeEncoding,
    PDFA_LOG_MSG_Metadata_ExtraUsageOfArray,
    PDFA_LOG_MSG_Metadata_FieldAttributeMissed,
    PDFA_LOG_MSG_Metadata_HasFilter,
    PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty,
    PDFA_LOG_MSG_Metadata_IncorrectFieldValue,
    PDFA_LOG_MSG_Metadata_IncorrectFieldValueType,
    PDFA_LOG_MSG_Metadata_IncorrectNamespace,
    PDFA_LOG_MSG_Metadata_IncorrectNamespaceFixable,
    PDFA_LOG_MSG_Metadata_IncorrectOrMissingXMPpacketHeader,
    PDFA_LOG_MSG_Metadata_IncorrectPacketID,
    PDFA_LOG_MSG_Metadata_IncorrectProrertyValueType,
    PDFA_LOG_MSG_Metadata_IncorrectRDFabout,
    PDFA_LOG_MSG_Metadata_IncorrectTrailer,
    PDFA_LOG_MSG_Metadata_IncorrectUsingAttribute,
    PDFA_LOG_MSG_Metadata_IncorrectValue,
    PDFA_LOG_MSG_Metadata_IncorrectValueType,
    PDFA_LOG_MSG_Metadata_Incorrect_order_begin_id_in_packet,
    PDFA_LOG_MSG_Metadata_Incorrect_xmpmeta,
    PDFA_LOG_MSG_Metadata_MissedRecommendedPropertyOfTheSchema,
    PDFA_LOG_MSG_Metadata_MissedRequiredFieldInPropValueType,
    PDFA_LOG_MSG_Metadata_MissedRequiredPropertyOfTheSchema,
    PDFA_LOG_MSG_Metadata_MissingParseTypeAttribute,
    PDFA_LOG_MSG_Metadata_MissingRequiredSchemaProperty,
    PDFA_LOG_MSG_Metadata_NamespaceNotFound,
    PDFA_LOG_MSG_Metadata_NoLanguageQuialifier,
    PDFA_LOG_MSG_Metadata_NoOrIncorrectPad,
    PDFA_LOG_MSG_Metadata_NoSchemaDefinition,
    PDFA_LOG_MSG_Metadata_NoXMPpacketAtribute,
    PDFA_LOG_MSG_Metadata_NotUTF8,
    PDFA_LOG_MSG_Metadata_PrefixNotPreferred,
    PDFA_LOG_MSG_Metadata_PrefixNotRequired,
    PDFA_LOG_MSG_Metadata_ProhibitedPropertyMustBeReplaceWith,
    PDFA_LOG_MSG_Metadata_PropertyEntriesRestricted,
    PDFA_LOG_MSG_Metadata_PropertyFieldDuplicated,
    PDFA_LOG_MSG_Metadata_PropertyFieldProhibitedOrDeprecated,
    PDFA_LOG_MSG_Metadata_PropertyFieldShallUseEmbeddedSchema,
    PDFA_LOG_MSG_Metadata_PropertyProhibitedOrDeprecated,
    PDFA_LOG_MSG_Metadata_PropertyShallUseEmbeddedSchema,
    PDFA_LOG_MSG_Metadata_PropertyUsedForWrongObject,
    PDFA_LOG_MSG_Metadata_Property_xmpMM_InstanceID_Not_Embedded,
    PDFA_LOG_MSG_Metadata_ProrertyAttributeMissed,
    PDFA_LOG_MSG_Metadata_ReadOnlyTrailer,
    PDFA_LOG_MSG_Metadata_TheOnlyNodeMustBe,
    PDFA_LOG_MSG_Metadata_UnexpectedAttribute,
    PDFA_LOG_MSG_Metadata_UnexpectedNode,
    PDFA_LOG_MSG_Metadata_UsedNonQualifiedName,
    PDFA_LOG_MSG_Metadata_UsedUndefinedCustomValueType,
    PDFA_LOG_MSG_Metadata_UsedUnexpectedAttributes,
    PDFA_LOG_MSG_Metadata_ValueTypeAttributeMissed,
    PDFA_LOG_MSG_Metadata_WrongStructure,
    PDFA_LOG_MSG_Metadata_WrongUsingParseTypeAttribute,
    PDFA_LOG_MSG_Metadata_WrongValueForTypeWithFields,
    PDFA_LOG_MSG_Metadata_XMLCorrupted,
    PDFA_LOG_MSG_ProhibitedValue,
    PDFA_LOG_MSG_WrongReference,
};

// Dividing the array's bytes by those of one element gives the number of entries at compile time:
// with 8-byte pointers, 88 / 8 = 11. This works on the array itself; applied to a pointer to its
// first element it would give 1.
inline constexpr size_t kCheckIdCount = sizeof(kCheckIds) / sizeof(kCheckIds[0]);
// Follows the list by itself when entries are added or removed, so loops over kMessageIds can use
// it as their bound.
inline constexpr size_t kMessageIdCount = sizeof(kMessageIds) / sizeof(kMessageIds[0]);
// Stops the build when the list's length changes, so that the number here and the one in the
// header comment are updated on purpose. It counts entries only: a duplicate, a wrong order, or a
// constant declared above but left out of the list goes unnoticed.
static_assert(kCheckIdCount == 11, "eleven check identifiers");
// Adding a message therefore takes three steps: declare the constant, enter it in kMessageIds at
// its sorted place, and raise this number.
static_assert(kMessageIdCount == 60, "sixty message identifiers");

}  // namespace ids
}  // namespace pdfxmp

#endif
