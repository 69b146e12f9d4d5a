/*
 * Extracts lower-cased file extensions and matches an extension as a whole item of a
 * semicolon-separated list.
 */
#include "engine/file_extensions.h"

#include "config/lower_case.h"
#include "config/text_codec.h"

namespace alinor {

std::u16string FileExtension(const std::filesystem::path& fileName) {
    std::u16string name = DecodeUtf8(fileName.native());
    std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return u"";
    // A name ending in its dot gives "", as substr accepts the size.
    return LowerCase(std::u16string_view(name).substr(dot + 1));
}

bool MatchesExtensions(std::u16string_view extension, std::u16string_view extensions) {
    std::u16string list = u";";
    list += extensions;
    list += u';';
    // Both semicolons keep "pb" from matching within "pbi"; an empty extension matches an empty
    // list.
    std::u16string item = u";";
    item += extension;
    item += u';';
    return list.find(item) != std::u16string::npos;
}

} // namespace alinor
