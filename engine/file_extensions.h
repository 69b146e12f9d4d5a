#pragma once
// The extension rule by which folder scans choose the files to format.

#include <filesystem>
#include <string>
#include <string_view>

namespace alinor {

// The text after the last "." of a file name, lower-cased; "" without a ".".
std::u16string FileExtension(const std::filesystem::path& fileName);
// Whether ";" + extensions + ";" holds ";" + extension + ";".
bool MatchesExtensions(std::u16string_view extension, std::u16string_view extensions);

} // namespace alinor
