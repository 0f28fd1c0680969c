// Reading a child's GoogleTest report; see child_report.h.
#include "tests/bench/child_report.h"

#include <windows.h>

#include "tests/bench/virel_process.h"

// Builds the report argument for a GoogleTest child and judges the report by plain text search,
// relying on the layout GoogleTest writes, without an XML parser. The check walks the testcase
// elements and notes what each one says, so that a refusal can list them. Both functions need the
// same path, and the child must have ended before the report is read.
std::wstring ChildReportArgument(const std::wstring& path)
{
    return L"--gtest_output=xml:" + path;
}

// The value of attribute `name` in the element that starts at `element`.
static std::string Attribute(const std::string& text, size_t element, const std::string& name)
{
    size_t end = text.find('>', element);
    // The space before the name keeps "name" from matching inside "classname". A match past the
    // closing '>' belongs to a later element and counts as absent.
    size_t at = text.find(" " + name + "=\"", element);
    if (at == std::string::npos || at > end)
        return "<none>";
    at += name.size() + 3;
    return text.substr(at, text.find('"', at) - at);
}

bool ChildReportShowsPassed(const std::wstring& path, const std::string& suite, const std::string& name,
                            std::string* why)
{
    std::string text;
    bool read = ReadFileBytes(path, &text);
    // Deleted before it is judged, so that it cannot be taken for the report of a later run.
    DeleteFileW(path.c_str());
    if (!read) {
        *why = "the child wrote no report";
        return false;
    }
    size_t cases = 0;
    bool passed = false;
    std::string seen;
    for (size_t at = text.find("<testcase "); at != std::string::npos; at = text.find("<testcase ", at + 1)) {
        cases++;
        std::string ran = Attribute(text, at, "classname") + "." + Attribute(text, at, "name");
        std::string status = Attribute(text, at, "status"), result = Attribute(text, at, "result");
        seen += " " + ran + " (" + status + ", " + result + ")";
        size_t next = text.find("<testcase ", at + 1);
        // The search stops at the next testcase, so that another test's failure is not charged to
        // this one.
        bool failed = text.substr(at, next == std::string::npos ? std::string::npos : next - at).find("<failure") !=
                      std::string::npos;
        // Each test overwrites this, so it speaks for the last one only; the check for exactly one
        // case makes that enough.
        passed = ran == suite + "." + name && status == "run" && result == "completed" && !failed;
        if (failed)
            seen += " failed";
    }
    if (cases == 1 && passed)
        return true;
    *why = "the child's report lists " + std::to_string(cases) + " tests:" + seen;
    return false;
}
