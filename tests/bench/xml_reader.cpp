// Just enough XML for a manifest; see xml_reader.h.
#include "tests/bench/xml_reader.h"

bool ParseXml(const std::string& xml, std::vector<XmlElement>* elements)
{
    std::vector<std::string> names;
    std::vector<size_t> open;  // index into elements of each open element
    size_t i = 0;
    while (i < xml.size()) {
        if (xml[i] != '<') {
            size_t next = xml.find('<', i);
            if (next == std::string::npos)
                next = xml.size();
            if (!open.empty())
                (*elements)[open.back()].text += xml.substr(i, next - i);
            i = next;
            continue;
        }
        if (xml.compare(i, 4, "<!--") == 0) {
            size_t end = xml.find("-->", i);
            if (end == std::string::npos)
                return false;
            i = end + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0) {
            size_t end = xml.find("?>", i);
            if (end == std::string::npos)
                return false;
            i = end + 2;
            continue;
        }
        size_t end = xml.find('>', i);
        if (end == std::string::npos)
            return false;
        std::string tag = xml.substr(i + 1, end - i - 1);
        i = end + 1;
        if (!tag.empty() && tag[0] == '/') {
            if (names.empty() || names.back() != tag.substr(1))
                return false;
            names.pop_back();
            open.pop_back();
            continue;
        }
        bool selfClosing = !tag.empty() && tag.back() == '/';
        if (selfClosing)
            tag.pop_back();
        size_t p = tag.find_first_of(" \t\r\n");
        std::string name = tag.substr(0, p);
        XmlElement element;
        for (const std::string& parent : names)
            element.path += parent + "/";
        element.path += name;
        while (p != std::string::npos && p < tag.size()) {
            p = tag.find_first_not_of(" \t\r\n", p);
            if (p == std::string::npos)
                break;
            size_t equals = tag.find('=', p);
            if (equals == std::string::npos || equals + 1 >= tag.size() || tag[equals + 1] != '"')
                return false;
            size_t close = tag.find('"', equals + 2);
            if (close == std::string::npos)
                return false;
            element.attributes[tag.substr(p, equals - p)] = tag.substr(equals + 2, close - equals - 2);
            p = close + 1;
        }
        elements->push_back(element);
        if (!selfClosing) {
            names.push_back(name);
            open.push_back(elements->size() - 1);
        }
    }
    return names.empty();
}

std::vector<const XmlElement*> FindXmlElements(const std::vector<XmlElement>& elements, const std::string& path)
{
    std::vector<const XmlElement*> found;
    for (const XmlElement& element : elements) {
        if (element.path == path)
            found.push_back(&element);
    }
    return found;
}
