/*
 * Reads and writes whole files as raw bytes and lists folders in a fixed order, so that tests can
 * compare exact contents.
 */
#pragma once
// Small file helpers for tests that work in temporary folders.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace alinor::testing {

inline std::string ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read
    // straight afterwards.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().native());
    // directory_iterator gives the entries in no particular order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace alinor::testing
