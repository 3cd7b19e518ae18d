#include "protein/StructureFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>

std::optional<StructureFile> findStructureFile(const std::string& argument)
{
    for (const char* suffix : kStructureSuffixes) {
        const std::string path = argument + suffix;
        if (!std::ifstream(path).is_open())
            continue;
        const std::string s = suffix;
        StructureFile file;
        file.path = path;
        file.mmcif = s.find("cif") != std::string::npos;
        file.gzipped = s.size() > 3 && s.compare(s.size() - 3, 3, ".gz") == 0;
        return file;
    }
    return std::nullopt;
}

bool readStructureText(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = errno != 0 ? std::strerror(errno) : "cannot be opened";
        return false;
    }
    gzbuffer(in, 1 << 17);
    constexpr unsigned kChunk = 1u << 20;
    std::size_t size = 0;
    for (;;) {
        text.resize(size + kChunk);
        const int got = gzread(in, &text[size], kChunk);
        if (got < 0)
            break;
        size += static_cast<std::size_t>(got);
        if (got == 0)
            break;
    }
    text.resize(size);
    int code = Z_OK;
    const char* message = gzerror(in, &code);
    // A gzip stream cut short reads as far as it goes and then reports
    // Z_BUF_ERROR: the text would be silently incomplete.
    if (code != Z_OK && code != Z_STREAM_END) {
        error = std::string("cannot be decompressed: ") + (message ? message : "damaged data");
        gzclose_r(in);
        text.clear();
        return false;
    }
    if (gzclose_r(in) != Z_OK) {
        error = "cannot be read to its end";
        text.clear();
        return false;
    }
    return true;
}
