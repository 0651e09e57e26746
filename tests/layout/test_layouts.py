#!/usr/bin/env python3
"""The layouts of layouts.py on hand-made packets: each keeps every element
and attribute in its namespace and puts the declarations where its layout
says; packets a layout cannot be written for are refused. And the judgements
of `run`: which findings make a verdict, which values a fix may change, when
two packets hold the same properties."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest
import xml.dom.minidom

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import layouts  # noqa: E402


def load_run():
    loader = importlib.machinery.SourceFileLoader("layout_run", os.path.join(HERE, "run"))
    spec = importlib.util.spec_from_loader("layout_run", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


run = load_run()

WRAP = '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n%s\n<?xpacket end="r"?>'
RDF_NS = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"'
DC = 'xmlns:dc="http://purl.org/dc/elements/1.1/"'
XMP = 'xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
STEVT = 'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"'
MM = 'xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"'

# Packets in the forms producers write them.
PACKETS = {
    "declarations on each description": WRAP % (
        '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF %s>'
        '<rdf:Description rdf:about="" %s><dc:title><rdf:Alt><rdf:li xml:lang="x-default">A &amp; B</rdf:li>'
        '</rdf:Alt></dc:title></rdf:Description>'
        '<rdf:Description rdf:about="" %s xmp:CreateDate="2016-03-14T17:19:21+01:00"/>'
        '</rdf:RDF></x:xmpmeta>' % (RDF_NS, DC, XMP)),
    "declarations on the root, one description": WRAP % (
        '<x:xmpmeta xmlns:x="adobe:ns:meta/" %s %s %s><rdf:RDF>'
        '<rdf:Description rdf:about="" xmp:ModifyDate="2016-03-14T17:19:21+01:00">'
        '<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator></rdf:Description>'
        '</rdf:RDF></x:xmpmeta>' % (RDF_NS, DC, XMP)),
    "nested declarations and the old unqualified about": WRAP % (
        '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF %s>'
        '<rdf:Description about="" %s><xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource" %s>'
        '<stEvt:action>saved</stEvt:action></rdf:li></rdf:Seq></xmpMM:History></rdf:Description>'
        '</rdf:RDF></x:xmpmeta>' % (RDF_NS, MM, STEVT)),
}


def names(node):
    """Every element and attribute below node as (namespace, local name),
    with the text of each element, in document order; declarations left out."""
    out = []
    for child in node.childNodes:
        if child.nodeType == child.ELEMENT_NODE:
            attributes = sorted((a.namespaceURI, a.localName, a.value) for a in child.attributes.values()
                                if a.namespaceURI != layouts.XMLNS)
            out.append((child.namespaceURI, child.localName, tuple(attributes)))
            out += names(child)
        elif child.nodeType == child.TEXT_NODE and child.data.strip():
            out.append(child.data)
    return out


def declarations(element):
    return {a.name for a in element.attributes.values() if a.namespaceURI == layouts.XMLNS}


def descriptions(doc):
    return [d for d in doc.getElementsByTagNameNS(layouts.RDF, "Description")
            if d.parentNode.localName == "RDF"]


def properties(doc):
    """(namespace, local name, text) of every top-level property, property attributes included."""
    out = []
    for d in descriptions(doc):
        for a in d.attributes.values():
            if a.namespaceURI not in (layouts.XMLNS, layouts.RDF, None):
                out.append((a.namespaceURI, a.localName, (a.value,)))
        for c in d.childNodes:
            if c.nodeType == c.ELEMENT_NODE:
                out.append((c.namespaceURI, c.localName, tuple(names(c))))
    return sorted(out, key=repr)


class Layouts(unittest.TestCase):
    def test_hoisted_declares_everything_on_the_root_and_keeps_every_name(self):
        for label, packet in PACKETS.items():
            with self.subTest(label):
                original = xml.dom.minidom.parseString(packet.encode("utf-8"))
                written = layouts.hoisted(packet.encode("utf-8"))
                doc = xml.dom.minidom.parseString(written)
                self.assertEqual(names(doc), names(original))
                root = doc.documentElement
                for element in root.getElementsByTagName("*"):
                    self.assertEqual(declarations(element), set(), element.tagName)
                self.assertIn("xmlns:rdf", declarations(root))

    def test_one_per_property_gives_each_property_its_description_and_declaration(self):
        for label, packet in PACKETS.items():
            with self.subTest(label):
                original = xml.dom.minidom.parseString(packet.encode("utf-8"))
                doc = xml.dom.minidom.parseString(layouts.one_per_property(packet.encode("utf-8")))
                self.assertEqual(properties(doc), properties(original))
                for d in descriptions(doc):
                    children = [c for c in d.childNodes if c.nodeType == c.ELEMENT_NODE]
                    self.assertEqual(len(children), 1)
                    self.assertEqual([a for a in d.attributes.values() if a.namespaceURI not in (layouts.RDF, None)], [])
                    self.assertIn("xmlns:" + children[0].prefix, declarations(children[0]))

    def test_the_wrapper_is_kept_and_padded(self):
        for layout in (layouts.hoisted, layouts.one_per_property):
            text = layout(PACKETS["declarations on each description"].encode("utf-8")).decode("utf-8")
            self.assertTrue(text.startswith('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'))
            self.assertTrue(text.endswith(layouts.PADDING + '<?xpacket end="r"?>'))

    def test_packets_a_layout_cannot_keep_are_refused(self):
        cases = [
            (layouts.hoisted, "prefix bound to two namespaces",
             '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF %s><rdf:Description rdf:about="" xmlns:a="u:1">'
             '<a:p>1</a:p></rdf:Description><rdf:Description rdf:about="" xmlns:a="u:2"><a:p>2</a:p>'
             '</rdf:Description></rdf:RDF></x:xmpmeta>' % RDF_NS),
            (layouts.one_per_property, "rdf:ID on a description",
             '<rdf:RDF %s><rdf:Description rdf:ID="d" %s><dc:format>x</dc:format></rdf:Description></rdf:RDF>'
             % (RDF_NS, DC)),
            (layouts.one_per_property, "not well-formed", '<rdf:RDF %s><rdf:Description>' % RDF_NS),
        ]
        for layout, label, packet in cases:
            with self.subTest(label):
                with self.assertRaises(layouts.LayoutNotPossible):
                    layout(packet.encode("utf-8"))


def finding(severity, check, message, *arguments):
    return {"severity": severity, "check": check, "message": message, "arguments": list(arguments), "fixed": False}


class Judgements(unittest.TestCase):
    def test_a_verdict_is_the_requirement_findings_outside_the_packet_wrapper(self):
        result = {"findings": [
            finding(2, "V_MetaXMPPacketStructure", "PDFA_LOG_MSG_Metadata_NoOrIncorrectPad"),
            finding(1, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_BothNotationUsed", "a", "b"),
            finding(2, "V_MetaXMPStructure", "PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty", "dc:title"),
        ]}
        self.assertEqual(run.verdict(result),
                         {("PDFA_LOG_MSG_Metadata_IncorrectDescriptionProperty", "dc:title")})
        self.assertEqual(run.verdict({"findings": []}), frozenset())
        self.assertTrue(run.verdict({"error": "cannot read"}))
        self.assertTrue(run.verdict(None))

    def test_a_fix_may_change_only_the_dates_and_identifiers_it_updates(self):
        before = {"XMP-dc:Title": "T", "XMP-xmp:CreateDate": "2016:03:14 17:19:21+01:00",
                  "XMP-xmp:ModifyDate": "2016:03:14 17:19:21+01:00", "XMP-xmpMM:InstanceID": "uuid:1",
                  "XMP-xmpMM:History": [{"Action": "saved"}]}
        cases = [
            ("nothing changed", dict(before), []),
            ("updated dates and instance, a document id added",
             dict(before, **{"XMP-xmp:ModifyDate": "2027:01:03 05:00:00Z", "XMP-xmpMM:InstanceID": "uuid:2",
                             "XMP-xmpMM:DocumentID": "uuid:3", "XMP-xmp:MetadataDate": "2027:01:03 05:00:00Z"}), []),
            ("a kept date in another zone", dict(before, **{"XMP-xmp:CreateDate": "2016:03:14 16:19:21Z"}),
             ["XMP-xmp:CreateDate"]),
            ("a value removed", {k: v for k, v in before.items() if k != "XMP-dc:Title"}, ["XMP-dc:Title"]),
            ("a structure changed", dict(before, **{"XMP-xmpMM:History": [{"Action": "converted"}]}),
             ["XMP-xmpMM:History"]),
        ]
        for label, after, lost in cases:
            with self.subTest(label):
                self.assertEqual([name for name, _, _ in run.losses(before, after)], lost)

    def test_a_fix_may_change_what_a_finding_it_reports_as_fixed_asks_for(self):
        mm = {"NamespaceURI": "http://ns.adobe.com/xap/1.0/mm/", "Prefix": "xmpMM", "Schema": "MM",
              "Property": [{"Name": "InstanceID", "ValueType": "URI"}, {"Name": "Custom", "ValueType": "Text"}]}
        mine = {"NamespaceURI": "http://example.com/mine/", "Prefix": "mine", "Schema": "Mine",
                "Property": {"Name": "InstanceID", "ValueType": "Text"}}
        before = {"XMP-pdfaExtension:Schemas": [mm, mine], "XMP-rdf:About": "uuid:1"}
        redundant = ("CustomSchemaDuplicatesPredefinedOne", ("InstanceID", "xmpMM"))
        about = ("IncorrectRDFabout", ("uuid:1",))
        only_custom = dict(mm, Property=[{"Name": "Custom", "ValueType": "Text"}])
        cases = [
            ("the redundant declaration dropped",
             {"XMP-pdfaExtension:Schemas": [only_custom, mine], "XMP-rdf:About": "uuid:1"}, [redundant], []),
            ("the same change unasked",
             {"XMP-pdfaExtension:Schemas": [only_custom, mine], "XMP-rdf:About": "uuid:1"}, [],
             ["XMP-pdfaExtension:Schemas"]),
            ("a declaration of another schema dropped too",
             {"XMP-pdfaExtension:Schemas": [only_custom], "XMP-rdf:About": "uuid:1"}, [redundant],
             ["XMP-pdfaExtension:Schemas"]),
            ("a schema left declaring nothing dropped whole",
             {"XMP-pdfaExtension:Schemas": [mine], "XMP-rdf:About": "uuid:1"},
             [redundant, ("CustomSchemaDuplicatesPredefinedOne", ("Custom", "xmpMM"))], []),
            ("the subject emptied as reported", {"XMP-pdfaExtension:Schemas": [mm, mine]}, [about], []),
            ("the subject changed, not emptied",
             {"XMP-pdfaExtension:Schemas": [mm, mine], "XMP-rdf:About": "uuid:2"}, [about], ["XMP-rdf:About"]),
        ]
        for label, after, fixed, lost in cases:
            with self.subTest(label):
                self.assertEqual([name for name, _, _ in run.losses(before, after, fixed)], lost)

    def test_properties_compare_as_data_not_as_text(self):
        head = '<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF %s><rdf:Description rdf:about="" %s %s>' % (RDF_NS, MM, STEVT)
        tail = '</rdf:Description></rdf:RDF></x:xmpmeta>'
        def packet(body):
            return (head + body + tail).encode("utf-8")
        history = ('<xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource">%s</rdf:li>'
                   '<rdf:li rdf:parseType="Resource"><stEvt:action>b</stEvt:action></rdf:li></rdf:Seq></xmpMM:History>')
        fields = '<stEvt:action>a</stEvt:action><stEvt:when>2016</stEvt:when>'
        swapped = '<stEvt:when>2016</stEvt:when><stEvt:action>a</stEvt:action>'
        items_swapped = ('<xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource"><stEvt:action>b</stEvt:action></rdf:li>'
                         '<rdf:li rdf:parseType="Resource">%s</rdf:li></rdf:Seq></xmpMM:History>' % fields)
        same = run.top_level_properties(packet(history % fields))
        self.assertEqual(run.top_level_properties(packet(history % swapped)), same)
        self.assertNotEqual(run.top_level_properties(packet(items_swapped)), same)
        self.assertNotEqual(run.top_level_properties(packet(history % fields.replace(">a<", ">c<"))), same)


if __name__ == "__main__":
    unittest.main()
