#!/usr/bin/env python3
"""The layouts of layouts.py on hand-made packets: each keeps every element
and attribute in its namespace and puts the declarations where its layout
says; packets a layout cannot be written for are refused."""

import os
import sys
import unittest
import xml.dom.minidom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layouts  # noqa: E402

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


if __name__ == "__main__":
    unittest.main()
