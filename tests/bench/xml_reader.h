// Just enough XML for a manifest: elements, attributes and text; the
// declaration and comments are passed over.
#pragma once

#include <map>
#include <string>
#include <vector>

struct XmlElement {
    std::string path;  // names from the root, joined by '/'
    std::map<std::string, std::string> attributes;
    std::string text;
};

// The elements in document order; false on text it does not understand.
bool ParseXml(const std::string& xml, std::vector<XmlElement>* elements);
// The elements at that path.
std::vector<const XmlElement*> FindXmlElements(const std::vector<XmlElement>& elements, const std::string& path);
