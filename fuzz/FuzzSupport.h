// Shared by the fuzz targets: each input is written to a file of its own
// (the readers take paths), and everything the code prints is dropped.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sseval/Sink.h"

using namespace sseval;

namespace fuzz_support {

// A folder for this process's files, made on first use and removed at exit.
inline const std::string& workFolder()
{
    static const struct Folder {
        std::string path;
        Folder()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "sseval-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            path = pattern + "/";
        }
        ~Folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

// Writes the input to workFolder() + name and returns that path.
inline std::string writeInput(const std::uint8_t* data, std::size_t size, const std::string& name)
{
    const std::string path = workFolder() + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// A sink that drops every message.
inline Sink& sink()
{
    static SilentSink nowhere;
    return nowhere;
}

} // namespace fuzz_support
