"""RDF/XML layouts of an XMP packet that keep its data model.

  hoisted(packet)      every namespace declaration moved up to the outermost
                       element (x:xmpmeta, or rdf:RDF when it is the root)
  one_per_property(p)  each top-level property in an rdf:Description of its
                       own, with its namespace declared on the property
                       element (property attributes become property elements)

Both take and return the packet as bytes, xpacket wrapper included: the
header processing instruction of the input is kept (a standard one is written
when there is none), the trailer keeps its end="r"/"w", and 2,000 bytes of
padding (lines of spaces) stand before it. The result is always UTF-8.
A packet these layouts cannot be written for raises LayoutNotPossible.
"""

import xml.dom
import xml.dom.minidom

XMLNS = xml.dom.XMLNS_NAMESPACE
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
XML_NS = xml.dom.XML_NAMESPACE
DEFAULT_HEADER = '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
PADDING = (" " * 99 + "\n") * 20


class LayoutNotPossible(Exception):
    pass


def _parse(packet):
    try:
        return xml.dom.minidom.parseString(packet)
    except Exception as e:  # expat reports malformed input in several types
        raise LayoutNotPossible("not well-formed XML: %s" % e)


def _write(doc):
    header, trailer = DEFAULT_HEADER, '<?xpacket end="w"?>'
    seen_root = False
    for node in doc.childNodes:
        if node.nodeType == node.ELEMENT_NODE:
            seen_root = True
        elif node.nodeType == node.PROCESSING_INSTRUCTION_NODE and node.target == "xpacket":
            if seen_root:
                trailer = node.toxml()
            else:
                header = node.toxml()
    text = header + "\n" + doc.documentElement.toxml() + "\n" + PADDING + trailer
    return text.encode("utf-8")


def _elements(node):
    """Every element at or below node, in document order."""
    if node.nodeType == node.ELEMENT_NODE:
        yield node
    for child in node.childNodes:
        yield from _elements(child)


def _declarations(element):
    """The namespace declarations on element, as (attribute name, URI)."""
    return [(a.name, a.value) for a in element.attributes.values() if a.namespaceURI == XMLNS]


def _prefix_of(declaration_name):
    return declaration_name[6:] if declaration_name.startswith("xmlns:") else ""


def hoisted(packet):
    doc = _parse(packet)
    root = doc.documentElement
    bindings = {}
    order = []
    for element in _elements(root):
        for name, uri in _declarations(element):
            if name in bindings and bindings[name] != uri:
                raise LayoutNotPossible("prefix '%s' is bound to two namespaces" % _prefix_of(name))
            if name not in bindings:
                bindings[name] = uri
                order.append(name)
            element.removeAttribute(name)
    # An unprefixed name outside the scope a default namespace had would
    # change namespace once that declaration covers the whole packet.
    if "xmlns" in bindings:
        raise LayoutNotPossible("a default namespace declaration")
    for name in order:
        root.setAttributeNS(XMLNS, name, bindings[name])
    return _write(doc)


def _rdf_element(root):
    if root.namespaceURI == RDF and root.localName == "RDF":
        return root
    for child in root.childNodes:
        if child.nodeType == child.ELEMENT_NODE and child.namespaceURI == RDF and child.localName == "RDF":
            return child
    raise LayoutNotPossible("no rdf:RDF below the root")


def _used_prefixes(element):
    """Prefixes of the names at or below element whose declaration lies outside it."""
    used = []

    def walk(node, declared):
        declared = declared | {_prefix_of(n) for n, _ in _declarations(node)}
        names = [node.tagName] + [a.name for a in node.attributes.values() if a.namespaceURI != XMLNS]
        for name in names:
            prefix = name.split(":", 1)[0] if ":" in name else ""
            if prefix not in declared and prefix != "xml" and (prefix or name == node.tagName) and prefix not in used:
                used.append(prefix)
        for child in node.childNodes:
            if child.nodeType == child.ELEMENT_NODE:
                walk(child, declared)

    walk(element, frozenset())
    return used


def _split_description(doc, description):
    """The descriptions that replace description, one property each."""
    local = dict(_declarations(description))
    kept_attributes = []  # rdf:about and xml:lang go on every new description
    properties = []
    for a in description.attributes.values():
        if a.namespaceURI == XMLNS:
            continue
        # An unqualified "about" is the old spelling of rdf:about.
        if a.namespaceURI in (RDF, None) and a.localName == "about" or a.namespaceURI == XML_NS:
            kept_attributes.append(a)
        elif a.namespaceURI is None:
            raise LayoutNotPossible("attribute %s without a namespace on a description" % a.name)
        elif a.namespaceURI == RDF:
            raise LayoutNotPossible("rdf:%s on a description" % a.localName)
        else:
            element = doc.createElementNS(a.namespaceURI, a.name)
            element.appendChild(doc.createTextNode(a.value))
            properties.append(element)
    for child in description.childNodes:
        if child.nodeType == child.ELEMENT_NODE:
            properties.append(child.cloneNode(True))
    result = []
    for prop in properties or [None]:
        new = doc.createElementNS(description.namespaceURI, description.tagName)
        for a in kept_attributes:
            new.setAttributeNS(a.namespaceURI, a.name, a.value)
        # What the description's own names need of its declarations.
        for prefix in _used_prefixes(new):
            name = "xmlns:" + prefix if prefix else "xmlns"
            if name in local:
                new.setAttributeNS(XMLNS, name, local[name])
        if prop is not None:
            own = prop.prefix or ""
            for prefix in _used_prefixes(prop):
                name = "xmlns:" + prefix if prefix else "xmlns"
                if name in local or prefix == own:
                    uri = local.get(name, prop.namespaceURI if prefix == own else None)
                    if not prop.hasAttributeNS(XMLNS, prefix or "xmlns"):
                        prop.setAttributeNS(XMLNS, name, uri)
            new.appendChild(prop)
        result.append(new)
    return result


def one_per_property(packet):
    doc = _parse(packet)
    rdf = _rdf_element(doc.documentElement)
    for description in [c for c in rdf.childNodes if c.nodeType == c.ELEMENT_NODE]:
        if description.namespaceURI != RDF or description.localName != "Description":
            continue  # a typed node stays as it is
        for new in _split_description(doc, description):
            rdf.insertBefore(new, description)
        rdf.removeChild(description)
    # Text and comments between descriptions carry nothing; a line break
    # before each description keeps the packet readable.
    for child in list(rdf.childNodes):
        if child.nodeType == child.TEXT_NODE and child.data.strip():
            raise LayoutNotPossible("text directly in rdf:RDF")
        if child.nodeType != child.ELEMENT_NODE:
            rdf.removeChild(child)
    for child in list(rdf.childNodes):
        rdf.insertBefore(doc.createTextNode("\n"), child)
    rdf.appendChild(doc.createTextNode("\n"))
    return _write(doc)


LAYOUTS = {"b": hoisted, "c": one_per_property}
