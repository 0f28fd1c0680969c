// A test that runs one test of a copy of its own program in a child process
// cannot tell from the exit code alone that the child ran it: a filter that
// matches nothing, or a test that skips, also ends with 0. The child writes
// GoogleTest's XML report, and the parent reads it back.
#pragma once

#include <string>

// The argument that makes a GoogleTest child write its report to `path`.
std::wstring ChildReportArgument(const std::wstring& path);
// True when the report at `path` lists exactly one test, `suite`.`name`, that
// ran to its end without a failure; otherwise false, with what the report
// shows instead in *why. The report is deleted after reading.
bool ChildReportShowsPassed(const std::wstring& path, const std::string& suite, const std::string& name,
                            std::string* why);
